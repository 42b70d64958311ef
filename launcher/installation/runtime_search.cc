/*
 * Finds and switches to an installed runtime that meets a manifest's version requirement. The
 * search path is the system directory, the user's $HOME/java then the system directory, or
 * JAVA_VERSION_PATH. LocateORVA splits it at ':' and asks ProcessDir for each directory in turn,
 * stopping at the first that gives a result. ProcessDir keeps the directory whose name is a known
 * prefix plus the highest acceptable version and whose bin/<launcher> can be run. ExecORVA then
 * executes that installation's launcher, unless the running executable already lies inside it.
 */
#include "runtime_search.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "executable_location.h"
#include "trace.h"
#include "file_read.h"
#include "report.h"
#include "strov.h"
#include "text.h"

static const char system_dir[] = "/usr/java";
static const char user_dir[] = "/java";

// Directory-name prefixes of installations, in the order they are tested.
static const char *const installationPrefixes[] = {"orva", "krad", "vemra", "quisk"};

// The length of the first prefix that `name` begins with, so the version starts after it; 0 means
// not an installation.
static size_t InstallationPrefixLength(const char *name) {
    for (const char *prefix : installationPrefixes)
        if (strncmp(name, prefix, strlen(prefix)) == 0) return strlen(prefix);
    return 0;
}

// A candidate holds the launcher when its bin/<launcher> is a regular file (a symbolic link counts by what it
// points to) that the user may execute: a directory of that name passes access(X_OK) but cannot be executed.
int CheckSanity(const char *dirname, const char *entry, const char *launcher) {
    // The path, its two '/', "bin/" and the terminating NUL must fit the path limit.
    if (strlen(dirname) + strlen(entry) + strlen(launcher) + 7 > kPathSize) return 0;
    char path[kPathSize];
    snprintf(path, sizeof path, "%s/%s/bin/%s", dirname, entry, launcher);
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return access(path, X_OK) == 0 ? 1 : 0;
}

char *ProcessDir(const ManifestSummary *manifest, const char *dirname, const char *launcher) {
    DIR *dir = opendir(dirname);
    if (dir == nullptr) return nullptr;
    char *best = nullptr;
    size_t bestPrefix = 0;
    while (const dirent *entry = readdir(dir)) {
        size_t prefix = InstallationPrefixLength(entry->d_name);
        if (prefix == 0) continue;
        const char *version = entry->d_name + prefix;
        if (STROV_AcceptableRelease(version, manifest->orvaVersion) == 0) continue;
        if (CheckSanity(dirname, entry->d_name, launcher) == 0) continue;
        // Versions are compared without their prefixes, so "krad1.9" beats "orva1.8"; on a tie the
        // entry read first stays, and readdir's order decides which that is.
        if (best != nullptr && STROV_ExactVersionId(version, best + bestPrefix) <= 0) continue;
        STROV_MemFree(best);
        best = STROV_StringDup(entry->d_name);
        bestPrefix = prefix;
    }
    closedir(dir);
    if (best == nullptr) return nullptr;

    // The result is dirname joined to the chosen entry's name, for example "/usr/java/orva1.8".
    char *path = FormattedText("%s/%s", dirname, best);
    STROV_MemFree(best);
    return path;
}

static char *SearchPath(const ManifestSummary *manifest) {
    // A restricted search looks only in the system directory, whatever the environment says.
    if (manifest->orvaRestrictSearch != 0) return STROV_StringDup(system_dir);
    const char *versionPath = getenv("JAVA_VERSION_PATH");
    if (versionPath != nullptr) return STROV_StringDup(versionPath);
    const char *home = getenv("HOME");
    if (home == nullptr) return STROV_StringDup(system_dir);
    // With HOME=/home/u the path is "/home/u/java:/usr/java".
    return FormattedText("%s%s:%s", home, user_dir, system_dir);
}

char *LocateORVA(const ManifestSummary *manifest, const char *launcher) {
    char *searchPath = SearchPath(manifest);
    char *found = nullptr;
    // The search path is cut in place at each ':'; an empty entry reaches opendir as an empty
    // name, and a later directory is searched only when an earlier one found nothing.
    for (char *entry = searchPath; found == nullptr;) {
        char *end = entry + strcspn(entry, ":");
        bool last = *end == '\0';
        *end = '\0';
        found = ProcessDir(manifest, entry, launcher);
        if (last) break;
        entry = end + 1;
    }
    STROV_MemFree(searchPath);
    return found;
}

bool BelongsToInstallation(const char *executable, const char *installation) {
    size_t length = strlen(installation);
    // Whole components only: "/opt/orva1" contains "/opt/orva1/bin/java" but not
    // "/opt/orva10/bin/java".
    return strncmp(executable, installation, length) == 0 && (executable[length] == '/' || executable[length] == '\0');
}

static void TraceReexec(const char *program, char **args) {
    printf("ReExec Command: %s (%s)\n", program, args[0]);
    printf("ReExec Args:");
    for (int i = 1; args[i] != nullptr; i++) printf(" %s", args[i]);
    printf("\n");
}

void ExecORVA(const char *installation, char **args, const char *launcher) {
    char canonical[kPathSize];
    if (realpath(installation, canonical) == nullptr) Fatal(kExitFailure, "Unable to resolve %s", installation);
    // Resolved from args[0] before args[0] is replaced below.
    const char *executable = SetExecname(args[0]);
    if (executable == nullptr) Fatal(kExitFailure, "Unable to resolve current executable");
    // Already running from the chosen installation: the caller continues in this process.
    if (BelongsToInstallation(executable, canonical)) return;
    // The installation's path, "/bin/", the launcher's name and the terminating NUL must fit the path limit.
    char program[kPathSize];
    if (snprintf(program, sizeof program, "%s/bin/%s", canonical, launcher) >= kPathSize)
        Fatal(kExitFailure, "Path length exceeds maximum length (PATH_MAX)");
    // The new run sees only the launcher's name as its argv[0].
    args[0] = const_cast<char *>(launcher);
    if (_launcher_debug) TraceReexec(program, args);
    fflush(stdout);
    fflush(stderr);
    execv(program, args);
    // execv returns only on failure, so reaching this line always ends the run.
    Warn("execv(): %s", strerror(errno));
    Fatal(kExitFailure, "Exec of %s failed", program);
}
