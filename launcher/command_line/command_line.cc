#include "command_line.h"

#include <stdio.h>
#include <string.h>

#include "argument_files.h"
#include "options_variable.h"
#include "report.h"
#include "strov.h"
#include "text.h"
#include "trace.h"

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

// Where a classification stands.
struct ClassificationWalk {
    ReleaseGate *known;
    int valueOf = -1;          // the option whose value the next word is, or -1
    bool operandNext = false;  // ... and that value is the operand ("-m app")
    bool ended = false;        // the operand has been seen: every later word is the program's
};

static const char *const kRoleNames[] = {"unclassified", "an option", "an option's value", "what runs",
                                         "a program argument", "an argument file"};

// What one word is, where the walk stands.
static WordRole ClassifyNextWord(CommandLine *line, ClassificationWalk *walk, int index) {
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
    if (_launcher_debug && !known.everyWord && word->role != kRoleNone && word->role != role)
        printf("Command line: '%s' is %s on this VM, %s before the VM was known\n", word->text, kRoleNames[role],
               kRoleNames[word->role]);
    word->role = role;
}

void ClassifyCommandLine(CommandLine *line, ReleaseGate &known) {
    ClassificationWalk walk;
    walk.known = &known;
    line->operand = line->count;
    for (int i = 0; i < line->count; i++) {
        CommandWord &word = line->words[i];
        if (!Counts(word)) continue;
        word.value = nullptr;
        SetRole(&word, ClassifyNextWord(line, &walk, i), known);
    }
}

static CommandWord *AddTypedWord(CommandLine *line, const char *text, const char *typed) {
    CommandWord *word = AppendWord(line, text, kTypedWord);
    word->typed = typed;
    return word;
}

// Whether `arg` is an executable script's line of options: "#!/usr/bin/java --source 21 -Dx=1" starts the launcher
// with "--source 21 -Dx=1" as one word, since the kernel passes everything after the interpreter's path as one
// argument.
static bool IsScriptLine(const char *arg) {
    return StartsWith(arg, "--source ") || StartsWith(arg, "--source\t") ||
           (StartsWith(arg, "--source=") && strpbrk(arg, " \t") != nullptr);
}

// The words of a script's line, split as a line of an argument file is (blanks separate words, quotes keep them
// together), each a typed word: a new image of the launcher gets them apart.
static bool AddScriptWords(CommandLine *line, const char *arg) {
    if (!IsScriptLine(arg)) return false;
    size_t length = strlen(arg);
    char *words = static_cast<char *>(STROV_MemAlloc(length + 1));
    int errorLine = 0;
    int count = ParseArgumentText(arg, length, words, &errorLine);
    if (count < 0) Fatal(kExitFailure, "Error: unterminated quote in the script's line of options: %s", arg);
    for (int i = 0; i < count; i++, words += strlen(words) + 1) AddTypedWord(line, words, words);
    return true;
}

// Whether the word names an argument file where the walk stands: before the operand and not an option's value
// ("@@x" stands for the word "@x").
static bool NamesArgumentFile(const ClassificationWalk &walk, const char *text) {
    return !walk.ended && walk.valueOf < 0 && text[0] == '@' && text[1] != '\0';
}

// Puts the words of the argument file that the word at `index` names after it, unread by the walk yet.
static void InsertArgumentFileWords(CommandLine *line, int index, HandOverFiles *handOver) {
    CommandWord &own = line->words[index];
    own.role = kRoleArgumentFile;
    own.actedOn = kReadByArgumentFiles;
    const char *typed = own.typed;
    char *words = nullptr;
    int count = ReadArgumentFileWords(own.text + 1, &typed, handOver, &words);
    line->words[index].typed = typed;
    if (count == 0) STROV_MemFree(words);
    CommandWord *inserted = InsertWords(line, index + 1, count, kArgumentFileWord);
    for (int i = 0; i < count; i++, words += strlen(words) + 1) inserted[i] = NewWord(words, kArgumentFileWord);
}

// Reads the general launcher's argument files: "@path" before the operand stands for the words of the file, read
// with the parser's rules across every file and typed word (a word beginning with '-' is an option, the word
// after an option that takes a value is its value, and the first other word is the operand); "--disable-@files"
// as an option leaves the '@' words after it as they are. Nothing read from a file is expanded again.
static void ReadArgumentFiles(CommandLine *line, HandOverFiles *handOver) {
    int at = 0;
    while (at < line->count && line->words[at].text[0] != '@') at++;
    // Most command lines have no word beginning with '@' at all.
    if (at == line->count || OptionsVariableSwitchesFilesOff()) return;
    ReleaseGate every;
    ClassificationWalk walk;
    walk.known = &every;
    bool expanding = true;
    for (int i = 0; i < line->count; i++) {
        CommandWord &word = line->words[i];
        if (expanding && word.origin == kTypedWord && NamesArgumentFile(walk, word.text)) {
            if (word.text[1] != '@') {
                InsertArgumentFileWords(line, i, handOver);
                continue;
            }
            const char *typed = word.typed;
            word = NewWord(word.text + 1, kTypedWord);
            word.typed = typed;
        }
        WordRole role = ClassifyNextWord(line, &walk, i);
        const OptionWord *entry = line->words[i].entry;
        if (role == kRoleOption && entry != nullptr && (entry->readBy & kReadByArgumentFiles) != 0) expanding = false;
    }
}

void BuildCommandLine(const LauncherDefinition &definition, int argc, char **argv, CommandLine *line,
                      HandOverFiles *handOver) {
    line->program = argv[0];
    line->toolWrapper = definition.toolWrapper;
    int first = 1;
    if (!definition.toolWrapper && argc > 1 && AddScriptWords(line, argv[1])) first = 2;
    for (int i = first; i < argc; i++) AddTypedWord(line, argv[i], argv[i]);
    if (!definition.toolWrapper) ReadArgumentFiles(line, handOver);
    ReleaseGate every;
    ClassifyCommandLine(line, every);
}

char **ReexecArguments(const CommandLine &line, unsigned dropped) {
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
