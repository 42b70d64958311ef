/*
 * Loads the VM library and fills the caller's entry-point record with its two JNI start-up
 * functions. When a step fails, it writes the dynamic loader's reason to standard error and
 * returns false.
 */
#include <dlfcn.h>
#include <stdio.h>

#include "launcher.h"
#include "vm_binding.h"

static void ReportBindingFailure(const char *jvmpath) {
    // dlerror gives the latest loader error and clears it, so it is read once, right after the
    // failing call.
    const char *reason = dlerror();
    fprintf(stderr, "Error: failed %s, because %s\n", jvmpath, reason != nullptr ? reason : "no reason given");
}

bool LoadJavaVM(const char *jvmpath, VmEntryPoints *entryPoints) {
    if (_launcher_debug) printf("JVM path is %s\n", jvmpath);

    // The library stays loaded for the life of the process; its handle is not kept.
    void *library = dlopen(jvmpath, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        fprintf(stderr, "dl failure on line %d", 685);
        ReportBindingFailure(jvmpath);
        return false;
    }
    // On a false return, the record may already hold the functions found before the failure.
    entryPoints->createJavaVM = reinterpret_cast<CreateJavaVM_t>(dlsym(library, "JNI_CreateJavaVM"));
    if (entryPoints->createJavaVM == nullptr) {
        ReportBindingFailure(jvmpath);
        return false;
    }
    entryPoints->getDefaultJavaVMInitArgs =
        reinterpret_cast<GetDefaultJavaVMInitArgs_t>(dlsym(library, "JNI_GetDefaultJavaVMInitArgs"));
    if (entryPoints->getDefaultJavaVMInitArgs == nullptr) {
        ReportBindingFailure(jvmpath);
        return false;
    }
    return true;
}
