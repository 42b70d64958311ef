// The launcher's entry: the start-up sequence, in its fixed order, up to the hand-off to the VM's thread.
#include <stdio.h>
#include <stdlib.h>

#include "app_options.h"
#include "arg_files.h"
#include "class_data_archive.h"
#include "exec_env.h"
#include "java_main.h"
#include "launcher.h"
#include "launcher_definition.h"
#include "option_list.h"
#include "option_parser.h"
#include "options_file.h"
#include "splash_bridge.h"
#include "strov.h"
#include "thread_handoff.h"
#include "tool_args.h"
#include "trace_clock.h"
#include "version_select.h"

// The command line as main received it, terminating null included; a re-execution is built from it because
// later stages remove options from the live vector.
static char **CopyArguments(int argc, char **argv) {
    auto **copy = static_cast<char **>(STROV_MemAlloc((argc + 1) * sizeof(char *)));
    for (int i = 0; i <= argc; i++) copy[i] = argv[i];
    return copy;
}

// The hand-over variables are for launchers, not for the VM or the application.
static void RemoveHandOverVariables(void) {
    UnsetEnv("_JAVA_VERSION_SET");
    UnsetEnv("_JAVA_SPLASH_FILE");
    UnsetEnv("_JAVA_SPLASH_JAR");
    STROV_MemFree(splash_jar_entry);
    STROV_MemFree(splash_file_entry);
    splash_jar_entry = splash_file_entry = nullptr;
}

// The VM library's default stack size for its threads, when the command line set none.
static void AdoptDefaultStackSize(const VmEntryPoints &entryPoints) {
    JniInitArgs11 defaults{};
    defaults.version = JNI_VERSION_1_1;
    entryPoints.getDefaultJavaVMInitArgs(&defaults);
    if (defaults.javaStackSize > 0) threadStackSize = defaults.javaStackSize;
}

int main(int argc, char **argv) {
    // A process started with an empty argument vector still gets a program name.
    static char *unnamed[] = {const_cast<char *>("java"), nullptr};
    if (argc < 1 || argv[0] == nullptr) {
        argc = 1;
        argv = unnamed;
    }

    if (getenv("_JAVA_LAUNCHER_DEBUG") != nullptr) {
        _launcher_debug = true;
        // Trace lines must keep their place among the messages on the unbuffered standard error when both
        // streams share a pipe or file. A line-buffered standard output does that for every writer of messages
        // (the launcher, the C library, the VM), and an untraced run keeps its stream as it was.
        setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
        printf(LAUNCHER_DEBUG_MARKER "\n");
    }

    // Every stage reads the command line with its argument files read; a re-execution passes it on as typed,
    // and the new image reads them again.
    int typedArgc = argc;
    char **typedArgv = argv;
    if (!toolWrapper) ExpandArgumentFiles(&argc, &argv);

    SelectVersion(argc, argv, typedArgc, typedArgv);

    char **original = CopyArguments(typedArgc, typedArgv);
    char jrepath[kPathSize];
    char jvmpath[kPathSize];
    CreateExecutionEnvironment(&argc, &argv, jrepath, sizeof jrepath, jvmpath, sizeof jvmpath, original);

    VmEntryPoints entryPoints = {};
    long loadStart = TraceClock();
    if (!LoadJavaVM(jvmpath, &entryPoints)) exit(6);
    if (_launcher_debug) printf("%ld micro seconds to LoadJavaVM\n", TraceClock() - loadStart);

    progname = "java";
    argc--;
    argv++;
    if (toolWrapper) TranslateApplicationArgs(&argc, &argv);
    AddOptionsFile(&argc, &argv);
    if (!AddApplicationOptions()) exit(1);

    char *jarfile = nullptr;
    char *classname = nullptr;
    int status = 0;
    if (!ParseArguments(&argc, &argv, &jarfile, &classname, &status, jvmpath)) exit(status);
    if (jarfile != nullptr) SetClassPath(jarfile);
    SetJavaCommandLineProp(classname, jarfile, argc, argv);
    SetJavaLauncherProp();
    SetJavaLauncherPlatformProps();
    // Last, so that the decision sees every option of the run and the archive's options follow them.
    AddClassDataArchiveOptions(jvmpath, !printVersion && (classname != nullptr || jarfile != nullptr));

    ShowSplashScreen();
    RemoveHandOverVariables();

    if (threadStackSize == 0) AdoptDefaultStackSize(entryPoints);

    MainThreadArgs args = {argc, argv, jarfile, classname, entryPoints};
    // Trace lines are written before the VM's own output.
    fflush(stdout);
    return ContinueInNewThread(JavaMain, threadStackSize, &args);
}
