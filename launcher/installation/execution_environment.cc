#include "execution_environment.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "executable_location.h"
#include "java_home.h"
#include "set_id.h"
#include "text.h"
#include "trace.h"
#include "report.h"
#include "strov.h"
#include "vm_flavour.h"

extern char **environ;

// Whether a path built with snprintf fit its buffer: a path that does not fit is treated as not found.
static bool Fits(int written, size_t size) { return written >= 0 && static_cast<size_t>(written) < size; }

// Whether home + subdir holds the runtime library libjava.so.
static bool HasRuntimeLibrary(const char *home, const char *subdir) {
    char candidate[kPathSize];
    return Fits(snprintf(candidate, sizeof candidate, "%s%s/lib/%s/libjava.so", home, subdir, kArch),
                sizeof candidate) &&
           access(candidate, F_OK) == 0;
}

// Finds the runtime directory: the application home itself, or its "orva" subdirectory in a development kit.
static bool GetORVAPath(const char *home, char *path, int size) {
    bool found = false;
    if (home[0] != '\0' && static_cast<int>(strlen(home)) < size) {
        strcpy(path, home);
        if (HasRuntimeLibrary(path, "")) {
            found = true;
        } else if (HasRuntimeLibrary(path, "/orva") && strlen(path) + 5 < static_cast<size_t>(size)) {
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
static bool GetJVMPath(const char *runtimeDir, const char *jvmtype, char *jvmpath, int size) {
    int written = strchr(jvmtype, '/') != nullptr
                      ? snprintf(jvmpath, size, "%s/libjvm.so", jvmtype)
                      : snprintf(jvmpath, size, "%s/lib/%s/%s/libjvm.so", runtimeDir, kArch, jvmtype);
    if (_launcher_debug) printf("Does `%s' exist ... ", jvmpath);
    struct stat info;
    bool exists = Fits(written, size) && stat(jvmpath, &info) == 0;
    if (_launcher_debug) printf(exists ? "yes.\n" : "no.\n");
    return exists;
}

// The data model the record's data-model words ask for ("-d32", "-d64", also written with "-J"; the last one
// wins), each marked as acted on; 64 when there is none. Ends the run when it is not 64-bit.
static void CheckDataModel(CommandLine *line) {
    int dataModel = 64;
    for (int i = 0; i < line->count; i++) {
        CommandWord &word = line->words[i];
        const OptionWord *entry = EarlyStagesRead(*line, word) ? FindLauncherWord(word.text) : nullptr;
        if (entry == nullptr || (entry->readBy & kReadByDataModel) == 0) continue;
        word.actedOn |= kReadByDataModel;
        dataModel = strcmp(word.text + strlen(word.text) - 2, "32") == 0 ? 32 : 64;
    }
    if (dataModel != 64) Fatal(kExitFailure, "Running a %d-bit JVM is not supported on this platform.", dataModel);
}

// The library search path this run needs: the VM library's directory, then the runtime's library directories.
static char *WantedLibraryPath(const char *jvmpath, const char *runtimeDir) {
    int jvmdir = static_cast<int>(strrchr(jvmpath, '/') - jvmpath);
    return FormattedText("%.*s:%s/lib/%s:%s/../lib/%s", jvmdir, jvmpath, runtimeDir, kArch, runtimeDir, kArch);
}

// Whether the current search path already begins with the wanted one, as a whole entry.
static bool AlreadyArranged(const char *old, const char *wanted) {
    size_t length = strlen(wanted);
    return old != nullptr && strncmp(old, wanted, length) == 0 && (old[length] == '\0' || old[length] == ':');
}

// Puts the wanted library search path in front of the current one and executes the launcher again, with the
// record's typed words less the data-model words, unless the search path is already arranged or the launcher runs
// set-user-ID or set-group-ID.
static void ArrangeLibraryPath(const Installation &installation, const CommandLine &line) {
    const char *old = getenv("LD_LIBRARY_PATH");
    if (RunsSetId()) return;

    const char *wanted = WantedLibraryPath(installation.jvmpath, installation.runtimeDir);
    if (AlreadyArranged(old, wanted)) return;
    // An empty old value is not kept: an empty entry would put the current directory on the search path.
    bool keepOld = old != nullptr && old[0] != '\0';
    char *assignment = FormattedText("LD_LIBRARY_PATH=%s%s%s", wanted, keepOld ? ":" : "", keepOld ? old : "");
    if (putenv(assignment) != 0) Fatal(kExitFailure, "Error: could not set LD_LIBRARY_PATH: %s", strerror(errno));

    const char *executable = installation.execname;
    char **reexecArgs = ReexecArguments(line, kReadByDataModel);
    fflush(stdout);
    fflush(stderr);
    execve(executable, reexecArgs, environ);
    int error = errno;
    Warn("execve(): %s", strerror(error));
    Warn("Error trying to exec %s.", executable);
    if (error != E2BIG) Fatal(kExitFailure, "Check if file exists and permissions are set correctly.");
    // The search path made the arguments and environment too long for the system: nothing of the installation
    // is wrong, and the user can set the path beforehand.
    Warn("Check if file exists and permissions are set correctly.");
    Fatal(kExitFailure, "The command line is too long for the launcher to execute itself again with the library "
          "search path it needs; set LD_LIBRARY_PATH=%s beforehand, or shorten the command line", wanted);
}

void CreateExecutionEnvironment(CommandLine *line, Installation *installation) {
    installation->home[0] = installation->runtimeDir[0] = installation->jvmpath[0] = '\0';
    installation->execname = SetExecname(line->program);
    installation->name = nullptr;
    if (installation->execname != nullptr) {
        installation->name = strrchr(installation->execname, '/') + 1;
        ApplicationHomeOf(installation->execname, installation->home, sizeof installation->home);
    }
    CheckDataModel(line);

    if (!GetORVAPath(installation->home, installation->runtimeDir, sizeof installation->runtimeDir)) {
        ReportVanishedJavaHome(installation->home);
        Fatal(kExitNoRuntime, "Error: could not find Velmora Runtime Environment.");
    }
    if (ReadKnownVMs(&installation->vms, installation->runtimeDir, kArch) < 1)
        Fatal(kExitFailure, "Error: no known VMs. (check for corrupt jvm.cfg file)");
    const char *jvmtype = CheckJvmType(installation->vms, line);
    if (!GetJVMPath(installation->runtimeDir, jvmtype, installation->jvmpath, sizeof installation->jvmpath))
        Fatal(kExitNoVmLibrary, "Error: no `%s' JVM at `%s'.", jvmtype, installation->jvmpath);
    ArrangeLibraryPath(*installation, *line);
}
