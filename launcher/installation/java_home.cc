#include "java_home.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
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

// The module image's header, as the VM's class library writes it (jimage, in the machine's byte order).
struct ModuleImageHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t flags;
    uint32_t resourceCount;
    uint32_t tableLength;
    uint32_t locationsSize;
    uint32_t stringsSize;
};
static const uint32_t kModuleImageMagic = 0xCAFEDADA;

// The size of the index of the module image `fd` of `size` bytes: its header and the tables that name every
// resource with its place and size. 0 when the file is not a module image.
static uint64_t ModuleImageIndexSize(int fd, uint64_t size, ModuleImageHeader *header) {
    if (pread(fd, header, sizeof *header, 0) != static_cast<ssize_t>(sizeof *header) ||
        header->magic != kModuleImageMagic)
        return 0;
    uint64_t index = sizeof *header + 8ULL * header->tableLength + header->locationsSize + header->stringsSize;
    return index <= size ? index : 0;
}

// Whether the bytes [0, length) of the two files are the same.
static bool SameBytes(int a, int b, uint64_t length) {
    char left[65536];
    char right[sizeof left];
    for (uint64_t at = 0; at < length;) {
        size_t chunk = length - at < sizeof left ? static_cast<size_t>(length - at) : sizeof left;
        if (pread(a, left, chunk, static_cast<off_t>(at)) != static_cast<ssize_t>(chunk) ||
            pread(b, right, chunk, static_cast<off_t>(at)) != static_cast<ssize_t>(chunk) ||
            memcmp(left, right, chunk) != 0)
            return false;
        at += chunk;
    }
    return true;
}

// Whether the module image at `image` is the VM installation's at `own`, as a hard link or a copy: the same file,
// or a module image of the same size with the same index. Two releases of a class library differ in the place or
// size of some resource, which the index records; its 1.5 MB are read instead of the whole 130 MB or more.
static bool SameModuleImage(const char *image, const char *own) {
    int a = open(image, O_RDONLY | O_CLOEXEC);
    int b = a >= 0 ? open(own, O_RDONLY | O_CLOEXEC) : -1;
    struct stat sa, sb;
    bool same = b >= 0 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0;
    if (same && (sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino)) {
        ModuleImageHeader ha, hb;
        uint64_t size = static_cast<uint64_t>(sa.st_size);
        uint64_t index = ModuleImageIndexSize(a, size, &ha);
        same = S_ISREG(sa.st_mode) && sa.st_size == sb.st_size && index > 0 &&
               ModuleImageIndexSize(b, size, &hb) == index && SameBytes(a, b, index);
    }
    if (a >= 0) close(a);
    if (b >= 0) close(b);
    return same;
}

// The module image of the VM installation whose library's real path is `realVmLibrary`, or false.
static bool OwnModuleImage(const char *realVmLibrary, char *path, size_t size) {
    const char *end = InstallationEnd(realVmLibrary);
    if (end == nullptr) return false;
    int written = snprintf(path, size, "%.*s/lib/modules", static_cast<int>(end - realVmLibrary), realVmLibrary);
    return written >= 0 && static_cast<size_t>(written) < size;
}

[[noreturn]] static void ReportGone(const char *home, const char *target) {
    Fatal(kExitNoRuntime,
          "Error: the VM installation of the runtime image %s is gone: its lib/modules links to %s, which does not "
          "exist. Lay the image out again around an installed VM (for the build's image: cmake <build directory> "
          "&& cmake --build <build directory> --target image).",
          home, target);
}

void AddJavaHomeOption(const char *runtimeDir, const char *jvmpath, LaunchPlan *plan) {
    char modules[kPathSize];
    struct stat entry;
    // The one question a runtime directory of the old layout is asked.
    if (!ModuleImagePath(runtimeDir, modules, sizeof modules) || lstat(modules, &entry) != 0) return;
    char realModules[PATH_MAX];
    if (realpath(modules, realModules) == nullptr) {
        int error = errno;
        if (error == ENOENT) ReportVanishedJavaHome(runtimeDir);
        Fatal(kExitFailure, "Error: could not follow %s: %s", modules, strerror(error));
    }
    char realVmLibrary[PATH_MAX];
    if (realpath(jvmpath, realVmLibrary) == nullptr) return;

    JavaHomeVerdict verdict = JudgeJavaHome(runtimeDir, jvmpath, realModules, realVmLibrary);
    char ownModules[PATH_MAX];
    if (verdict == kMixedInstallations && OwnModuleImage(realVmLibrary, ownModules, sizeof ownModules) &&
        SameModuleImage(realModules, ownModules))
        verdict = kJavaHome;
    switch (verdict) {
        case kJavaHome:
            if (_launcher_debug) printf("Java home is %s, around %s\n", runtimeDir, realVmLibrary);
            AddOption(plan, JoinedText("-Djava.home=", runtimeDir));
            return;
        case kVmFromElsewhere:
            if (_launcher_debug) printf("Java home is the VM's own: %s is not this image's VM\n", realVmLibrary);
            return;
        case kMixedInstallations:
            Fatal(kExitFailure,
                  "Error: the runtime image %s mixes two VM installations: its VM library is %s, but its lib/modules "
                  "is %s. Lay the image out again around one VM.",
                  runtimeDir, realVmLibrary, realModules);
        case kNoJavaHome:
            return;
    }
}

void ReportVanishedJavaHome(const char *home) {
    char modules[kPathSize];
    char target[kPathSize];
    if (!ModuleImagePath(home, modules, sizeof modules)) return;
    struct stat entry;
    // Only a link that leads nowhere tells that the image's VM installation is gone.
    if (ReadLinkAt(AT_FDCWD, modules, target, sizeof target) < 0 || stat(modules, &entry) == 0) return;
    ReportGone(home, target);
}
