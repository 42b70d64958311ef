// The command line, held once: every word the launcher reads, in the order the option parser reads them, with
// where it came from, what it is, its value and what the stages did with it. It is built once from main's
// argument vector (the script line split and the argument files read, command_line_build.h), classified once
// before the VM is chosen (every word of the option table counts) and once more when the VM's release is known;
// every stage reads it, and the argument vectors of the re-executions are made from it.
//
// Before the tool wrapper's translation the words stand in the order they were typed. The translation puts a
// tool wrapper's launcher words first, and the options file and options variable add their words; each keeps
// where it came from, and a typed word keeps the text a new image of the launcher gets.
#pragma once

#include "option_words.h"

// Where a word came from.
enum WordOrigin : unsigned char {
    kTypedWord,            // main's argument vector, the script line's words split
    kArgumentFileWord,     // an argument file named by a typed "@file"
    kOptionsFileWord,      // a line of the launcher's options file
    kOptionsVariableWord,  // the options variable of today's command line
    kCompiledInWord,       // the tool's compiled-in words
};

// What a word is, by the last classification.
enum WordRole : unsigned char {
    kRoleNone,          // not classified yet
    kRoleOption,        // an option: the launcher's own, or one handed to the VM
    kRoleValue,         // the value of the option before it
    kRoleOperand,       // what runs: the main class, the JAR file, the source file or the main module
    kRoleProgram,       // an argument of the program
    kRoleArgumentFile,  // "@file": the words read from the file follow it and stand in its place
};

struct CommandWord {
    const char *text;            // the word as the launcher reads it ("-Xmx1g" of a tool wrapper's "-J-Xmx1g")
    const char *typed;           // what a new image of the launcher gets in its place; null when not typed
    const OptionWord *entry;     // its entry in the option table, or null
    const char *value;           // an option's value: the next word, or its text after '='; else null
    int line;                    // the line of its file (argument file, options file), counted from 1; else 0
    WordOrigin origin;
    WordRole role;
    bool known;                  // the entry counts by the last classification (the VM takes the word)
    unsigned actedOn;            // OptionStage bits of the stages that acted on the word
};

struct CommandLine {
    const char *program = nullptr;  // argv[0]
    CommandWord *words = nullptr;   // from STROV_MemAlloc; texts are not copied and live until the process ends
    int count = 0;
    int capacity = 0;
    int operand = 0;                // index of the operand by the last classification, or count when there is none
    bool toolWrapper = false;
    bool translated = false;        // a tool wrapper's words stand in the translation's order
    int compiledLauncherWords = 0;  // ... which begins with this many compiled-in launcher words
};

// Classifies the words by the table and `known`: a word beginning with '-' is an option, the word after an
// option that takes a value is that value, and the first other word is the operand, after which every word is the
// program's. Words that do not count (see Counts) are passed over. With `known` telling the VM's release, a word
// whose role changes from the earlier classification is traced: its role on this VM is the one that holds.
void ClassifyCommandLine(CommandLine *line, ReleaseGate &known);

// Where a classification stands, word by word.
struct ClassificationWalk {
    ReleaseGate *known;
    int valueOf = -1;          // the option whose value the next word is, or -1
    bool operandNext = false;  // ... and that value is the operand ("-m app")
    bool ended = false;        // the operand has been seen: every later word is the program's
};

// What the word at `index` is where the walk stands, and the walk moved past it: the rules of
// ClassifyCommandLine, one word at a time, for a reader that adds words as it goes (the argument files).
WordRole ClassifyNextWord(CommandLine *line, ClassificationWalk *walk, int index);

// Whether the word takes part in the classification and the parse: not an argument file's own word, for which
// its words stand, and not a flavour word, which the flavour stage consumed.
bool Counts(const CommandWord &word);

// Whether the data-model and flavour stages read the word: every word of a tool wrapper (its user's words all
// stand after the compiled-in tool class, and those stages read their words wherever they stand); of the general
// launcher's, only the options, since every word after the main class or JAR file belongs to the program.
bool EarlyStagesRead(const CommandLine &line, const CommandWord &word);

// The word's entry when it counts by the last classification, else null.
inline const OptionWord *KnownEntry(const CommandWord &word) { return word.known ? word.entry : nullptr; }

// Makes room for `count` words at `at`, moving the later ones; returns the first, zeroed but for its origin.
CommandWord *InsertWords(CommandLine *line, int at, int count, WordOrigin origin);

// Appends a word.
CommandWord *AppendWord(CommandLine *line, const char *text, WordOrigin origin);

// The argument vector of a new image of the launcher: the program name, then the typed words as typed (an
// argument file's name in place of its words) less those that a stage in `dropped` (OptionStage bits) acted on,
// and a null entry. A new vector from STROV_MemAlloc; the texts are not copied.
char **ReexecArguments(const CommandLine &line, unsigned dropped);
