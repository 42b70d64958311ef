#include "command_line_build.h"

#include <string.h>

#include "options_variable.h"
#include "report.h"
#include "strov.h"
#include "text.h"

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
    for (int i = 0; i < count; i++, words += strlen(words) + 1) {
        inserted[i].text = words;
        inserted[i].entry = FindOptionWord(words);
    }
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
            word.text++;
            word.entry = FindOptionWord(word.text);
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
