#include "vm_library.h"

#include <dlfcn.h>
#include <stdio.h>

#include "trace.h"
#include "report.h"
#include "strov.h"

// `opening`: the library itself could not be opened, which the message tells by a prefix of its own. That prefix,
// number and all, is the launcher's fixed text for this failure, which users and their scripts know: the number is
// part of the text and names no line of any file here.
static void ReportBindingFailure(const char *jvmpath, bool opening) {
    const char *reason = dlerror();
    Warn("%sError: failed %s, because %s", opening ? "dl failure on line 685" : "", jvmpath,
         reason != nullptr ? reason : "no reason given");
}

bool LoadJavaVM(const char *jvmpath, VmEntryPoints *entryPoints) {
    if (_launcher_debug) printf("JVM path is %s\n", jvmpath);

    // The library stays loaded for the life of the process; its handle is not kept.
    void *library = dlopen(jvmpath, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        ReportBindingFailure(jvmpath, true);
        return false;
    }
    entryPoints->createJavaVM = reinterpret_cast<CreateJavaVM_t>(dlsym(library, "JNI_CreateJavaVM"));
    if (entryPoints->createJavaVM == nullptr) {
        ReportBindingFailure(jvmpath, false);
        return false;
    }
    entryPoints->getDefaultJavaVMInitArgs =
        reinterpret_cast<GetDefaultJavaVMInitArgs_t>(dlsym(library, "JNI_GetDefaultJavaVMInitArgs"));
    if (entryPoints->getDefaultJavaVMInitArgs == nullptr) {
        ReportBindingFailure(jvmpath, false);
        return false;
    }
    return true;
}

static void TraceCreationArgs(const JavaVMInitArgs &args) {
    printf("JavaVM args:\n    ");
    printf("version 0x%08lx, ", static_cast<long>(args.version));
    printf("ignoreUnrecognized is %s, ", args.ignoreUnrecognized ? "JNI_TRUE" : "JNI_FALSE");
    printf("nOptions is %ld\n", static_cast<long>(args.nOptions));
    for (int i = 0; i < args.nOptions; i++) printf("    option[%2d] = '%s'\n", i, args.options[i].optionString);
}

bool InitializeJVM(LaunchPlan *plan, JavaVM **pvm, JNIEnv **penv, const VmEntryPoints &entryPoints) {
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_2;
    args.nOptions = plan->numOptions;
    args.options = plan->options;
    args.ignoreUnrecognized = JNI_FALSE;

    if (_launcher_debug) TraceCreationArgs(args);

    jint result = entryPoints.createJavaVM(pvm, reinterpret_cast<void **>(penv), &args);
    // The VM has copied what it needs; no option is added after this point.
    STROV_MemFree(plan->options);
    plan->options = nullptr;
    plan->numOptions = plan->maxOptions = 0;
    return result == JNI_OK;
}
