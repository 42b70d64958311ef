#include "options_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "file_read.h"
#include "trace.h"
#include "text.h"
#include "option_words.h"
#include "report.h"
#include "strov.h"
#include "trusted_file.h"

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

static bool IsBlank(const char *line) {
    while (*line == ' ' || *line == '\t') line++;
    return *line == '\0';
}

// Whether the line, of `length` bytes and ended by a NUL, can be one word; else sets *fault.
static bool LineIsOneWord(const char *line, size_t length, int number, OptionsLineFault *fault) {
    if (number == 1 && StartsWith(line, "\xef\xbb\xbf")) *fault = kLineByteOrderMark;
    else if (strlen(line) != length) *fault = kLineHoldsNul;
    else if (length > 0 && line[length - 1] == '\r') *fault = kLineEndsInReturn;
    else if (line[0] != '-') *fault = kLineNotAnOption;
    else return true;
    return false;
}

// Whether the file may hold the word; else sets *fault.
static bool WordAccepted(const CommandWord &word, const FlavourWords &flavours, OptionsLineFault *fault) {
    const OptionWord *entry = word.entry;
    bool joined = entry != nullptr && JoinedForm(*entry, word.text);
    if (ReadBeforeTheFile(word.text, flavours)) *fault = kLineReadBeforeFile;
    // "--module=app" is the main module itself; "--source=21" makes the operand a source file.
    else if (joined && ((entry->traits & kEndsOptions) != 0 || entry->action == kParserSourceRelease))
        *fault = kLineNamesWhatRuns;
    else if (entry != nullptr && entry->takesValue && !joined) *fault = kLineTakesValue;
    // Like a value, the JAR file of "-jar" is the next word, which would be the user's first one.
    else if (word.entry != nullptr && word.entry->action == kParserJar) *fault = kLineNamesJar;
    else return true;
    return false;
}

struct OptionsLine {
    char *text;
    int number;
};

// The lines of the text that hold options, up to the first that cannot be one word (described in *error, whose
// line is 0 when there is none).
static int SplitLines(char *text, size_t length, OptionsLine *lines, OptionsLineError *error) {
    int count = 0;
    int number = 0;
    error->line = 0;
    for (size_t start = 0; start < length;) {
        char *line = text + start;
        auto *end = static_cast<char *>(memchr(line, '\n', length - start));
        size_t lineLength = end != nullptr ? static_cast<size_t>(end - line) : length - start;
        line[lineLength] = '\0';  // the text has room for a NUL after its last byte
        start += lineLength + 1;
        number++;
        bool byteOrderMark = number == 1 && StartsWith(line, "\xef\xbb\xbf");
        if (!byteOrderMark && (line[0] == '#' || (strlen(line) == lineLength && IsBlank(line)))) continue;
        if (!LineIsOneWord(line, lineLength, number, &error->fault)) {
            error->line = number;
            error->text = line;
            break;
        }
        lines[count++] = OptionsLine{line, number};
    }
    return count;
}

int AddOptionsText(CommandLine *line, int at, char *text, size_t length, const FlavourWords &flavours,
                   OptionsLineError *error) {
    int most = 1;
    for (size_t i = 0; i < length; i++)
        if (text[i] == '\n') most++;
    auto *lines = static_cast<OptionsLine *>(STROV_MemAlloc(most * sizeof(OptionsLine)));
    int count = SplitLines(text, length, lines, error);
    CommandWord *words = InsertWords(line, at, count, kOptionsFileWord);
    for (int i = 0; i < count; i++) {
        words[i].text = lines[i].text;
        words[i].entry = FindOptionWord(lines[i].text);
        words[i].line = lines[i].number;
    }
    STROV_MemFree(lines);
    // A line before the one that cannot be a word is refused first.
    for (int i = 0; i < count; i++) {
        if (WordAccepted(words[i], flavours, &error->fault)) continue;
        error->line = words[i].line;
        error->text = words[i].text;
        return -1;
    }
    return error->line > 0 ? -1 : count;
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
        case kLineNamesWhatRuns:
            Fatal(kExitFailure, "Error: %s, line %d: %s names what runs; give it on the command line", fileName,
                  error.line, text);
        case kLineByteOrderMark:
            Fatal(kExitFailure, "Error: %s begins with a UTF-8 byte-order mark; write the file without one",
                  fileName);
    }
    Fatal(kExitFailure, "Error: %s, line %d", fileName, error.line);
}

// The file's whole text with room for a NUL after it, or null when there is no such file. Ends the run when it
// is there but cannot be read, is not a regular file or is too large, or when another user may write it or a
// directory on its way: it is read by the rule of trust (trusted_file.h), `home` being the installation.
static char *ReadOptionsFile(const char *fileName, const char *home, size_t *length) {
    // Most runs have no file: they ask no more than this.
    struct stat status;
    if (stat(fileName, &status) != 0 && (errno == ENOENT || errno == ENAMETOOLONG)) return nullptr;
    FileReadRules rules = {};
    rules.limit = kOptionsFileLimit;
    rules.regularOnly = true;
    rules.nonBlocking = true;  // a FIFO in the file's place does not stop the launcher; it is refused
    FileText file;
    TrustedOpen trust;
    switch (ReadTrustedFile(fileName, InstallationOwner(home), rules, &file, &trust)) {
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
        case kFileUntrusted:
            ReportUntrustedFile(fileName, "an options file", trust);
        default:
            break;
    }
    Fatal(kExitFailure, "Error: could not read %s: %s", fileName, strerror(file.error));
}

void AddOptionsFile(CommandLine *line, const char *launcher, const char *home, const FlavourWords &flavours) {
    if (launcher == nullptr || home[0] == '\0') return;
    // The launcher's name as installed: the file name of its executable, links resolved, or the tool a
    // tool-launcher runs.
    const char *slash = strrchr(launcher, '/');
    const char *name = slash != nullptr ? slash + 1 : launcher;
    char fileName[kPathSize];
    int written = snprintf(fileName, sizeof fileName, "%s/lib/%s.options", home, name);
    if (written < 0 || written >= static_cast<int>(sizeof fileName)) return;  // too long to name a file

    size_t length = 0;
    char *text = ReadOptionsFile(fileName, home, &length);
    if (text == nullptr) return;
    OptionsLineError error = {};
    int count = AddOptionsText(line, line->compiledLauncherWords, text, length, flavours, &error);
    if (count < 0) ReportLineError(fileName, error);
    if (_launcher_debug) printf("Options file %s: %d options\n", fileName, count);
}
