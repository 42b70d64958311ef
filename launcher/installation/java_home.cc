#include "java_home.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_read.h"
#include "text.h"
#include "trace.h"
#include "option_list.h"
#include "report.h"

// Where the installation ends in a VM library's real path: at the '/' before lib/<flavour>/libjvm.so, or null
// when the path has fewer components.
static const char *InstallationEnd(const char *vmLibrary) {
    const char *end = vmLibrary + strlen(vmLibrary);
    for (int levels = 0; levels < 3;) {
        if (end == vmLibrary) return nullptr;
        if (*--end == '/') levels++;
    }
    return end;
}

JavaHomeVerdict JudgeJavaHome(const char *runtimeDir, const char *vmLibrary, const char *realModules,
                              const char *realVmLibrary) {
    if (realModules == nullptr) return kNoJavaHome;
    const char *end = InstallationEnd(realVmLibrary);
    if (end != nullptr) {
        size_t length = static_cast<size_t>(end - realVmLibrary);
        if (strncmp(realModules, realVmLibrary, length) == 0 && strcmp(realModules + length, "/lib/modules") == 0)
            return kJavaHome;
    }
    size_t dirLength = strlen(runtimeDir);
    bool own = strncmp(vmLibrary, runtimeDir, dirLength) == 0 && StartsWith(vmLibrary + dirLength, "/lib/");
    return own ? kMixedInstallations : kVmFromElsewhere;
}

// The path of <dir>/lib/modules, or false when it does not fit.
static bool ModuleImagePath(const char *dir, char *path, size_t size) {
    int written = snprintf(path, size, "%s/lib/modules", dir);
    return written >= 0 && static_cast<size_t>(written) < size;
}

[[noreturn]] static void ReportGone(const char *home, const char *target) {
    Fatal(kExitNoRuntime,
          "Error: the VM installation of the runtime image %s is gone: its lib/modules links to %s, which does not "
          "exist. Lay the image out again around an installed VM (for the build's image: cmake <build directory> "
          "&& cmake --build <build directory> --target image).",
          home, target);
}

void AddJavaHomeOption(const Installation &installation, LaunchPlan *plan) {
    char modules[kPathSize];
    struct stat entry;
    // The one question a runtime directory of the old layout is asked.
    if (!ModuleImagePath(installation.runtimeDir, modules, sizeof modules) || lstat(modules, &entry) != 0) return;
    char realModules[PATH_MAX];
    if (realpath(modules, realModules) == nullptr) {
        int error = errno;
        if (error == ENOENT) ReportVanishedJavaHome(installation.runtimeDir);
        Fatal(kExitFailure, "Error: could not follow %s: %s", modules, strerror(error));
    }
    char realVmLibrary[PATH_MAX];
    if (realpath(installation.jvmpath, realVmLibrary) == nullptr) return;

    switch (JudgeJavaHome(installation.runtimeDir, installation.jvmpath, realModules, realVmLibrary)) {
        case kJavaHome:
            if (_launcher_debug) printf("Java home is %s, around %s\n", installation.runtimeDir, realVmLibrary);
            AddOption(plan, JoinedText("-Djava.home=", installation.runtimeDir));
            return;
        case kVmFromElsewhere:
            if (_launcher_debug) printf("Java home is the VM's own: %s is not this image's VM\n", realVmLibrary);
            return;
        case kMixedInstallations:
            Fatal(kExitFailure,
                  "Error: the runtime image %s mixes two VM installations: its VM library is %s, but its lib/modules "
                  "is %s. Lay the image out again around one VM.",
                  installation.runtimeDir, realVmLibrary, realModules);
        case kNoJavaHome:
            return;
    }
}

void ReportVanishedJavaHome(const char *home) {
    char modules[kPathSize];
    char target[kPathSize];
    if (!ModuleImagePath(home, modules, sizeof modules)) return;
    ssize_t length = readlink(modules, target, sizeof target - 1);
    struct stat entry;
    // Only a link that leads nowhere tells that the image's VM installation is gone.
    if (length < 0 || stat(modules, &entry) == 0) return;
    target[length] = '\0';
    ReportGone(home, target);
}
