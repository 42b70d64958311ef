// The launch plan: what the stages of the start-up decided for this run. Parsing fills it and acts on nothing;
// main acts on it, and JavaMain reads it on the VM's thread. A test builds a fresh plan per case.
#pragma once

#include <stddef.h>

#include "jni_decls.h"

// A word of the command line's record (command_line.h): the program's arguments are the record's own words.
struct CommandWord;

// How the run ends when the options say so before any VM exists.
enum PlanStop {
    kStopNone,              // go on: create the VM
    kStopUsage,             // "-help", "-h", "-?": the usage text, status 0
    kStopXUsage,            // "-X": the help on non-standard options
    kStopFullVersion,       // "-fullversion": the launcher's release text, status 0
    kStopMissingClassPath,  // "-cp" or "-classpath" as the last word: a message and the usage text, status 1
    kStopMissingValue,      // a later option ("--add-opens", "-m", ...) as the last word: a message, status 1
    kStopBadSettings,       // "-XshowSettings:" with a category it does not have: a message, status 1
    kStopSourceElsewhere,   // "--source" with "-jar" or a main module, which run no source file: a message, status 1
};

// What a watch of the run's end is told, through the installation's shutdown hook.
enum ShutdownNote {
    kShutdownWatched,    // the hook is registered, before the main class is loaded
    kShutdownBySignal,   // at shutdown: a signal's handler (the VM's or the program's) began it
    kShutdownOtherwise,  // at shutdown: the end of main, or an exit of the program's own
};

// A watch of how the run ends: `note` is called with `context` once the hook is registered, and again from the
// hook's thread when the shutdown runs the hooks (not at all when the run ends otherwise: Runtime.halt, a crash).
struct ShutdownWatch {
    void (*note)(void *context, ShutdownNote note) = nullptr;
    void *context = nullptr;
};

// The module attributes of the main JAR's manifest, kept from the manifest's one reading (the version selection
// reads it for "-jar"); texts from STROV_MemAlloc, or null where the manifest has no such attribute. The agent's
// own attributes are kept only with its class.
struct JarAttributes {
    const char *jar = nullptr;  // the JAR whose manifest they come from; null: no manifest read yet
    const char *addOpens = nullptr;
    const char *addExports = nullptr;
    const char *enableNativeAccess = nullptr;
    const char *launcherAgentClass = nullptr;
    const char *bootClassPath = nullptr;
    const char *canRedefineClasses = nullptr;
    const char *canRetransformClasses = nullptr;
    const char *canSetNativeMethodPrefix = nullptr;
};

// The main JAR's launcher agent ("Launcher-Agent-Class" on a VM that takes today's words): the class whose agentmain
// runs before the main class is loaded, what its manifest asks the VM to allow it, and the files its
// "Boot-Class-Path" adds to the bootstrap class loader's search, as absolute paths (from STROV_MemAlloc).
struct LauncherAgentPlan {
    const char *agentClass = nullptr;  // null: no agent
    bool canRedefineClasses = false;
    bool canRetransformClasses = false;
    bool canSetNativeMethodPrefix = false;
    const char **bootClassPath = nullptr;
    int bootClassPathCount = 0;
};

struct LaunchPlan {
    // The VM option list in the order the start-up produces it; texts are not copied and live until the process
    // ends. The array comes from STROV_MemAlloc and is released once the VM has been created.
    JavaVMOption *options = nullptr;
    int numOptions = 0;           // entries in use
    int maxOptions = 0;           // entries allocated: 0 or 4 * 2^k
    jlong threadStackSize = 0;    // stack size of the VM's thread in bytes, from the last valid "-Xss"; 0: not set
    const char *classPath = nullptr;  // the class path the VM receives: the value of the last class-path option
    // The option that holds "CLASSPATH" as its value with its wildcards not yet expanded, or -1: expanded only
    // when no later class path overrides it.
    int deferredClassPathOption = -1;

    // What runs: the main class named on the command line, or the JAR file named after "-jar" (at most one of
    // them), and the application's arguments after it.
    char *classname = nullptr;
    char *jarfile = nullptr;
    const char *mainModule = nullptr;  // "-m <module>[/<class>]": the module and perhaps its class
    const char *sourceFile = nullptr;  // a program in one source file, compiled before it runs
    const char *sourceRelease = nullptr;  // "--source <release>": the language release of the source file
    const char *sourceText = nullptr;     // the source file's bytes, read once before the VM is created
    size_t sourceLength = 0;
    const char *sourceEncoding = nullptr;  // the run's "-Dfile.encoding=", in which it is read; null: the VM's default
    // The record's words after the operand; those that count (Counts) are the program's arguments, appArgc of
    // them.
    const CommandWord *programWords = nullptr;
    int programWordCount = 0;
    int appArgc = 0;

    // The VM options of today's module words ("--add-modules=..."), which the compiler of a source file takes
    // too; from STROV_MemAlloc, kept until the process ends.
    const char **moduleOptions = nullptr;
    int numModuleOptions = 0;
    int maxModuleOptions = 0;

    // The main JAR's module attributes, and its launcher agent.
    JarAttributes jarAttributes;
    LauncherAgentPlan launcherAgent;

    // The choices the launcher's options made.
    bool printVersion = false;        // "-version": print the version and run nothing
    bool showVersion = false;         // "-showversion": print the version and go on
    bool versionToStandardOutput = false;  // "--version", "--show-version": the version goes to standard output
    bool listModules = false;         // "--list-modules": list the modules the VM can see, run nothing
    const char *describeModule = nullptr;  // "--describe-module <m>": print its descriptor, run nothing
    const char **describeModules = nullptr;  // each module a describe option names, the first one included
    int numDescribeModules = 0;
    bool dryRun = false;              // "--dry-run": load the main class, do not call main
    bool enablePreview = false;       // "--enable-preview" (a VM option too): the release's preview features
    const char *showSettings = nullptr;    // "-XshowSettings[:<category>]": "all", "vm", "security", ...
    int noExitErrorMessage = 0;       // "-XXsuppressExitMessage": no closing message
    // "-XXclassDataArchive" (1) and "-XXnoClassDataArchive" (-1), the last one wins; 0 keeps what the launcher
    // was built with.
    int classDataArchiveSwitch = 0;
    // Told how the run ends, when the run makes a class-data archive (null otherwise).
    ShutdownWatch shutdownWatch;
    PlanStop stop = kStopNone;
    const char *stopOption = nullptr;  // the option that stopped the run, for its message

    // The environment entries of the splash hand-over variables that this run put, or null.
    char *splash_file_entry = nullptr;
    char *splash_jar_entry = nullptr;
    // The splash image the run shows: the image file, or the name of its entry in the JAR `splashJar`; each the
    // value this run put, or else the one an earlier image of the launcher handed over; null for none.
    const char *splashFile = nullptr;
    const char *splashJar = nullptr;
};
