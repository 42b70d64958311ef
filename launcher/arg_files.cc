#include "arg_files.h"

#include <stdlib.h>
#include <string.h>

#include "file_read.h"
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

// Reads the whole argument file into a new block and stores its number of bytes in *length.
static char *ReadArgumentFile(const char *path, size_t *length) {
    FileReadRules rules = {};
    rules.limit = kArgumentFileLimit;
    FileText file;
    switch (ReadBoundedFile(path, rules, &file)) {
        case kFileRead:
            *length = file.length;
            return file.text;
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

// Adds the arguments of the file `path` to the vector, walking over each.
static void AddFileArguments(ArgumentVector *vector, OptionWalk *walk, const char *path) {
    size_t length = 0;
    char *text = ReadArgumentFile(path, &length);
    char *words = static_cast<char *>(STROV_MemAlloc(length + 1));
    int line = 0;
    int count = ParseArgumentText(text, length, words, &line);
    STROV_MemFree(text);
    if (count == kArgumentTextOpenQuote)
        Fatal(kExitFailure, "Error: unterminated quote in argument file %s, line %d", path, line);
    if (count == kArgumentTextNulByte) Fatal(kExitFailure, "Error: NUL byte in argument file %s, line %d", path, line);
    // The words stay in their block for the rest of the process: the vector points into it.
    char *word = words;
    for (int i = 0; i < count; i++) {
        AddArgument(vector, word);
        Step(walk, word);
        word += strlen(word) + 1;
    }
}

void ExpandArgumentFiles(int *argc, char ***argv) {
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
            AddFileArguments(&expanded, &walk, arg + 1);
        }
    }
    *argc = expanded.count;
    *argv = expanded.args;
}
