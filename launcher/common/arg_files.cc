#include "arg_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Ends the run with one message about the argument file `path`: `before`, the path, then `after`.
[[noreturn]] static void ArgumentFileError(const char *before, const char *path, const char *after) {
    size_t size = strlen(before) + strlen(path) + strlen(after) + 1;
    char *message = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(message, size, "%s%s%s", before, path, after);
    ReportErrorMessage(message, true);
    exit(1);
}

// The same, with the system's reason for the failed call after the path.
[[noreturn]] static void SystemError(const char *before, const char *path) {
    char reason[256];
    snprintf(reason, sizeof reason, ": %s", strerror(errno));
    ArgumentFileError(before, path, reason);
}

// Reads the whole argument file into a new block and stores its number of bytes in *length.
static char *ReadArgumentFile(const char *path, size_t *length) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) SystemError("Error: could not open argument file ", path);
    // A regular file's size is known at once; a pipe or device is read until it ends, within the limit.
    struct stat info;
    size_t capacity = 64 * 1024;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (static_cast<unsigned long long>(info.st_size) > kArgumentFileLimit)
            ArgumentFileError("Error: argument file ", path, " is larger than 16 MiB");
        capacity = static_cast<size_t>(info.st_size) + 1;
    }
    char *text = static_cast<char *>(STROV_MemAlloc(capacity));
    size_t used = 0;
    for (;;) {
        if (used == capacity) {
            size_t larger = capacity * 2 < kArgumentFileLimit + 1 ? capacity * 2 : kArgumentFileLimit + 1;
            char *grown = static_cast<char *>(STROV_MemAlloc(larger));
            memcpy(grown, text, used);
            STROV_MemFree(text);
            text = grown;
            capacity = larger;
        }
        ssize_t got = read(fd, text + used, capacity - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) SystemError("Error: could not read argument file ", path);
        if (got == 0) break;
        used += static_cast<size_t>(got);
        if (used > kArgumentFileLimit) ArgumentFileError("Error: argument file ", path, " is larger than 16 MiB");
    }
    close(fd);
    *length = used;
    return text;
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

// Where the walk over the command line stands, by the option parser's rules.
struct CommandLinePlace {
    bool valueNext;     // the next argument is the value of "-cp" or "-classpath"
    bool operandSeen;   // the main class or JAR file has been named: the rest belongs to the application
};

static void Advance(CommandLinePlace *place, const char *arg) {
    if (place->valueNext) place->valueNext = false;
    else if (arg[0] != '-') place->operandSeen = true;
    else if (strcmp(arg, "-cp") == 0 || strcmp(arg, "-classpath") == 0) place->valueNext = true;
}

// Whether `arg`, standing where it stands, names an argument file (or is "@@" for a leading '@').
static bool Expands(const CommandLinePlace &place, const char *arg) {
    return !place.operandSeen && !place.valueNext && arg[0] == '@' && arg[1] != '\0';
}

// Adds the arguments of the file `path` to the vector, advancing the place over each.
static void AddFileArguments(ArgumentVector *vector, CommandLinePlace *place, const char *path) {
    size_t length = 0;
    char *text = ReadArgumentFile(path, &length);
    char *words = static_cast<char *>(STROV_MemAlloc(length + 1));
    int line = 0;
    int count = ParseArgumentText(text, length, words, &line);
    STROV_MemFree(text);
    if (count < 0) {
        char detail[32];
        snprintf(detail, sizeof detail, ", line %d", line);
        ArgumentFileError(count == kArgumentTextOpenQuote ? "Error: unterminated quote in argument file "
                                                          : "Error: NUL byte in argument file ",
                          path, detail);
    }
    // The words stay in their block for the rest of the process: the vector points into it.
    char *word = words;
    for (int i = 0; i < count; i++) {
        AddArgument(vector, word);
        Advance(place, word);
        word += strlen(word) + 1;
    }
}

void ExpandArgumentFiles(int *argc, char ***argv) {
    char **typed = *argv;
    // Most command lines have no argument beginning with '@' at all; they are left as they are at once.
    int at = 1;
    while (at < *argc && typed[at][0] != '@') at++;
    if (at >= *argc) return;

    CommandLinePlace place = {false, false};
    int first = 1;
    for (; first < *argc && !place.operandSeen; first++) {
        if (Expands(place, typed[first])) break;
        Advance(&place, typed[first]);
    }
    if (first >= *argc || place.operandSeen) return;  // nothing to read: the command line stays as typed

    ArgumentVector expanded = {nullptr, 0, 0};
    for (int i = 0; i < first; i++) AddArgument(&expanded, typed[i]);
    for (int i = first; i < *argc; i++) {
        char *arg = typed[i];
        if (!Expands(place, arg)) {
            Advance(&place, arg);
            AddArgument(&expanded, arg);
        } else if (arg[1] == '@') {
            AddArgument(&expanded, arg + 1);
            Advance(&place, arg + 1);
        } else {
            AddFileArguments(&expanded, &place, arg + 1);
        }
    }
    *argc = expanded.count;
    *argv = expanded.args;
}
