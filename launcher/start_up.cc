// The launcher's start-up sequence, in its fixed order, up to the hand-off to the VM's thread: the stages fill
// the installation and the launch plan, and this file acts on them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "launcher_properties.h"
#include "argument_files.h"
#include "class_data_background.h"
#include "class_data_archive.h"
#include "execution_environment.h"
#include "java_home.h"
#include "jar_attributes.h"
#include "java_main.h"
#include "launch_plan.h"
#include "trace.h"
#include "launcher_definition.h"
#include "option_parser.h"
#include "option_list.h"
#include "options_file.h"
#include "options_variable.h"
#include "class_path.h"
#include "report.h"
#include "command_line.h"
#include "command_line_build.h"
#include "source_file.h"
#include "splash_screen.h"
#include "strov.h"
#include "thread_handoff.h"
#include "tool_file.h"
#include "tool_translation.h"
#include "usage.h"
#include "version_selection.h"
#include "vm_library.h"
#include "vm_flavour.h"
#include "vm_release.h"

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

// Ends the run as the options asked, before any VM exists.
[[noreturn]] static void EndBeforeTheVm(const LauncherDefinition &definition, const Installation &installation,
                                        const LaunchPlan &plan, ReleaseGate *known) {
    switch (plan.stop) {
        case kStopUsage:
            PrintUsage(installation.vms);
            if (KnowsTodaysWords(*known)) PrintTodaysOptions();
            ExitAfterOutput(kExitSuccess);
        case kStopXUsage:
            ExitAfterOutput(static_cast<ExitStatus>(PrintXUsage(installation.jvmpath)));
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
            Fatal(kExitFailure,
                  "Error: %s: the categories are all, vm, properties, locale, system and "
                  "security[:all|properties|providers|tls]", plan.stopOption);
        case kStopSourceElsewhere:
            Fatal(kExitFailure, "Error: --source names the release of a source file; it cannot be given with %s",
                  plan.stopOption);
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

// The command line's record as the VM of this run reads it: a tool wrapper's words translated, the options
// variable and the options file added and refused where they hold what they may not, classified by what the VM
// takes.
static void CompleteCommandLine(const LauncherDefinition &definition, const Installation &installation,
                                CommandLine *line, ReleaseGate *known) {
    FlavourWords flavours = FlavourWordsOf(installation.vms);
    if (definition.toolWrapper) TranslateToolWords(definition, line);
    else AddOptionsVariable(line, *known);
    AddOptionsFile(line, installation.name, installation.home, flavours);
    ClassifyCommandLine(line, *known);
    CheckOptionsVariableWords(*line, flavours);
}

// The launcher's own options, the application's options and the launcher's properties, into the plan.
static void PlanTheRun(const LauncherDefinition &definition, const Installation &installation,
                       const CommandLine &line, LaunchPlan *plan, ReleaseGate *known) {
    AddJavaHomeOption(installation.runtimeDir, installation.jvmpath, plan);
    AddApplicationOptions(definition, installation.home, plan);
    ParseCommandLine(line, *known, plan);
    if (plan->stop != kStopNone) EndBeforeTheVm(definition, installation, *plan, known);
    if (plan->sourceFile != nullptr) ReadSourceFile(plan);
    if (plan->jarfile != nullptr) SetJarClassPath(plan);
    PlanJarAttributes(plan, *known);
    ExpandDeferredClassPath(plan);
    if (plan->mainModule != nullptr) SetMainModuleProp(plan);
    SetJavaCommandLineProp(plan);
    SetJavaLauncherProp(plan);
    SetJavaLauncherPlatformProps(plan);
    // Last, so that the decision sees every option of the run and the archive's options follow them.
    AddClassDataArchiveOptions(definition, installation, plan);
}

// The tool-launcher's release, for a requirement the version selection checks against the launcher itself.
static const char *ToolLauncherRelease(const SelectingLauncher &launcher) {
    return ToolRelease(launcher.argv0, launcher.toolName, launcher.release);
}

int LauncherMain(const LauncherDefinition &prebuilt, int argc, char **argv) {
    // A background creation of a class-data cache is the launcher started again by a run that recorded for it.
    if (IsBackgroundCreation(argc, argv)) return CreateInBackground(argc, argv);
    // A process started with an empty argument vector still gets a program name.
    char *unnamed[] = {const_cast<char *>("java"), nullptr};
    if (argc < 1 || argv[0] == nullptr) {
        argc = 1;
        argv = unnamed;
    }
    // The tool-launcher's name, which the re-execution and the version selection carry in argv[0].
    const char *toolName = prebuilt.readsToolFile ? ToolNameOf(argv[0]) : nullptr;
    StartTrace();

    // The command line, held once: every stage reads this record. A re-execution passes the words on as typed,
    // and the new image reads the argument files again.
    CommandLine line;
    HandOverFiles handOver;
    BuildCommandLine(prebuilt, argc, argv, &line, &handOver);

    LaunchPlan plan;
    SelectingLauncher selecting = {prebuilt.launcherVersion, toolName, nullptr, line.program};
    if (toolName != nullptr) selecting.readRelease = ToolLauncherRelease;
    SelectVersion(selecting, &line, &plan);

    Installation installation;
    CreateExecutionEnvironment(&line, &installation);
    // No new image of the launcher follows.
    CloseHandOverFiles(&handOver);
    LauncherDefinition loaded;
    const LauncherDefinition &definition =
        prebuilt.readsToolFile ? ReadToolFile(prebuilt, toolName, &installation, &loaded) : prebuilt;

    VmEntryPoints entryPoints = {};
    long loadStart = TraceClock();
    if (!LoadJavaVM(installation.jvmpath, &entryPoints)) exit(kExitVmLibraryUnusable);
    if (_launcher_debug) printf("%ld micro seconds to LoadJavaVM\n", TraceClock() - loadStart);

    // Today's words count when the VM takes them; its release is read only for a command line that has one.
    ReleaseGate known = KnownByRelease(-1, definition.toolWrapper);
    known.readRelease = ReadFeatureRelease;
    known.vm = installation.jvmpath;
    CompleteCommandLine(definition, installation, &line, &known);
    PlanTheRun(definition, installation, line, &plan, &known);

    ShowSplashScreen(plan.splashFile, plan.splashJar);
    RemoveHandOverVariables(&plan);

    if (plan.threadStackSize == 0) AdoptDefaultStackSize(entryPoints, &plan);

    MainThreadArgs args = {&plan, &installation, entryPoints, &known};
    // Trace lines are written before the VM's own output.
    fflush(stdout);
    return ContinueInNewThread(JavaMain, VmThreadStackSize(plan.threadStackSize), &args);
}
