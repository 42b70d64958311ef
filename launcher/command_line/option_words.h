// The launcher's option words, in one table: each word, whether it is a prefix, whether it takes the next word
// as its value, which stages of the start-up read it and what the option parser does with it. And the one walk
// over a command line that every stage uses to tell where the options end.
//
// Words not in the table are VM options, handed to the VM as they are, except the VM flavours, whose names the
// installation's jvm.cfg defines (the table of known VMs holds them).
//
// The words of today's command line (module options, long forms, information options) are known only where the
// VM takes them: from its feature release 9 on, and to the general launcher unless marked for tool wrappers too.
// Elsewhere they stay VM options, as they always were.
#pragma once

// The stages that read a word, as bits.
enum OptionStage : unsigned {
    kReadByVersionSelection = 1u << 0,  // the version-selection pass, before anything else
    kReadBySplash = 1u << 1,            // the splash screen, in the same pass
    kReadByDataModel = 1u << 2,         // the data model, before the re-execution for the library search path
    kReadByFlavour = 1u << 3,           // the VM flavour, before the re-execution
    kReadByParser = 1u << 4,            // the option parser
    kReadByArgumentFiles = 1u << 5,     // the reading of argument files, first of all
};

// What the option parser does with a word.
enum ParserAction {
    kParserVmOption,             // hands it to the VM as it is
    kParserPassOver,             // an earlier stage has acted on it: it never reaches the VM
    kParserClassPath,            // the value is the class path
    kParserJar,                  // the operand is a JAR file
    kParserHelp,                 // the usage text
    kParserVersion,              // the version, then nothing runs; the parse ends here
    kParserShowVersion,          // the version, then the application
    kParserXUsage,               // the help on non-standard options
    kParserFullVersion,          // the launcher's release text
    kParserTranslate,            // an old spelling of the VM option `vmOption`
    kParserProfiler,             // "-prof[:file]": the old profiler
    kParserOldSize,              // "-ss512k" is "-Xss512k", likewise -oss, -ms, -mx
    kParserUnsupported,          // an option that is no longer supported: a warning
    kParserSuppressExitMessage,  // no closing message
    kParserArchiveOn,            // keep a class-data archive
    kParserArchiveOff,           // keep none
    kParserJoinValue,            // "--name value" reaches the VM as "--name=value" (`vmOption` names it, or the word)
    kParserMainModule,           // "-m <module>[/<class>]": the operand is the main module
    kParserSourceRelease,        // "--source <release>": the operand is a source file of that release
    kParserVersionOut,           // the version on standard output, then nothing runs; the parse ends here
    kParserShowVersionOut,       // the version on standard output, then the application
    kParserListModules,          // the modules the VM can see; the parse ends here
    kParserDescribeModule,       // a module's descriptor; the parse ends here
    kParserDryRun,               // everything up to the main method, which is not called
    kParserShowSettings,         // "-XshowSettings[:<category>]": the VM's settings before the application
};

// Traits of a word of today's command line, as bits.
enum OptionTrait : unsigned {
    kToolsToo = 1u << 0,     // a tool wrapper takes it too (with "-J")
    kJoins = 1u << 1,        // "word=value" is the same option with its value joined by '='
    kEndsOptions = 1u << 2,  // its value is the operand: like a main class, the words after it are the application's
};

struct OptionWord {
    const char *word;
    bool prefix;           // the word begins the option ("-splash:" of "-splash:<image>"); else it is all of it
    bool takesValue;       // the next word of the command line is the option's value
    unsigned readBy;       // OptionStage bits
    ParserAction action;
    const char *vmOption;  // kParserTranslate: the VM option it stands for; kParserJoinValue: the VM's spelling
    int since = 0;         // the VM's feature release from which the word is known; 0: on every VM
    unsigned traits = 0;   // OptionTrait bits
};

// The installation's VM flavours, named in its jvm.cfg: the flavour stage reads them, and the options file and
// variable refuse them. The installation gives the test; the command line knows no jvm.cfg.
struct FlavourWords {
    bool (*names)(const void *table, const char *word) = nullptr;  // whether `word` is exactly a flavour's name
    const void *table = nullptr;
};

// Which words of a later release a walk or parse knows. The VM's release is asked once, on the first such word,
// so that a command line without them never reads it.
struct KnownWords {
    bool toolWrapper = false;            // a tool wrapper knows only the later words marked kToolsToo
    int (*readRelease)(void *vm) = nullptr;  // the VM's feature release, 0 when unknown
    void *vm = nullptr;
    int release = -1;                    // the release once known; -1 not asked yet
};

// Whether the word's entry counts: an old word always; a later one when `known` is null (the stages before the
// VM is chosen, which read every word of the table) or the VM and the launcher take it.
bool Knows(KnownWords *known, const OptionWord &entry);

// Whether the general launcher's words of today's command line count by `known`: on a VM of release 9 or later.
bool KnowsTodaysWords(KnownWords *known);

// FindOptionWord for a word that counts by `known`; null otherwise.
const OptionWord *FindKnownWord(const char *arg, KnownWords *known);

// Whether `arg` is the entry's word with its value joined by '=' ("--module-path=mods").
bool JoinedForm(const OptionWord &entry, const char *arg);

// The entry of `arg`: a whole word (or one that joins its value: "--add-opens=...") first, then the first prefix
// in the table's order; null for a word that is not in the table.
const OptionWord *FindOptionWord(const char *arg);

// Whether the stage reads `arg`: its entry says so. A "-J" in front, which a tool wrapper's user writes for
// launcher words, is dropped first when `launcherPrefix` is true.
bool ReadBy(const char *arg, OptionStage stage, bool launcherPrefix);

// Where a walk over a command line stands, by the table's rules: a word beginning with '-' is an option, the
// word after an option that takes a value is that value, and the first other word is the operand (the main
// class, or after "-jar" the JAR file) that ends the options; every word after it belongs to the application.
struct OptionWalk {
    bool valueNext = false;     // the next word is the value of the option before it
    bool operandNext = false;   // ... and that value is the operand ("-m <module>")
    bool optionsEnded = false;  // the operand has been seen
    KnownWords *known = nullptr;  // which words of a later release count; null: all of them
};

enum WordRole {
    kWordOption,       // an option
    kWordValue,        // the value of the option before it
    kWordOperand,      // the main class or the JAR file
    kWordApplication,  // after the operand: the application's
};

// Steps over `word`, the next word of the command line, and tells what it is. An option that ends the options
// with its value joined ("--module=app") is the operand itself.
WordRole StepOver(OptionWalk *walk, const char *word);

// The index of the operand among args[from..count), or count when there is none.
int OptionsEnd(char *const *args, int count, int from, KnownWords *known = nullptr);

// The words the data-model and flavour stages read, walked in order: a tool wrapper's whole command line (its
// user's words all stand after the compiled-in tool class, and those stages read their words wherever they
// stand); of the general launcher's, only the options, since every word after the main class or JAR file
// belongs to the program. The VM is not chosen yet: the walk knows every word of the table.
struct EarlyWalk {
    bool wholeLine;
    OptionWalk walk;
};

// Steps over `word`, the next word of the command line, and tells whether the early stages read it.
bool ReadEarly(EarlyWalk *walk, const char *word);
