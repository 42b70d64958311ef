#include "options_variable.h"

#include <stdlib.h>
#include <string.h>

#include "argument_files.h"
#include "options_file.h"
#include "report.h"
#include "strov.h"

// Refuses a word that does not belong in the variable; the walk has stepped over it already.
static void CheckWord(const char *word, WordRole role, const FlavourWords &flavours) {
    const OptionWord *entry = role == kWordOption ? FindOptionWord(word) : nullptr;
    if (role == kWordOperand && word[0] == '@')
        Fatal(kExitFailure, "Error: %s may hold options only: %s is an argument file", kOptionsVariable, word);
    bool namesWhatRuns = entry != nullptr && (entry->action == kParserJar || entry->action == kParserMainModule);
    if (role == kWordOperand || namesWhatRuns)
        Fatal(kExitFailure, "Error: %s may hold options only: %s names what runs", kOptionsVariable, word);
    // The reading of argument files looks into the variable itself for "--disable-@files".
    if (role == kWordOption && ReadBeforeTheFile(word, flavours) && !ReadBy(word, kReadByArgumentFiles, false))
        Fatal(kExitFailure, "Error: %s: %s is read before this variable; give it on the command line",
              kOptionsVariable, word);
}

void AddOptionsVariable(KnownWords *known, const FlavourWords &flavours, int *argc, char ***argv) {
    const char *value = getenv(kOptionsVariable);
    if (value == nullptr || value[0] == '\0' || !KnowsTodaysWords(known)) return;
    size_t length = strlen(value);
    char *words = static_cast<char *>(STROV_MemAlloc(length + 1));
    int line = 0;
    int count = ParseArgumentText(value, length, words, &line);
    if (count < 0) Fatal(kExitFailure, "Error: unterminated quote in %s", kOptionsVariable);
    Warn("NOTE: Picked up %s: %s", kOptionsVariable, value);

    auto **merged = static_cast<char **>(STROV_MemAlloc((*argc + count + 1) * sizeof(char *)));
    OptionWalk walk;
    walk.known = known;
    char *word = words;
    for (int i = 0; i < count; i++, word += strlen(word) + 1) {
        CheckWord(word, StepOver(&walk, word), flavours);
        merged[i] = word;
    }
    if (walk.valueNext) Fatal(kExitFailure, "Error: %s: %s requires a value", kOptionsVariable, merged[count - 1]);
    for (int i = 0; i < *argc; i++) merged[count + i] = (*argv)[i];
    merged[count + *argc] = nullptr;
    *argc += count;
    *argv = merged;
}
