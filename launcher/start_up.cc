// The launcher's start-up sequence, in its fixed order, up to the hand-off to the VM's thread: the stages fill
// the installation and the launch plan, and this file acts on them.
#include <stdio.h>
#include <stdlib.h>

#include "app_options.h"
#include "arg_files.h"
#include "class_data_creation.h"
#include "class_data_store.h"
#include "exec_env.h"
#include "java_main.h"
#include "launch_plan.h"
#include "launcher.h"
#include "launcher_definition.h"
#include "option_parser.h"
#include "option_list.h"
#include "options_file.h"
#include "report.h"
#include "splash.h"
#include "strov.h"
#include "thread_handoff.h"
#include "tool_args.h"
#include "usage.h"
#include "version_select.h"
#include "vm_library.h"

// The command line as main received it, terminating null included; a re-execution is built from it because
// later stages remove options from the live vector.
static char **CopyArguments(int argc, char **argv) {
    auto **copy = static_cast<char **>(STROV_MemAlloc((argc + 1) * sizeof(char *)));
    for (int i = 0; i <= argc; i++) copy[i] = argv[i];
    return copy;
}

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
                              const LaunchPlan &plan) {
    switch (plan.stop) {
        case kStopUsage:
            PrintUsage(installation.vms);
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
        case kStopNone:
            break;
    }
    exit(kExitFailure);
}

// The launcher's own options, the application's options and the launcher's properties, into the plan.
static void PlanTheRun(const LauncherDefinition &definition, const Installation &installation, int argc,
                       char **argv, LaunchPlan *plan) {
    if (definition.toolWrapper) TranslateApplicationArgs(definition, &argc, &argv);
    AddOptionsFile(definition, installation, &argc, &argv);
    AddApplicationOptions(definition, installation.home, plan);
    ParseArguments(argc, argv, plan);
    if (plan->stop != kStopNone) Stop(definition, installation, *plan);
    if (plan->jarfile != nullptr) SetClassPath(plan, plan->jarfile);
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

    // Every stage reads the command line with its argument files read; a re-execution passes it on as typed,
    // and the new image reads them again.
    int typedArgc = argc;
    char **typedArgv = argv;
    if (!definition.toolWrapper) ExpandArgumentFiles(&argc, &argv);

    LaunchPlan plan;
    SelectVersion(definition.launcherVersion, argc, argv, typedArgc, typedArgv, &plan);

    Installation installation;
    CreateExecutionEnvironment(&argc, &argv, CopyArguments(typedArgc, typedArgv), &installation);

    VmEntryPoints entryPoints = {};
    long loadStart = TraceClock();
    if (!LoadJavaVM(installation.jvmpath, &entryPoints)) exit(kExitVmLibraryUnusable);
    if (_launcher_debug) printf("%ld micro seconds to LoadJavaVM\n", TraceClock() - loadStart);

    PlanTheRun(definition, installation, argc - 1, argv + 1, &plan);

    ShowSplashScreen();
    RemoveHandOverVariables(&plan);

    if (plan.threadStackSize == 0) AdoptDefaultStackSize(entryPoints, &plan);

    MainThreadArgs args = {&plan, &installation, entryPoints};
    // Trace lines are written before the VM's own output.
    fflush(stdout);
    return ContinueInNewThread(JavaMain, plan.threadStackSize, &args);
}
