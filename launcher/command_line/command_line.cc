/*
 * Keeps the words in one growing array, classifies them one at a time with a ClassificationWalk
 * that tracks a pending option value and whether the operand has been seen, and builds new
 * argument vectors from the typed texts. ClassifyCommandLine runs the walk over every counting
 * word, while other readers call ClassifyNextWord as they insert words. InsertWords shifts
 * `operand` so the index stays on the same word.
 */
#include "command_line.h"

#include <stdio.h>
#include <string.h>

#include "strov.h"
#include "trace.h"

// Doubles from 16 until count + needed fits (capacity 16, count 15, needed 3 gives 32); after a
// growth, pointers to earlier words point into the freed block.
static void Grow(CommandLine *line, int needed) {
    if (line->count + needed <= line->capacity) return;
    int capacity = line->capacity == 0 ? 16 : line->capacity;
    while (capacity < line->count + needed) capacity *= 2;
    auto *grown = static_cast<CommandWord *>(STROV_MemAlloc(capacity * sizeof(CommandWord)));
    if (line->count > 0) memcpy(grown, line->words, line->count * sizeof(CommandWord));
    STROV_MemFree(line->words);
    line->words = grown;
    line->capacity = capacity;
}

static CommandWord NewWord(const char *text, WordOrigin origin) {
    CommandWord word = {};
    word.text = text;
    word.entry = FindOptionWord(text);
    word.origin = origin;
    return word;
}

// `at` must lie in 0..count; an operand at or after `at` moves with the later words. The new words
// have empty text, so callers set text and entry themselves.
CommandWord *InsertWords(CommandLine *line, int at, int count, WordOrigin origin) {
    Grow(line, count);
    memmove(line->words + at + count, line->words + at, (line->count - at) * sizeof(CommandWord));
    line->count += count;
    if (line->operand >= at) line->operand += count;
    for (int i = at; i < at + count; i++) line->words[i] = NewWord("", origin);
    return line->words + at;
}

CommandWord *AppendWord(CommandLine *line, const char *text, WordOrigin origin) {
    Grow(line, 1);
    CommandWord *word = &line->words[line->count++];
    *word = NewWord(text, origin);
    return word;
}

bool Counts(const CommandWord &word) {
    return word.role != kRoleArgumentFile && (word.actedOn & kReadByFlavour) == 0;
}

bool EarlyStagesRead(const CommandLine &line, const CommandWord &word) {
    return Counts(word) && (line.toolWrapper || word.role == kRoleOption);
}

static const char *const kRoleNames[] = {"unclassified", "an option", "an option's value", "what runs",
                                         "a program argument", "an argument file"};

// The order of the checks matters. A pending value whose walk has operandNext set is not taken
// here but falls through to become the operand as well as that option's value ("-m app").
WordRole ClassifyNextWord(CommandLine *line, ClassificationWalk *walk, int index) {
    CommandWord &word = line->words[index];
    word.known = false;
    if (walk->ended) return kRoleProgram;
    if (walk->valueOf >= 0 && !walk->operandNext) {
        line->words[walk->valueOf].value = word.text;
        walk->valueOf = -1;
        return kRoleValue;
    }
    if (word.text[0] != '-' || walk->operandNext) {
        if (walk->valueOf >= 0) line->words[walk->valueOf].value = word.text;
        walk->valueOf = -1;
        walk->ended = true;
        line->operand = index;
        return kRoleOperand;
    }
    // Only a word in an option's place is looked up by the VM's release.
    word.known = word.entry != nullptr && Knows(*walk->known, *word.entry);
    const OptionWord *entry = KnownEntry(word);
    if (entry == nullptr) return kRoleOption;
    bool endsOptions = (entry->traits & kEndsOptions) != 0;
    // The value begins one byte past the entry's word: for an entry word of 8 bytes it starts at
    // text + 9.
    if (JoinedForm(*entry, word.text)) {
        word.value = word.text + strlen(entry->word) + 1;
        if (!endsOptions) return kRoleOption;
        walk->ended = true;
        line->operand = index;
        return kRoleOperand;
    }
    if (entry->takesValue) {
        walk->valueOf = index;
        walk->operandNext = endsOptions;
    }
    return kRoleOption;
}

// A word's new role, traced when a classification that knows the VM's release changes it.
static void SetRole(CommandWord *word, WordRole role, const ReleaseGate &known) {
    // Traced only for a release-aware pass and a word that already had another role.
    if (_launcher_debug && !known.everyWord && word->role != kRoleNone && word->role != role)
        printf("Command line: '%s' is %s on this VM, %s before the VM was known\n", word->text, kRoleNames[role],
               kRoleNames[word->role]);
    word->role = role;
}

void ClassifyCommandLine(CommandLine *line, ReleaseGate &known) {
    ClassificationWalk walk;
    walk.known = &known;
    // Stays count when no word becomes the operand.
    line->operand = line->count;
    for (int i = 0; i < line->count; i++) {
        CommandWord &word = line->words[i];
        if (!Counts(word)) continue;
        word.value = nullptr;
        SetRole(&word, ClassifyNextWord(line, &walk, i), known);
    }
}

char **ReexecArguments(const CommandLine &line, unsigned dropped) {
    // Room for the program name, at most every word, and the null.
    auto **args = static_cast<char **>(STROV_MemAlloc((line.count + 2) * sizeof(char *)));
    int count = 0;
    args[count++] = const_cast<char *>(line.program);
    for (int i = 0; i < line.count; i++) {
        const CommandWord &word = line.words[i];
        if (word.typed != nullptr && (word.actedOn & dropped) == 0) args[count++] = const_cast<char *>(word.typed);
    }
    args[count] = nullptr;
    return args;
}
