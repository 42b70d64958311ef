// The runtime image as a Java home. A runtime directory that holds a module image, lib/modules (a link to the one
// of its VM's installation, beside links to the rest of that installation's class library), is the VM's home:
// the VM hears so through "-Djava.home=", the class library then reads its configuration and data through the
// image's links, and a program that starts ${java.home}/bin/java starts this launcher again. The VM itself still
// boots from the installation of its library's real path, so the image and the VM library must lead to the same
// installation; a runtime directory without a module image is left as it always was.
#pragma once

#include <stddef.h>

#include "launch_plan.h"

enum JavaHomeVerdict {
    kNoJavaHome,       // the runtime directory holds no module image: nothing changes
    kJavaHome,         // the image's module image is its VM's: java.home is the runtime directory
    kVmFromElsewhere,  // the VM library is not the image's own (-XXaltjvm): the VM keeps its own home
    kMixedInstallations,  // the image's own VM library and its module image are of two installations
};

// The verdict on a runtime directory. `runtimeDir`: the runtime directory; `vmLibrary`: the VM library as the
// launcher found it; `realModules`: the real path of <runtimeDir>/lib/modules, or null when there is no such
// entry; `realVmLibrary`: the real path of the VM library. The VM library's installation is its real path less
// lib/<flavour>/libjvm.so, and the module image belongs to it when it is that installation's lib/modules.
JavaHomeVerdict JudgeJavaHome(const char *runtimeDir, const char *vmLibrary, const char *realModules,
                              const char *realVmLibrary);

// Adds "-Djava.home=<runtimeDir>" (the VM library being `jvmpath`) when the verdict is kJavaHome, or when the
// image's module image is a hard link or a copy of its VM installation's; ends the run with status 1 and a message
// naming both installations on kMixedInstallations otherwise, since the VM would run with another installation's
// class library; a module image that links to nothing ends it with status 2 (see ReportVanishedJavaHome).
void AddJavaHomeOption(const char *runtimeDir, const char *jvmpath, LaunchPlan *plan);

// For the moment the runtime directory has not been found: when `home` is a runtime image whose module image
// links to nothing (its VM's installation is gone), ends the run with status 2 and a message saying how to build
// the image again. Returns otherwise, and the caller reports as it always did.
void ReportVanishedJavaHome(const char *home);
