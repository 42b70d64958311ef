// The execution environment: the installation, data model, runtime directory, VM flavour and library, and the
// library search path, applied by executing the launcher once more when it had to change.
#pragma once

#include "command_line.h"
#include "file_read.h"
#include "jvm_cfg.h"
#include "launcher_definition.h"

// The architecture directory name below lib/.
constexpr const char *kArch = "amd64";

// Where this run's launcher, runtime and VM are. CreateExecutionEnvironment fills every field; the buffers
// have no initializer of their own, so that a run does not copy 12 KiB of zeros into them first.
struct Installation {
    const char *execname;       // the executable's absolute path, or null when it cannot be found
    const char *name;           // the launcher's name: execname's file name, or the tool a tool-launcher runs
    char home[kPathSize];       // the application home; empty when unknown
    char runtimeDir[kPathSize]; // the runtime directory: the home, or its "orva" subdirectory
    char jvmpath[kPathSize];    // the VM library of the chosen flavour
    KnownVMTable vms;           // the installation's jvm.cfg
};

// Fills the installation, the data model and flavour read from the record (their words marked as acted on). May
// replace the process with a new run of the launcher, whose arguments are made from the record, or end it with
// an error.
void CreateExecutionEnvironment(CommandLine *line, Installation *installation);
