// Binding of the VM library and creation of the VM through its invocation entry points.
#pragma once

#include "launch_plan.h"

struct VmEntryPoints {
    CreateJavaVM_t createJavaVM;
    GetDefaultJavaVMInitArgs_t getDefaultJavaVMInitArgs;
};

// Opens the VM library at `jvmpath` and finds its two entry points. On failure reports why and returns false.
bool LoadJavaVM(const char *jvmpath, VmEntryPoints *entryPoints);

// Creates the VM from the plan's options on the calling thread; releases the option array either way.
bool InitializeJVM(LaunchPlan *plan, JavaVM **pvm, JNIEnv **penv, const VmEntryPoints &entryPoints);
