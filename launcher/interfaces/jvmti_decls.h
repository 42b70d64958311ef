// Our own declarations of the parts of the VM's tool interface (JVMTI) that the launcher calls, for Linux x86-64:
// the environment's function table is read by each function's index, which the interface defines (the first
// entry, index 1, is reserved); the launcher names only the functions it calls.
#pragma once

#include <stdint.h>

#include "jni_decls.h"

extern "C" {

struct JvmtiInterface;
typedef const JvmtiInterface *jvmtiEnv;
struct JvmtiInterface {
    void *const functions[160];
};

typedef int jvmtiError;  // 0: no error
typedef jobject jthread;

enum : jint {
    JVMTI_VERSION_9 = 0x30090000,  // the first interface with modules
};

enum : jvmtiError {
    JVMTI_ERROR_NONE = 0,
    JVMTI_ERROR_INVALID_CLASS = 21,
    JVMTI_ERROR_INVALID_MODULE = 26,
    JVMTI_ERROR_INVALID_CLASS_FORMAT = 60,
    JVMTI_ERROR_CIRCULAR_CLASS_DEFINITION = 61,
    JVMTI_ERROR_FAILS_VERIFICATION = 62,
    JVMTI_ERROR_UNSUPPORTED_VERSION = 68,
    JVMTI_ERROR_NAMES_DONT_MATCH = 69,
    JVMTI_ERROR_UNMODIFIABLE_CLASS = 79,
    JVMTI_ERROR_UNMODIFIABLE_MODULE = 80,
    JVMTI_ERROR_MUST_POSSESS_CAPABILITY = 99,
    JVMTI_ERROR_ILLEGAL_ARGUMENT = 103,
    JVMTI_ERROR_WRONG_PHASE = 112,
};

// The indexes of the functions the launcher calls.
enum JvmtiFunction : int {
    kJvmtiSetEventNotificationMode = 2,
    kJvmtiGetNamedModule = 40,
    kJvmtiIsModifiableClass = 45,
    kJvmtiAllocate = 46,
    kJvmtiDeallocate = 47,
    kJvmtiSetNativeMethodPrefixes = 74,
    kJvmtiGetLoadedClasses = 78,
    kJvmtiGetClassLoaderClasses = 79,
    kJvmtiRedefineClasses = 87,
    kJvmtiGetVersionNumber = 88,
    kJvmtiGetCapabilities = 89,
    kJvmtiAddModuleReads = 94,
    kJvmtiAddModuleExports = 95,
    kJvmtiAddModuleOpens = 96,
    kJvmtiAddModuleUses = 97,
    kJvmtiAddModuleProvides = 98,
    kJvmtiIsModifiableModule = 99,
    kJvmtiSetEventCallbacks = 122,
    kJvmtiGetErrorName = 128,
    kJvmtiGetPhase = 133,
    kJvmtiGetPotentialCapabilities = 140,
    kJvmtiAddCapabilities = 142,
    kJvmtiAddToBootstrapClassLoaderSearch = 149,
    kJvmtiAddToSystemClassLoaderSearch = 151,
    kJvmtiRetransformClasses = 152,
    kJvmtiGetObjectSize = 154,
};

// The capabilities record: 128 bits, one for each capability in the interface's order, from the lowest bit of
// the first word on.
struct JvmtiCapabilities {
    uint32_t bits[4];
};

enum JvmtiCapability : int {
    kCanRedefineClasses = 9,
    kCanRedefineAnyClass = 21,
    kCanSetNativeMethodPrefix = 36,
    kCanRetransformClasses = 37,
    kCanRetransformAnyClass = 38,
};

inline bool HasCapability(const JvmtiCapabilities &caps, JvmtiCapability which) {
    return (caps.bits[which / 32] >> (which % 32) & 1u) != 0;
}

inline void SetCapability(JvmtiCapabilities *caps, JvmtiCapability which) {
    caps->bits[which / 32] |= 1u << (which % 32);
}

// The events the launcher asks for: the hook called with each class file before the VM defines it.
enum : jint { JVMTI_ENABLE = 1, JVMTI_DISABLE = 0, JVMTI_EVENT_CLASS_FILE_LOAD_HOOK = 54 };
enum : jint { JVMTI_PHASE_LIVE = 4 };

typedef void (*JvmtiClassFileLoadHook)(jvmtiEnv *, JNIEnv *, jclass classBeingRedefined, jobject loader,
                                       const char *name, jobject protectionDomain, jint length,
                                       const unsigned char *data, jint *newLength, unsigned char **newData);

// The first entries of the callbacks record, up to the class-file hook; the VM takes a shorter record by its size.
struct JvmtiEventCallbacks {
    void *vmInit;
    void *vmDeath;
    void *threadStart;
    void *threadEnd;
    JvmtiClassFileLoadHook classFileLoadHook;
};

struct JvmtiClassDefinition {
    jclass klass;
    jint classByteCount;
    const unsigned char *classBytes;
};

}  // extern "C"

// The function at `index` of the environment's table, as the type `F`.
template <typename F>
inline F JvmtiCall(jvmtiEnv *env, JvmtiFunction index) {
    return reinterpret_cast<F>((*env)->functions[index - 1]);
}
