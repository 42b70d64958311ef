#include "options_variable.h"

#include <stdlib.h>
#include <string.h>

#include "argument_files.h"
#include "options_file.h"
#include "report.h"
#include "strov.h"

// The variable's words, split as in an argument file, in a new block (each followed by a NUL); their number, or
// a negative code of ParseArgumentText. Null `value` or an empty one gives none.
static int VariableWords(const char *value, char **words) {
    size_t length = strlen(value);
    *words = static_cast<char *>(STROV_MemAlloc(length + 1));
    int line = 0;
    return ParseArgumentText(value, length, *words, &line);
}

bool OptionsVariableSwitchesFilesOff(void) {
    const char *value = getenv(kOptionsVariable);
    if (value == nullptr || strstr(value, "--disable-@files") == nullptr) return false;
    char *words = nullptr;
    int count = VariableWords(value, &words);
    CommandLine line;
    const char *word = words;
    for (int i = 0; i < count; i++, word += strlen(word) + 1) AppendWord(&line, word, kOptionsVariableWord);
    ReleaseGate every;
    ClassifyCommandLine(&line, every);
    bool off = false;
    for (int i = 0; i < line.count; i++) {
        const OptionWord *entry = line.words[i].entry;
        bool option = line.words[i].role == kRoleOption;
        off = off || (option && entry != nullptr && (entry->readBy & kReadByArgumentFiles) != 0);
    }
    STROV_MemFree(line.words);
    STROV_MemFree(words);
    return off;
}

// On a VM that takes no variable, its "--disable-@files" has left an argument file unread: the file's name would
// run as the main class.
static void RefuseFilesLeftUnread(const CommandLine &line) {
    if (line.operand >= line.count || line.words[line.operand].text[0] != '@') return;
    if (!OptionsVariableSwitchesFilesOff()) return;
    Fatal(kExitFailure, "Error: %s switches argument files off with --disable-@files, but this VM takes no %s: "
          "%s was not read; unset the variable or give --disable-@files on the command line",
          kOptionsVariable, kOptionsVariable, line.words[line.operand].text);
}

void AddOptionsVariable(CommandLine *line, ReleaseGate &known) {
    const char *value = getenv(kOptionsVariable);
    if (value == nullptr || value[0] == '\0') return;
    if (!KnowsTodaysWords(known)) {
        RefuseFilesLeftUnread(*line);
        return;
    }
    char *words = nullptr;
    int count = VariableWords(value, &words);
    if (count == kArgumentTextOpenQuote) Fatal(kExitFailure, "Error: unterminated quote in %s", kOptionsVariable);
    if (count == kArgumentTextByteOrderMark)
        Fatal(kExitFailure, "Error: %s begins with a UTF-8 byte-order mark", kOptionsVariable);
    Warn("NOTE: Picked up %s: %s", kOptionsVariable, value);
    CommandWord *inserted = InsertWords(line, 0, count, kOptionsVariableWord);
    for (int i = 0; i < count; i++, words += strlen(words) + 1) {
        inserted[i].text = words;
        inserted[i].entry = FindOptionWord(words);
    }
}

// Refuses a word that does not belong in the variable.
static void CheckWord(const CommandWord &word, const FlavourWords &flavours) {
    if (word.text[0] == '\0')
        Fatal(kExitFailure, "Error: %s may hold options only: it holds an empty word", kOptionsVariable);
    const OptionWord *entry = word.role == kRoleOption ? KnownEntry(word) : nullptr;
    if (word.role == kRoleOperand && word.text[0] == '@')
        Fatal(kExitFailure, "Error: %s may hold options only: %s is an argument file", kOptionsVariable, word.text);
    bool namesWhatRuns = entry != nullptr && (entry->action == kParserJar || entry->action == kParserMainModule);
    if (word.role == kRoleOperand || namesWhatRuns)
        Fatal(kExitFailure, "Error: %s may hold options only: %s names what runs", kOptionsVariable, word.text);
    // The reading of argument files looks into the variable itself for "--disable-@files".
    bool readByArgumentFiles = word.entry != nullptr && (word.entry->readBy & kReadByArgumentFiles) != 0;
    if (word.role == kRoleOption && ReadBeforeTheFile(word.text, flavours) && !readByArgumentFiles)
        Fatal(kExitFailure, "Error: %s: %s is read before this variable; give it on the command line",
              kOptionsVariable, word.text);
}

void CheckOptionsVariableWords(const CommandLine &line, const FlavourWords &flavours) {
    const CommandWord *last = nullptr;
    for (int i = 0; i < line.count; i++) {
        const CommandWord &word = line.words[i];
        if (word.origin != kOptionsVariableWord) continue;
        CheckWord(word, flavours);
        last = &word;
    }
    // The value of the variable's last option would be the command line's first word.
    const OptionWord *entry = last != nullptr ? KnownEntry(*last) : nullptr;
    if (entry != nullptr && entry->takesValue && !JoinedForm(*entry, last->text) && last->role == kRoleOption)
        Fatal(kExitFailure, "Error: %s: %s requires a value", kOptionsVariable, last->text);
}
