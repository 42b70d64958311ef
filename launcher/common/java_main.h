// What runs on the VM's thread: VM creation, the version, the main class and its main method.
#pragma once

#include "vm_binding.h"

// The record main fills and hands to JavaMain; JavaMain only reads it.
struct MainThreadArgs {
    int argc;               // number of application arguments
    char **argv;            // the application arguments
    char *jarFile;          // the JAR file named after "-jar", or null
    char *className;        // the main class named on the command line, or null
    VmEntryPoints entryPoints;
};

// Creates the VM, runs the application and destroys the VM. Returns the exit status, 0 or 1; ends the
// process with status 1 when the VM cannot be created. Exported from the executable.
extern "C" int JavaMain(void *args);
