/*
 * Builds the VM's creation arguments from the shared option list (numOptions entries of options)
 * and traces them when launcher debugging is on. It then calls the creation entry point it is
 * handed, and frees that list and zeroes its counts whatever the result.
 */
#include <stdio.h>

#include "launcher.h"
#include "option_list.h"
#include "strov.h"
#include "vm_binding.h"

static void TraceCreationArgs(const JavaVMInitArgs &args) {
    printf("JavaVM args:\n    ");
    printf("version 0x%08lx, ", static_cast<long>(args.version));
    printf("ignoreUnrecognized is %s, ", args.ignoreUnrecognized ? "JNI_TRUE" : "JNI_FALSE");
    printf("nOptions is %ld\n", static_cast<long>(args.nOptions));
    for (int i = 0; i < args.nOptions; i++) printf("    option[%2d] = '%s'\n", i, args.options[i].optionString);
}

bool InitializeJVM(JavaVM **pvm, JNIEnv **penv, const VmEntryPoints *entryPoints) {
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_2;
    args.nOptions = numOptions;
    args.options = options;
    // With JNI_FALSE, an option the VM does not recognize makes creation fail instead of being
    // skipped.
    args.ignoreUnrecognized = JNI_FALSE;

    if (_launcher_debug) TraceCreationArgs(args);

    jint result = entryPoints->createJavaVM(pvm, reinterpret_cast<void **>(penv), &args);
    // The VM has copied what it needs; no option is added after this point.
    STROV_MemFree(options);
    options = nullptr;
    numOptions = maxOptions = 0;
    return result == JNI_OK;
}
