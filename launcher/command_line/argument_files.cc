#include "argument_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "file_read.h"
#include "text.h"
#include "options_variable.h"
#include "option_words.h"
#include "report.h"
#include "strov.h"

static constexpr bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Which bytes stand for themselves wherever they appear in an unquoted part of an argument: all but NUL, the
// separators and the quotes. A table, since an argument file of megabytes is mostly such bytes.
struct ByteTable {
    bool plain[256];
};

static constexpr ByteTable PlainBytes() {
    ByteTable table{};
    for (int c = 1; c < 256; c++) table.plain[c] = !IsSeparator(static_cast<char>(c)) && c != '"' && c != '\'';
    return table;
}

static constexpr ByteTable kPlainBytes = PlainBytes();

// Counts a line end at text[i]: LF, CR, or CR LF as one.
static bool EndsLine(const char *text, size_t length, size_t i) {
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 == length || text[i + 1] != '\n'));
}

int ParseArgumentText(const char *text, size_t length, char *words, int *errorLine) {
    if (length >= 3 && memcmp(text, "\xef\xbb\xbf", 3) == 0) {
        *errorLine = 1;
        return kArgumentTextByteOrderMark;
    }
    int count = 0;
    int line = 1;
    size_t out = 0;
    bool inWord = false;     // an argument has begun, perhaps with an empty quoted part
    bool lineStart = true;   // nothing but blanks so far on this line
    size_t i = 0;
    while (i < length) {
        char c = text[i];
        if (c == '\0') {
            *errorLine = line;
            return kArgumentTextNulByte;
        }
        if (IsSeparator(c)) {
            if (inWord) {
                words[out++] = '\0';
                count++;
                inWord = false;
            }
            if (c == '\n' || c == '\r') lineStart = true;
            if (EndsLine(text, length, i)) line++;
            i++;
        } else if (c == '#' && lineStart) {
            while (i < length && text[i] != '\n' && text[i] != '\r') {
                if (text[i] == '\0') {
                    *errorLine = line;
                    return kArgumentTextNulByte;
                }
                i++;
            }
        } else if (c == '"' || c == '\'') {
            int quoteLine = line;
            lineStart = false;
            inWord = true;
            for (i++;; i++) {
                if (i < length && text[i] == c) break;
                if (i < length && text[i] == '\\' && c == '"') i++;  // the next character is an ordinary one
                if (i >= length) {
                    *errorLine = quoteLine;
                    return kArgumentTextOpenQuote;
                }
                if (text[i] == '\0') {
                    *errorLine = line;
                    return kArgumentTextNulByte;
                }
                if (EndsLine(text, length, i)) line++;
                words[out++] = text[i];
            }
            i++;  // past the closing quote
        } else {
            // A run of characters that stand for themselves, copied at once.
            lineStart = false;
            inWord = true;
            size_t start = i;
            while (i < length && kPlainBytes.plain[static_cast<unsigned char>(text[i])]) i++;
            memcpy(words + out, text + start, i - start);
            out += i - start;
        }
    }
    if (inWord) {
        words[out++] = '\0';
        count++;
    }
    return count;
}

// Reads the whole argument file.
static FileText ReadArgumentFile(const char *path) {
    FileReadRules rules = {};
    rules.limit = kArgumentFileLimit;
    FileText file;
    switch (ReadBoundedFile(path, rules, &file)) {
        case kFileRead:
            return file;
        case kFileOpenFailed:
            Fatal(kExitFailure, "Error: could not open argument file %s: %s", path, strerror(file.error));
        case kFileTooLarge:
            Fatal(kExitFailure, "Error: argument file %s is larger than 16 MiB", path);
        default:
            Fatal(kExitFailure, "Error: could not read argument file %s: %s", path, strerror(file.error));
    }
}

// An argument vector that grows as arguments are added, with room for its terminating null.
struct ArgumentVector {
    char **args;
    int count;
    int capacity;
};

static void AddArgument(ArgumentVector *vector, char *arg) {
    if (vector->count + 1 >= vector->capacity) {
        int capacity = vector->capacity == 0 ? 64 : 2 * vector->capacity;
        while (vector->count + 1 >= capacity) capacity *= 2;
        auto **grown = static_cast<char **>(STROV_MemAlloc(capacity * sizeof(char *)));
        if (vector->count > 0) memcpy(grown, vector->args, vector->count * sizeof(char *));
        STROV_MemFree(vector->args);
        vector->args = grown;
        vector->capacity = capacity;
    }
    vector->args[vector->count++] = arg;
    vector->args[vector->count] = nullptr;
}

// Whether `arg`, standing where the walk stands, names an argument file (or is "@@" for a leading '@').
static bool Expands(const OptionWalk &walk, const char *arg) {
    return !walk.optionsEnded && !walk.valueNext && arg[0] == '@' && arg[1] != '\0';
}

// Steps over a word; "--disable-@files" as an option ends the expansion: the '@' words after it stay as they are.
static void Step(OptionWalk *walk, const char *arg) {
    if (StepOver(walk, arg) == kWordOption && ReadBy(arg, kReadByArgumentFiles, false)) walk->optionsEnded = true;
}

// Whether the options variable of today's command line holds "--disable-@files", which then holds for the whole
// command line.
static bool DisabledByVariable(void) {
    const char *value = getenv(kOptionsVariable);
    const char *found = value != nullptr ? strstr(value, "--disable-@files") : nullptr;
    if (found == nullptr) return false;
    size_t length = sizeof "--disable-@files" - 1;
    return (found == value || IsSeparator(found[-1])) && (found[length] == '\0' || IsSeparator(found[length]));
}

static void AddHandOverFile(HandOverFiles *files, int fd) {
    auto *grown = static_cast<int *>(STROV_MemAlloc((files->count + 1) * sizeof(int)));
    if (files->count > 0) memcpy(grown, files->fds, files->count * sizeof(int));
    STROV_MemFree(files->fds);
    files->fds = grown;
    files->fds[files->count++] = fd;
}

void CloseHandOverFiles(HandOverFiles *files) {
    for (int i = 0; i < files->count; i++) close(files->fds[i]);
    STROV_MemFree(files->fds);
    *files = HandOverFiles{};
}

static const char kMemoryFileName[] = "launcher-argument-file";

// Keeps the text of an argument file that cannot be read again in a memory file that new images of the
// launcher inherit (not closed on exec, and never one of the standard descriptors 0 to 2), and returns the
// argument that names it.
static char *KeepForNewImages(const char *path, const FileText &file, HandOverFiles *handOver) {
    int created = memfd_create(kMemoryFileName, 0);
    int fd = created >= 0 ? fcntl(created, F_DUPFD, 3) : -1;
    if (created >= 0 && fd != created) close(created);
    if (fd < 0 || !WriteWhole(fd, file.text, file.length))
        Fatal(kExitFailure, "Error: could not keep argument file %s for the launcher's next image: %s", path,
              strerror(errno));
    AddHandOverFile(handOver, fd);
    char *argument = static_cast<char *>(STROV_MemAlloc(32));
    snprintf(argument, 32, "@/proc/self/fd/%d", fd);
    return argument;
}

// Whether `path` names a memory file that an earlier image of this run handed over; its descriptor then.
static int HandedOverDescriptor(const char *path) {
    int fd = -1;
    int end = 0;
    if (sscanf(path, "/proc/self/fd/%d%n", &fd, &end) != 1 || path[end] != '\0' || fd < 3) return -1;
    char target[64];
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) return -1;
    target[length] = '\0';
    return StartsWith(target, "/memfd:") && StartsWith(target + 7, kMemoryFileName) ? fd : -1;
}

// Adds the arguments of the file `path` (typed as `*typed`) to the vector, walking over each.
static void AddFileArguments(ArgumentVector *vector, OptionWalk *walk, const char *path, char **typed,
                             HandOverFiles *handOver) {
    FileText file = ReadArgumentFile(path);
    int handedOver = HandedOverDescriptor(path);
    if (handedOver >= 0) AddHandOverFile(handOver, handedOver);
    else if (!file.regular) *typed = KeepForNewImages(path, file, handOver);
    char *words = static_cast<char *>(STROV_MemAlloc(file.length + 1));
    int line = 0;
    int count = ParseArgumentText(file.text, file.length, words, &line);
    STROV_MemFree(file.text);
    if (count == kArgumentTextOpenQuote)
        Fatal(kExitFailure, "Error: unterminated quote in argument file %s, line %d", path, line);
    if (count == kArgumentTextNulByte) Fatal(kExitFailure, "Error: NUL byte in argument file %s, line %d", path, line);
    if (count == kArgumentTextByteOrderMark)
        Fatal(kExitFailure, "Error: argument file %s begins with a UTF-8 byte-order mark; write it without one", path);
    // The words stay in their block for the rest of the process: the vector points into it.
    char *word = words;
    for (int i = 0; i < count; i++) {
        AddArgument(vector, word);
        Step(walk, word);
        word += strlen(word) + 1;
    }
}

void ExpandArgumentFiles(int *argc, char ***argv, HandOverFiles *handOver) {
    char **typed = *argv;
    // Most command lines have no argument beginning with '@' at all; they are left as they are at once.
    int at = 1;
    while (at < *argc && typed[at][0] != '@') at++;
    if (at >= *argc || DisabledByVariable()) return;

    OptionWalk walk;
    int first = 1;
    for (; first < *argc && !walk.optionsEnded; first++) {
        if (Expands(walk, typed[first])) break;
        Step(&walk, typed[first]);
    }
    if (first >= *argc || walk.optionsEnded) return;  // nothing to read: the command line stays as typed

    ArgumentVector expanded = {nullptr, 0, 0};
    for (int i = 0; i < first; i++) AddArgument(&expanded, typed[i]);
    for (int i = first; i < *argc; i++) {
        char *arg = typed[i];
        if (!Expands(walk, arg)) {
            Step(&walk, arg);
            AddArgument(&expanded, arg);
        } else if (arg[1] == '@') {
            AddArgument(&expanded, arg + 1);
            Step(&walk, arg + 1);
        } else {
            AddFileArguments(&expanded, &walk, arg + 1, &typed[i], handOver);
        }
    }
    *argc = expanded.count;
    *argv = expanded.args;
}
