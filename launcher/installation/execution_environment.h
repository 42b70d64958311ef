// The execution environment: the installation, data model, runtime directory, VM flavour and library, and the
// library search path, applied by executing the launcher once more when it had to change.
#pragma once

#include "jvm_cfg.h"
#include "file_read.h"
#include "launcher_definition.h"

// Where this run's launcher, runtime and VM are. CreateExecutionEnvironment fills every field; the buffers
// have no initializer of their own, so that a run does not copy 12 KiB of zeros into them first.
struct Installation {
    const char *execname;    // the executable's absolute path, or null when it cannot be found
    char home[kPathSize];    // the application home; empty when unknown
    char jrepath[kPathSize]; // the runtime directory: the home, or its "orva" subdirectory
    char jvmpath[kPathSize]; // the VM library of the chosen flavour
    KnownVMTable vms;        // the installation's jvm.cfg
};

// Fills the installation; removes VM-selecting options from *argc/*argv (the command line with its argument
// files read): a tool wrapper's wherever they stand, the general launcher's before the main class only. May
// replace the process with a new run of the launcher, or end it with an error. `typedArgv` is the command line
// as main received it, from which a re-execution's arguments are built.
void CreateExecutionEnvironment(const LauncherDefinition &definition, int *argc, char ***argv, char **typedArgv,
                                Installation *installation);

// The architecture directory name: "amd64".
const char *GetArch(void);
