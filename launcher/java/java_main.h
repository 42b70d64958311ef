// What runs on the VM's thread: VM creation, the version, the main class and its main method.
#pragma once

#include "execution_environment.h"
#include "launch_plan.h"
#include "option_words.h"
#include "vm_library.h"

// The record main fills and hands to JavaMain: the plan to carry out, where the installation is, and the VM
// library's entry points. main writes it before the VM's thread exists and does not touch it afterwards.
struct MainThreadArgs {
    LaunchPlan *plan;
    Installation *installation;
    VmEntryPoints entryPoints;
    ReleaseGate *known;  // whether today's words count, for the usage text
};

// Creates the VM, runs the application and destroys the VM. Returns the exit status, 0 or 1; ends the
// process with status 1 when the VM cannot be created. Exported from the executable.
extern "C" int JavaMain(void *args);
