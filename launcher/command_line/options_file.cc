#include "options_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "file_read.h"
#include "trace.h"
#include "text.h"
#include "option_words.h"
#include "report.h"
#include "strov.h"
#include "tool_translation.h"

// Options that the launcher has read from the command line before this file: the version selection and splash
// screen (before anything else), the VM flavour and the data model (before it re-executes itself for the
// library search path). From the file they could not take effect, so they are refused rather than ignored.
bool ReadBeforeTheFile(const char *option, const FlavourWords &flavours) {
    const OptionWord *entry = FindOptionWord(option);
    if (entry != nullptr && entry->action == kParserPassOver) return true;
    // A flavour option is a name of jvm.cfg exactly as written; "-J-server" from the file would be "-J-J-server"
    // on the command line, which selects nothing.
    return flavours.names != nullptr && flavours.names(flavours.table, option);
}

static bool TakesValue(const char *option) {
    const OptionWord *entry = FindOptionWord(option);
    return entry != nullptr && entry->takesValue;
}

// Like a value, the JAR file of "-jar" is the next word, which would be the user's first one.
static bool NamesJar(const char *option) {
    const OptionWord *entry = FindOptionWord(option);
    return entry != nullptr && entry->action == kParserJar;
}

static bool IsBlank(const char *line) {
    while (*line == ' ' || *line == '\t') line++;
    return *line == '\0';
}

// Whether the line is one the file may hold; else sets *fault.
static bool LineAccepted(const char *line, size_t length, int lineNumber, const FlavourWords &flavours,
                         OptionsLineFault *fault) {
    if (lineNumber == 1 && StartsWith(line, "\xef\xbb\xbf")) *fault = kLineByteOrderMark;
    else if (strlen(line) != length) *fault = kLineHoldsNul;
    else if (length > 0 && line[length - 1] == '\r') *fault = kLineEndsInReturn;
    else if (line[0] != '-') *fault = kLineNotAnOption;
    else if (ReadBeforeTheFile(line, flavours)) *fault = kLineReadBeforeFile;
    else if (TakesValue(line)) *fault = kLineTakesValue;
    else if (NamesJar(line)) *fault = kLineNamesJar;
    else return true;
    return false;
}

int ReadOptionsText(char *text, size_t length, const FlavourWords &flavours, char ***options, OptionsLineError *error) {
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
        bool byteOrderMark = lineNumber == 1 && StartsWith(line, "\xef\xbb\xbf");
        if (!byteOrderMark && (line[0] == '#' || (strlen(line) == lineLength && IsBlank(line)))) continue;
        if (!LineAccepted(line, lineLength, lineNumber, flavours, &error->fault)) {
            error->line = lineNumber;
            error->text = line;
            STROV_MemFree(found);
            return -1;
        }
        found[count++] = line;
    }
    found[count] = nullptr;
    *options = found;
    return count;
}

[[noreturn]] static void ReportLineError(const char *fileName, const OptionsLineError &error) {
    const char *text = error.text;
    switch (error.fault) {
        case kLineHoldsNul:
            Fatal(kExitFailure, "Error: %s, line %d: the line holds a NUL byte", fileName, error.line);
        case kLineEndsInReturn:
            Fatal(kExitFailure, "Error: %s, line %d: the line ends in a carriage return; write the file with plain "
                  "line ends", fileName, error.line);
        case kLineNotAnOption:
            Fatal(kExitFailure, "Error: %s, line %d: \"%s\" does not begin with '-': each line is one launcher option",
                  fileName, error.line, text);
        case kLineReadBeforeFile:
            Fatal(kExitFailure, "Error: %s, line %d: %s is read before this file; give it on the command line",
                  fileName, error.line, text);
        case kLineTakesValue:
            Fatal(kExitFailure, "Error: %s, line %d: %s takes its value from the next argument, and a line is one "
                  "argument", fileName, error.line, text);
        case kLineNamesJar:
            Fatal(kExitFailure, "Error: %s, line %d: %s takes its JAR file from the next argument, and a line is one "
                  "argument", fileName, error.line, text);
        case kLineByteOrderMark:
            Fatal(kExitFailure, "Error: %s begins with a UTF-8 byte-order mark; write the file without one",
                  fileName);
    }
    Fatal(kExitFailure, "Error: %s, line %d", fileName, error.line);
}

// The file's whole text with room for a NUL after it, or null when there is no such file. Ends the run when it
// is there but cannot be read, is not a regular file or is too large.
static char *ReadOptionsFile(const char *fileName, size_t *length) {
    FileReadRules rules = {};
    rules.limit = kOptionsFileLimit;
    rules.regularOnly = true;
    rules.nonBlocking = true;  // a FIFO in the file's place does not stop the launcher; it is refused
    FileText file;
    switch (ReadBoundedFile(fileName, rules, &file)) {
        case kFileRead:
            *length = file.length;
            return file.text;
        case kFileOpenFailed:
            // A name too long for the system cannot name a file either.
            if (file.error == ENOENT || file.error == ENAMETOOLONG) return nullptr;
            break;
        case kFileNotRegular:
            Fatal(kExitFailure, "Error: %s is not a regular file", fileName);
        case kFileTooLarge:
            Fatal(kExitFailure, "Error: %s is larger than 1 MiB", fileName);
        default:
            break;
    }
    Fatal(kExitFailure, "Error: could not read %s: %s", fileName, strerror(file.error));
}

// The position of the options file's arguments in the translated command line: after a tool wrapper's
// compiled-in launcher arguments, which the translation put first.
static int InsertionPoint(const LauncherDefinition &definition) {
    if (!definition.toolWrapper) return 0;
    int position = 0;
    for (int i = 0; i < definition.java_args_count; i++)
        if (IsLauncherArg(definition.java_args[i])) position++;
    return position;
}

void AddOptionsFile(const LauncherDefinition &definition, const char *execname, const char *home,
                    const FlavourWords &flavours, int *argc, char ***argv) {
    const char *executable = execname;
    if (executable == nullptr || home[0] == '\0') return;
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
    OptionsLineError error = {};
    int count = ReadOptionsText(text, length, flavours, &options, &error);
    if (count < 0) ReportLineError(fileName, error);
    if (_launcher_debug) printf("Options file %s: %d options\n", fileName, count);
    if (count == 0) return;

    int position = InsertionPoint(definition);
    auto **merged = static_cast<char **>(STROV_MemAlloc((*argc + count + 1) * sizeof(char *)));
    int n = 0;
    for (int i = 0; i < position; i++) merged[n++] = (*argv)[i];
    for (int i = 0; i < count; i++) merged[n++] = options[i];
    for (int i = position; i < *argc; i++) merged[n++] = (*argv)[i];
    merged[n] = nullptr;
    *argc = n;
    *argv = merged;
}
