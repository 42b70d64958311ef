// The release of a VM installation, from its release file: which features of the VM the launcher may use.
#pragma once

#include <stddef.h>

// Reads a VM installation's release file (lines KEY="value"): the release text that names the VM
// ("JAVA_RUNTIME_VERSION", else "JAVA_VERSION") into `name`, and the feature release number of "JAVA_VERSION"
// ("1.8.0_x" counts as 8). Returns false when "JAVA_VERSION" is missing or has no number, or the name does not
// fit.
bool ParseVmRelease(const char *text, size_t length, char *name, size_t nameSize, int *feature);

struct VmRelease {
    char name[128];  // e.g. "25.0.3+9-LTS"
    int feature;     // e.g. 25
};

enum VmReleaseStatus {
    kReleaseRead,
    kReleasePathTooLong,  // the release file's path does not fit
    kReleaseNoFile,       // no regular release file there
    kReleaseNoNumber,     // the file names no release
};

// Reads the release of the VM whose library's real path is `vmLibrary`, from the release file of its
// installation, three levels above lib/server/libjvm.so. `releasePath` receives the file's path.
VmReleaseStatus ReadVmRelease(const char *vmLibrary, VmRelease *release, char *releasePath, size_t size);

// The feature release of the VM whose library is at `jvmpath` (a path that may lead through links), read from
// its installation's release file; 0 when it cannot be told. The reader ReleaseGate asks, with the path as `vm`.
int ReadFeatureRelease(void *jvmpath);
