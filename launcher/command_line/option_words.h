// The launcher's option words, in one table: each word, whether it is a prefix, whether it takes the next word
// as its value, which stages of the start-up read it and what the option parser does with it. The record of the
// command line (command_line.h) classifies every word by it.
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
    kParserEnablePreview,        // "--enable-preview": the VM's option, which a source file's compiler and the main
                                 // method's forms follow too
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

// The release gate: which words of a later release count. Before the VM is chosen every word of the table counts
// (the stages then cannot know the VM's release, and read every word they may act on); once it is, the VM's
// release decides, asked once, on the first such word, so that a command line without them never reads it.
struct ReleaseGate {
    bool everyWord = true;               // the VM is not chosen yet: every word counts
    bool toolWrapper = false;            // a tool wrapper knows only the later words marked kToolsToo
    int (*readRelease)(void *vm) = nullptr;  // the VM's feature release, 0 when unknown
    void *vm = nullptr;
    int release = -1;                    // the release once known; -1 not asked yet
};

// The words a VM of `release` takes from a launcher of this kind, the release already known.
ReleaseGate KnownByRelease(int release, bool toolWrapper);

// Whether the word's entry counts: an old word always; a later one when every word counts or the VM and the
// launcher take it.
bool Knows(ReleaseGate &known, const OptionWord &entry);

// The VM's feature release, asked once; 0 when unknown, and when every word counts (the VM is not chosen).
int FeatureRelease(ReleaseGate &known);

// Whether the general launcher's words of today's command line count: on a VM of release 9 or later.
bool KnowsTodaysWords(ReleaseGate &known);

// Whether `arg` is the entry's word with its value joined by '=' ("--module-path=mods").
bool JoinedForm(const OptionWord &entry, const char *arg);

// The entry of `arg`: a whole word (or one that joins its value: "--add-opens=...") first, then the first prefix
// in the table's order; null for a word that is not in the table.
const OptionWord *FindOptionWord(const char *arg);

// The entry of `arg` with a "-J" in front dropped, as the early stages read their words: a tool wrapper's user
// writes launcher words with it.
const OptionWord *FindLauncherWord(const char *arg);
