#include "exec_env.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "exec_location.h"
#include "java_home.h"
#include "option_words.h"
#include "report.h"
#include "strov.h"
#include "vm_type.h"

extern char **environ;

const char *GetArch(void) { return "amd64"; }

// Whether a path built with snprintf fit its buffer: a path that does not fit is treated as not found.
static bool Fits(int written, size_t size) { return written >= 0 && static_cast<size_t>(written) < size; }

// Whether home + subdir holds the runtime library libjava.so.
static bool HasRuntimeLibrary(const char *home, const char *subdir, const char *arch) {
    char candidate[kPathSize];
    return Fits(snprintf(candidate, sizeof candidate, "%s%s/lib/%s/libjava.so", home, subdir, arch),
                sizeof candidate) &&
           access(candidate, F_OK) == 0;
}

// Finds the runtime directory: the application home itself, or its "orva" subdirectory in a development kit.
static bool GetORVAPath(const char *home, char *path, int size, const char *arch) {
    bool found = false;
    if (home[0] != '\0' && static_cast<int>(strlen(home)) < size) {
        strcpy(path, home);
        if (HasRuntimeLibrary(path, "", arch)) {
            found = true;
        } else if (HasRuntimeLibrary(path, "/orva", arch) && strlen(path) + 5 < static_cast<size_t>(size)) {
            strcat(path, "/orva");
            found = true;
        }
    }
    if (!found) {
        Warn("Error: could not find libjava.so");
        return false;
    }
    if (_launcher_debug) printf("ORVA path is %s\n", path);
    return true;
}

// Builds the VM library's path for `jvmtype` (a flavour name, or a directory when it contains '/') and tells
// whether the file exists.
static bool GetJVMPath(const char *jrepath, const char *jvmtype, char *jvmpath, int size, const char *arch) {
    int written = strchr(jvmtype, '/') != nullptr
                      ? snprintf(jvmpath, size, "%s/libjvm.so", jvmtype)
                      : snprintf(jvmpath, size, "%s/lib/%s/%s/libjvm.so", jrepath, arch, jvmtype);
    if (_launcher_debug) printf("Does `%s' exist ... ", jvmpath);
    struct stat info;
    bool exists = Fits(written, size) && stat(jvmpath, &info) == 0;
    if (_launcher_debug) printf(exists ? "yes.\n" : "no.\n");
    return exists;
}

// The data model a data-model option asks for ("-d32", "-d64", also written with "-J"), or 0 for any other
// argument.
static int DataModelOption(const char *arg) {
    if (!ReadBy(arg, kReadByDataModel, true)) return 0;
    return strcmp(arg + strlen(arg) - 2, "32") == 0 ? 32 : 64;
}

// The arguments of a re-execution: the command line as main received it (`typedArgv`, ending in a null entry)
// without its data-model options. Also ends the run when the data model the command line (argc/argv, where
// argument files have been read) asks for is not 64-bit. `wholeLine`: see EarlyWalk.
static char **ReexecArguments(int argc, char **argv, char **typedArgv, bool wholeLine) {
    int dataModel = 64;
    EarlyWalk walk = {wholeLine, {}};
    for (int i = 1; i < argc; i++) {
        int asked = ReadEarly(&walk, argv[i]) ? DataModelOption(argv[i]) : 0;
        if (asked != 0) dataModel = asked;
    }
    if (dataModel != 64) Fatal(kExitFailure, "Running a %d-bit JVM is not supported on this platform.", dataModel);
    int typedArgc = 0;
    while (typedArgv[typedArgc] != nullptr) typedArgc++;
    auto **args = static_cast<char **>(STROV_MemAlloc((typedArgc + 1) * sizeof(char *)));
    int count = 0;
    args[count++] = typedArgv[0];
    // As typed, an argument file ends the options: a data-model word after it stays, and the new image's parser
    // passes over it when it is an option after all.
    walk = {wholeLine, {}};
    for (int i = 1; i < typedArgc; i++)
        if (!ReadEarly(&walk, typedArgv[i]) || DataModelOption(typedArgv[i]) == 0) args[count++] = typedArgv[i];
    args[count] = nullptr;
    return args;
}

// The library search path this run needs: the VM library's directory, then the runtime's library directories.
static char *LibraryPathAssignment(const char *jvmpath, const char *jrepath, const char *arch, const char *old) {
    char *jvmdir = STROV_StringDup(jvmpath);
    *strrchr(jvmdir, '/') = '\0';
    size_t size = strlen("LD_LIBRARY_PATH=") + strlen(jvmdir) + 2 * strlen(jrepath) + 2 * strlen(arch) + 32 +
                  (old != nullptr ? strlen(old) + 1 : 0);
    char *assignment = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(assignment, size, "LD_LIBRARY_PATH=%s:%s/lib/%s:%s/../lib/%s", jvmdir, jrepath, arch, jrepath, arch);
    STROV_MemFree(jvmdir);
    return assignment;
}

// Whether the current search path already begins with the wanted one, as a whole entry.
static bool AlreadyArranged(const char *old, const char *wanted) {
    size_t length = strlen(wanted);
    return old != nullptr && strncmp(old, wanted, length) == 0 && (old[length] == '\0' || old[length] == ':');
}

// Puts the wanted library search path in front of the current one and executes the launcher again, unless the
// search path is already arranged or the launcher runs set-user-ID or set-group-ID.
static void ArrangeLibraryPath(const Installation &installation, const char *arch, char **reexecArgs) {
    const char *old = getenv("LD_LIBRARY_PATH");
    if (getgid() != getegid() || getuid() != geteuid()) return;

    char *assignment = LibraryPathAssignment(installation.jvmpath, installation.jrepath, arch, old);
    const char *wanted = strchr(assignment, '=') + 1;
    if (AlreadyArranged(old, wanted)) return;
    // An empty old value is not kept: an empty entry would put the current directory on the search path.
    if (old != nullptr && old[0] != '\0') {
        strcat(assignment, ":");
        strcat(assignment, old);
    }
    if (putenv(assignment) != 0) Fatal(kExitFailure, "Error: could not set LD_LIBRARY_PATH: %s", strerror(errno));

    const char *executable = installation.execname;
    fflush(stdout);
    fflush(stderr);
    execve(executable, reexecArgs, environ);
    Warn("execve(): %s", strerror(errno));
    Warn("Error trying to exec %s.", executable);
    Fatal(kExitFailure, "Check if file exists and permissions are set correctly.");
}

void CreateExecutionEnvironment(const LauncherDefinition &definition, int *argc, char ***argv, char **typedArgv,
                                Installation *installation) {
    installation->home[0] = installation->jrepath[0] = installation->jvmpath[0] = '\0';
    installation->execname = SetExecname(*argv);
    if (installation->execname != nullptr)
        ApplicationHomeOf(installation->execname, installation->home, sizeof installation->home);
    const char *arch = GetArch();
    bool wholeLine = definition.toolWrapper;
    char **reexecArgs = ReexecArguments(*argc, *argv, typedArgv, wholeLine);

    if (!GetORVAPath(installation->home, installation->jrepath, sizeof installation->jrepath, arch)) {
        ReportVanishedJavaHome(installation->home);
        Fatal(kExitNoRuntime, "Error: could not find Velmora Runtime Environment.");
    }
    if (ReadKnownVMs(&installation->vms, installation->jrepath, arch) < 1)
        Fatal(kExitFailure, "Error: no known VMs. (check for corrupt jvm.cfg file)");
    const char *jvmtype = CheckJvmType(installation->vms, argc, argv, wholeLine);
    if (!GetJVMPath(installation->jrepath, jvmtype, installation->jvmpath, sizeof installation->jvmpath, arch))
        Fatal(kExitNoVmLibrary, "Error: no `%s' JVM at `%s'.", jvmtype, installation->jvmpath);
    ArrangeLibraryPath(*installation, arch, reexecArgs);
}
