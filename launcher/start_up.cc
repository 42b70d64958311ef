// The launcher's start-up sequence, in its fixed order, up to the hand-off to the VM's thread: the stages fill
// the installation and the launch plan, and this file acts on them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app_options.h"
#include "arg_files.h"
#include "class_data_creation.h"
#include "class_data_store.h"
#include "exec_env.h"
#include "java_home.h"
#include "java_main.h"
#include "launch_plan.h"
#include "launcher.h"
#include "launcher_definition.h"
#include "option_parser.h"
#include "option_list.h"
#include "options_file.h"
#include "options_variable.h"
#include "report.h"
#include "source_file.h"
#include "splash.h"
#include "strov.h"
#include "thread_handoff.h"
#include "tool_args.h"
#include "usage.h"
#include "version_select.h"
#include "vm_library.h"
#include "vm_release.h"

// The command line as main received it, terminating null included; a re-execution is built from it because
// later stages remove options from the live vector.
static char **CopyArguments(int argc, char **argv) {
    auto **copy = static_cast<char **>(STROV_MemAlloc((argc + 1) * sizeof(char *)));
    for (int i = 0; i <= argc; i++) copy[i] = argv[i];
    return copy;
}

// Creating a VM needs more stack than the smallest the system allows: on a thread of 16 to 40 KiB the VM
// overflows it before it can refuse the size. A thread asked for less than this gets the system's default stack
// instead, and the VM refuses the size in its own words (the VMs of this machine want at least 136 KiB).
constexpr jlong kSmallestVmThreadStack = jlong{128} << 10;

static jlong VmThreadStackSize(jlong asked) { return asked < kSmallestVmThreadStack ? 0 : asked; }

// The VM library's default stack size for its threads, when the command line set none.
static void AdoptDefaultStackSize(const VmEntryPoints &entryPoints, LaunchPlan *plan) {
    JniInitArgs11 defaults{};
    defaults.version = JNI_VERSION_1_1;
    entryPoints.getDefaultJavaVMInitArgs(&defaults);
    if (defaults.javaStackSize > 0) plan->threadStackSize = defaults.javaStackSize;
}

static void StartTrace(void) {
    if (getenv("_JAVA_LAUNCHER_DEBUG") == nullptr) return;
    _launcher_debug = true;
    // Trace lines must keep their place among the messages on the unbuffered standard error when both streams
    // share a pipe or file. A line-buffered standard output does that for every writer of messages (the
    // launcher, the C library, the VM), and an untraced run keeps its stream as it was.
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    printf(LAUNCHER_DEBUG_MARKER "\n");
}

// Ends the run as the options asked, before any VM exists.
[[noreturn]] static void Stop(const LauncherDefinition &definition, const Installation &installation,
                              const LaunchPlan &plan, KnownWords *known) {
    switch (plan.stop) {
        case kStopUsage:
            PrintUsage(installation.vms);
            if (KnowsTodaysWords(known)) PrintTodaysOptions();
            exit(kExitSuccess);
        case kStopXUsage:
            exit(PrintXUsage(installation.jvmpath));
        case kStopFullVersion:
            Warn("%s full version \"%s\"", progname, definition.launcherVersion);
            exit(kExitSuccess);
        case kStopMissingClassPath:
            Warn("%s requires class path specification", plan.stopOption);
            PrintUsage(installation.vms);
            exit(kExitFailure);
        case kStopMissingValue:
            Fatal(kExitFailure, "Error: %s requires a value", plan.stopOption);
        case kStopBadSettings:
            Fatal(kExitFailure, "Error: %s: the categories are all, vm, properties and locale", plan.stopOption);
        case kStopNone:
            break;
    }
    exit(kExitFailure);
}

// The JAR file is the class path; the VM would read a ':' in its name as two entries.
static void SetJarClassPath(LaunchPlan *plan) {
    if (strchr(plan->jarfile, ':') != nullptr)
        Fatal(kExitFailure, "Error: the JAR file %s cannot be the class path: the ':' in its name separates "
              "class-path entries", plan->jarfile);
    SetClassPath(plan, plan->jarfile);
}

// The launcher's own options, the application's options and the launcher's properties, into the plan.
static void PlanTheRun(const LauncherDefinition &definition, const Installation &installation, int argc,
                       char **argv, LaunchPlan *plan, KnownWords *known) {
    if (definition.toolWrapper) TranslateApplicationArgs(definition, &argc, &argv);
    else AddOptionsVariable(known, installation.vms, &argc, &argv);
    AddOptionsFile(definition, installation, &argc, &argv);
    AddJavaHomeOption(installation, plan);
    AddApplicationOptions(definition, installation.home, plan);
    ParseArguments(argc, argv, plan, known);
    if (plan->stop != kStopNone) Stop(definition, installation, *plan, known);
    if (plan->sourceFile != nullptr) CheckSourceFile(plan->sourceFile);
    if (plan->jarfile != nullptr) SetJarClassPath(plan);
    ExpandDeferredClassPath(plan);
    if (plan->mainModule != nullptr) SetMainModuleProp(plan);
    SetJavaCommandLineProp(plan);
    SetJavaLauncherProp(plan);
    SetJavaLauncherPlatformProps(plan);
    // Last, so that the decision sees every option of the run and the archive's options follow them.
    AddClassDataArchiveOptions(definition, installation, plan);
}

int LauncherMain(const LauncherDefinition &definition, int argc, char **argv) {
    // A background creation of a class-data cache is the launcher started again by a run that recorded for it.
    if (IsBackgroundCreation(argc, argv)) return CreateInBackground(argc, argv);
    // A process started with an empty argument vector still gets a program name.
    char *unnamed[] = {const_cast<char *>("java"), nullptr};
    if (argc < 1 || argv[0] == nullptr) {
        argc = 1;
        argv = unnamed;
    }
    StartTrace();

    // A script's line of options arrives as one word; split, it is what a new image gets too.
    if (!definition.toolWrapper) SplitScriptOptions(&argc, &argv);
    // Every stage reads the command line with its argument files read; a re-execution passes it on as typed,
    // and the new image reads them again.
    int typedArgc = argc;
    char **typedArgv = argv;
    HandOverFiles handOver;
    if (!definition.toolWrapper) ExpandArgumentFiles(&argc, &argv, &handOver);

    LaunchPlan plan;
    SelectVersion(definition.launcherVersion, argc, argv, typedArgc, typedArgv, &plan);

    Installation installation;
    CreateExecutionEnvironment(definition, &argc, &argv, CopyArguments(typedArgc, typedArgv), &installation);
    // No new image of the launcher follows.
    CloseHandOverFiles(&handOver);

    VmEntryPoints entryPoints = {};
    long loadStart = TraceClock();
    if (!LoadJavaVM(installation.jvmpath, &entryPoints)) exit(kExitVmLibraryUnusable);
    if (_launcher_debug) printf("%ld micro seconds to LoadJavaVM\n", TraceClock() - loadStart);

    // Today's words count when the VM takes them; its release is read only for a command line that has one.
    KnownWords known;
    known.toolWrapper = definition.toolWrapper;
    known.readRelease = ReadFeatureRelease;
    known.vm = installation.jvmpath;
    PlanTheRun(definition, installation, argc - 1, argv + 1, &plan, &known);

    ShowSplashScreen();
    RemoveHandOverVariables(&plan);

    if (plan.threadStackSize == 0) AdoptDefaultStackSize(entryPoints, &plan);

    MainThreadArgs args = {&plan, &installation, entryPoints, &known};
    // Trace lines are written before the VM's own output.
    fflush(stdout);
    return ContinueInNewThread(JavaMain, VmThreadStackSize(plan.threadStackSize), &args);
}
