#include "options_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "exec_location.h"
#include "jvm_cfg.h"
#include "launcher.h"
#include "launcher_definition.h"
#include "option_parser.h"
#include "report.h"
#include "strov.h"

static bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Writes "Error: <file>, line <n>: <before><text><after>" and ends the run. The line's text is an argument,
// never part of the format.
[[noreturn]] static void LineError(const char *fileName, int lineNumber, const char *before, const char *text,
                                   const char *after) {
    size_t size = strlen(fileName) + strlen(before) + strlen(text) + strlen(after) + 48;
    auto *message = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(message, size, "Error: %s, line %d: %s%s%s", fileName, lineNumber, before, text, after);
    ReportErrorMessage(message, true);
    exit(1);
}

// Writes "Error: <first><file><second><third>" and ends the run.
[[noreturn]] static void FileError(const char *first, const char *fileName, const char *second,
                                   const char *third = "") {
    size_t size = strlen(first) + strlen(fileName) + strlen(second) + strlen(third) + 16;
    auto *message = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(message, size, "Error: %s%s%s%s", first, fileName, second, third);
    ReportErrorMessage(message, true);
    exit(1);
}

// Options that the launcher has read from the command line before this file: the version selection and splash
// screen (before anything else), the VM flavour and the data model (before it re-executes itself for the
// library search path). From the file they could not take effect, so they are refused rather than ignored.
static bool ReadBeforeTheFile(const char *option) {
    if (StartsWith(option, "-version:") || StartsWith(option, "-splash:") || StartsWith(option, "-XXaltjvm=") ||
        strcmp(option, "-orva-restrict-search") == 0 || strcmp(option, "-no-orva-restrict-search") == 0 ||
        strcmp(option, "-orva-no-restrict-search") == 0 || RemovableMachineDependentOption(option))
        return true;
    // A flavour option is a name of jvm.cfg exactly as written; "-J-server" from the file would be "-J-J-server"
    // on the command line, which selects nothing.
    for (int i = 0; i < knownVMsCount; i++)
        if (strcmp(option, knownVMs[i].name) == 0) return true;
    return false;
}

static bool IsBlank(const char *line) {
    while (*line == ' ' || *line == '\t') line++;
    return *line == '\0';
}

static void CheckLine(const char *line, size_t length, const char *fileName, int lineNumber) {
    if (strlen(line) != length) LineError(fileName, lineNumber, "", "the line holds a NUL byte", "");
    if (length > 0 && line[length - 1] == '\r')
        LineError(fileName, lineNumber, "", "the line ends in a carriage return",
                  "; write the file with plain line ends");
    if (line[0] != '-')
        LineError(fileName, lineNumber, "\"", line, "\" does not begin with '-': each line is one launcher option");
    if (ReadBeforeTheFile(line))
        LineError(fileName, lineNumber, "", line, " is read before this file; give it on the command line");
    // The class path options take the next argument as their value, and a line is one whole argument.
    if (strcmp(line, "-cp") == 0 || strcmp(line, "-classpath") == 0)
        LineError(fileName, lineNumber, "", line, " takes its value from the next argument, and a line is one argument");
}

int ReadOptionsText(char *text, size_t length, const char *fileName, char ***options) {
    int lines = 0;
    for (size_t i = 0; i < length; i++)
        if (text[i] == '\n') lines++;
    auto **found = static_cast<char **>(STROV_MemAlloc((lines + 2) * sizeof(char *)));
    int count = 0;
    int lineNumber = 0;
    for (size_t start = 0; start < length;) {
        char *line = text + start;
        auto *end = static_cast<char *>(memchr(line, '\n', length - start));
        size_t lineLength = end != nullptr ? static_cast<size_t>(end - line) : length - start;
        line[lineLength] = '\0';  // the text has room for a NUL after its last byte
        start += lineLength + 1;
        lineNumber++;
        if (line[0] == '#' || (strlen(line) == lineLength && IsBlank(line))) continue;
        CheckLine(line, lineLength, fileName, lineNumber);
        found[count++] = line;
    }
    found[count] = nullptr;
    *options = found;
    return count;
}

// The file's whole text with room for a NUL after it, or null when there is no such file. Ends the run when it
// is there but cannot be read, is not a regular file or is too large.
static char *ReadOptionsFile(const char *fileName, size_t *length) {
    // Not blocking keeps a FIFO in the file's place from stopping the launcher; it is refused below.
    int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A name too long for the system cannot name a file either.
        if (errno == ENOENT || errno == ENAMETOOLONG) return nullptr;
        FileError("could not read ", fileName, ": ", strerror(errno));
    }
    struct stat status;
    if (fstat(fd, &status) != 0) FileError("could not read ", fileName, ": ", strerror(errno));
    if (!S_ISREG(status.st_mode)) FileError("", fileName, " is not a regular file");
    if (static_cast<unsigned long long>(status.st_size) > kOptionsFileLimit)
        FileError("", fileName, " is larger than 1 MiB");

    // One byte more than the size found: a file that grew past the limit meanwhile is still noticed.
    size_t capacity = static_cast<size_t>(status.st_size) + 1;
    auto *text = static_cast<char *>(STROV_MemAlloc(capacity + 1));
    size_t filled = 0;
    while (filled < capacity) {
        ssize_t got = read(fd, text + filled, capacity - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) FileError("could not read ", fileName, ": ", strerror(errno));
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    close(fd);
    if (filled > kOptionsFileLimit) FileError("", fileName, " is larger than 1 MiB");
    text[filled] = '\0';
    *length = filled;
    return text;
}

// The position of the options file's arguments in the translated command line: after a tool wrapper's
// compiled-in launcher arguments, which the translation put first.
static int InsertionPoint(void) {
    if (!toolWrapper) return 0;
    int position = 0;
    for (int i = 0; i < java_args_count; i++)
        if (java_args[i][0] == '-' && java_args[i][1] == 'J') position++;
    return position;
}

void AddOptionsFile(int *argc, char ***argv) {
    char home[kPathSize];
    const char *executable = GetExecname();
    if (executable == nullptr || !GetApplicationHome(home, sizeof home)) return;
    // The launcher's name as installed: the file name of its executable, links resolved.
    const char *slash = strrchr(executable, '/');
    const char *name = slash != nullptr ? slash + 1 : executable;
    char fileName[kPathSize];
    int written = snprintf(fileName, sizeof fileName, "%s/lib/%s.options", home, name);
    if (written < 0 || written >= static_cast<int>(sizeof fileName)) return;  // too long to name a file

    size_t length = 0;
    char *text = ReadOptionsFile(fileName, &length);
    if (text == nullptr) return;
    char **options = nullptr;
    int count = ReadOptionsText(text, length, fileName, &options);
    if (_launcher_debug) printf("Options file %s: %d options\n", fileName, count);
    if (count == 0) return;

    int position = InsertionPoint();
    auto **merged = static_cast<char **>(STROV_MemAlloc((*argc + count + 1) * sizeof(char *)));
    int n = 0;
    for (int i = 0; i < position; i++) merged[n++] = (*argv)[i];
    for (int i = 0; i < count; i++) merged[n++] = options[i];
    for (int i = position; i < *argc; i++) merged[n++] = (*argv)[i];
    merged[n] = nullptr;
    *argc = n;
    *argv = merged;
}
