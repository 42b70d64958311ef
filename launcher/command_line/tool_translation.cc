/*
 * Rebuilds a tool wrapper's record in four passes over the compiled-in java_args and the typed
 * words: compiled-in -J words, typed -J words, other compiled-in words, other typed words. Each -J
 * word loses its first two characters, and typed words keep their typed and actedOn marks.
 */
#include "tool_translation.h"

#include "report.h"
#include "strov.h"

// Moves a typed word into the translated record, a launcher word without its "-J".
static void MoveWord(CommandLine *translated, const CommandWord &word, bool launcherWord) {
    CommandWord *moved = AppendWord(translated, launcherWord ? word.text + 2 : word.text, word.origin);
    moved->typed = word.typed;
    moved->actedOn = word.actedOn;
}

void TranslateToolWords(const LauncherDefinition &definition, CommandLine *line) {
    CommandLine translated;
    translated.program = line->program;
    translated.toolWrapper = true;
    translated.translated = true;
    const char *const *java_args = definition.java_args;
    int java_args_count = definition.java_args_count;

    for (int i = 0; i < java_args_count; i++)
        if (IsLauncherArg(java_args[i])) AppendWord(&translated, java_args[i] + 2, kCompiledInWord);
    // This counts only the first pass, since no typed word has been appended yet.
    translated.compiledLauncherWords = translated.count;
    for (int i = 0; i < line->count; i++) {
        const CommandWord &word = line->words[i];
        if (!IsLauncherArg(word.text)) continue;
        // This check runs in the second pass, so an exact "-J" ends the run before any tool word
        // is appended.
        if (word.text[2] == '\0') Fatal(kExitFailure, "Error: the -J option should not be followed by a space.");
        MoveWord(&translated, word, true);
    }
    for (int i = 0; i < java_args_count; i++)
        if (!IsLauncherArg(java_args[i])) AppendWord(&translated, java_args[i], kCompiledInWord);
    for (int i = 0; i < line->count; i++)
        if (!IsLauncherArg(line->words[i].text)) MoveWord(&translated, line->words[i], false);
    STROV_MemFree(line->words);
    *line = translated;
}
