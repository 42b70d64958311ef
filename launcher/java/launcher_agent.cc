#include "launcher_agent.h"

#include "jvmti_decls.h"
#include "report.h"
#include "shipped_classes.h"
#include "strov.h"

namespace {

// The codes of zarn.misc.LauncherAgent.run.
enum AgentRun { kAgentRan = 0, kAgentNoClass = 1, kAgentNoAgentmain = 2 };

// The tool environment and the helper class, for the native methods and the class-file hook, which the VM calls
// with nothing of the launcher's: set once before the agent runs, kept until the process ends.
jvmtiEnv *gJvmti = nullptr;
jclass gHelper = nullptr;
jmethodID gTransform = nullptr;
// Set while this thread runs the transformers: the classes that loading them and their work bring in are not
// shown to them, which would otherwise call the hook again within itself, without end for a class the
// transformers' own code needs.
thread_local bool tInHook = false;

typedef jvmtiError (*AllocateFn)(jvmtiEnv *, jlong, unsigned char **);
typedef jvmtiError (*DeallocateFn)(jvmtiEnv *, unsigned char *);
typedef jvmtiError (*ClassListFn)(jvmtiEnv *, jint *, jclass **);
typedef jvmtiError (*LoaderClassListFn)(jvmtiEnv *, jobject, jint *, jclass **);
typedef jvmtiError (*CapabilitiesFn)(jvmtiEnv *, JvmtiCapabilities *);
typedef jvmtiError (*AddCapabilitiesFn)(jvmtiEnv *, const JvmtiCapabilities *);
typedef jvmtiError (*SetCallbacksFn)(jvmtiEnv *, const JvmtiEventCallbacks *, jint);
typedef jvmtiError (*NotificationFn)(jvmtiEnv *, jint, jint, jthread, ...);
typedef jvmtiError (*ModifiableFn)(jvmtiEnv *, jobject, jboolean *);
typedef jvmtiError (*ObjectSizeFn)(jvmtiEnv *, jobject, jlong *);
typedef jvmtiError (*RedefineFn)(jvmtiEnv *, jint, const JvmtiClassDefinition *);
typedef jvmtiError (*RetransformFn)(jvmtiEnv *, jint, const jclass *);
typedef jvmtiError (*SearchFn)(jvmtiEnv *, const char *);
typedef jvmtiError (*PrefixesFn)(jvmtiEnv *, jint, char **);
typedef jvmtiError (*ModulePairFn)(jvmtiEnv *, jobject, jobject);
typedef jvmtiError (*ModulePackageFn)(jvmtiEnv *, jobject, const char *, jobject);
typedef jvmtiError (*ModuleProvidesFn)(jvmtiEnv *, jobject, jclass, jclass);
typedef jvmtiError (*ErrorNameFn)(jvmtiEnv *, jvmtiError, char **);

template <typename F>
F Jvmti(JvmtiFunction index) {
    return JvmtiCall<F>(gJvmti, index);
}

void Deallocate(void *block) { Jvmti<DeallocateFn>(kJvmtiDeallocate)(gJvmti, static_cast<unsigned char *>(block)); }

// The tool interface's class list as a Class[]; null with an exception pending, or when the list failed.
jobjectArray ClassArray(JNIEnv *env, jvmtiError error, jint count, jclass *classes) {
    if (error != JVMTI_ERROR_NONE) return nullptr;
    jclass classClass = (*env)->FindClass(env, "java/lang/Class");
    jobjectArray array = classClass != nullptr ? (*env)->NewObjectArray(env, count, classClass, nullptr) : nullptr;
    for (jint i = 0; i < count; i++) {
        if (array != nullptr) (*env)->SetObjectArrayElement(env, array, i, classes[i]);
        (*env)->DeleteLocalRef(env, classes[i]);
    }
    Deallocate(classes);
    return array;
}

// The helper's native methods: one call of the tool interface each; a result of type int is the interface's
// error code, which the helper turns into its exception.

jint SetHook(JNIEnv *, jclass, jboolean on) {
    return Jvmti<NotificationFn>(kJvmtiSetEventNotificationMode)(
        gJvmti, on ? JVMTI_ENABLE : JVMTI_DISABLE, JVMTI_EVENT_CLASS_FILE_LOAD_HOOK, nullptr);
}

jobjectArray LoadedClasses(JNIEnv *env, jclass) {
    jint count = 0;
    jclass *classes = nullptr;
    jvmtiError error = Jvmti<ClassListFn>(kJvmtiGetLoadedClasses)(gJvmti, &count, &classes);
    return ClassArray(env, error, count, classes);
}

jobjectArray InitiatedClasses(JNIEnv *env, jclass, jobject loader) {
    jint count = 0;
    jclass *classes = nullptr;
    jvmtiError error = Jvmti<LoaderClassListFn>(kJvmtiGetClassLoaderClasses)(gJvmti, loader, &count, &classes);
    return ClassArray(env, error, count, classes);
}

jlong ObjectSize(JNIEnv *, jclass, jobject object) {
    jlong size = -1;
    Jvmti<ObjectSizeFn>(kJvmtiGetObjectSize)(gJvmti, object, &size);
    return size;
}

jboolean ModifiableClass(JNIEnv *, jclass, jclass type) {
    jboolean answer = JNI_FALSE;
    bool asked = Jvmti<ModifiableFn>(kJvmtiIsModifiableClass)(gJvmti, type, &answer) == JVMTI_ERROR_NONE;
    return asked && answer != JNI_FALSE ? JNI_TRUE : JNI_FALSE;
}

jboolean ModifiableModule(JNIEnv *, jclass, jobject module) {
    jboolean answer = JNI_FALSE;
    bool asked = Jvmti<ModifiableFn>(kJvmtiIsModifiableModule)(gJvmti, module, &answer) == JVMTI_ERROR_NONE;
    return asked && answer != JNI_FALSE ? JNI_TRUE : JNI_FALSE;
}

jint Redefine(JNIEnv *env, jclass, jobjectArray classes, jobjectArray files) {
    jsize count = (*env)->GetArrayLength(env, classes);
    auto *definitions = static_cast<JvmtiClassDefinition *>(STROV_MemAlloc(count * sizeof(JvmtiClassDefinition)));
    jsize filled = 0;
    for (; filled < count; filled++) {
        auto file = static_cast<jbyteArray>((*env)->GetObjectArrayElement(env, files, filled));
        jsize length = file != nullptr ? (*env)->GetArrayLength(env, file) : 0;
        auto *bytes = static_cast<jbyte *>(STROV_MemAlloc(static_cast<size_t>(length)));
        if (file != nullptr) (*env)->GetByteArrayRegion(env, file, 0, length, bytes);
        definitions[filled] = {static_cast<jclass>((*env)->GetObjectArrayElement(env, classes, filled)), length,
                               reinterpret_cast<unsigned char *>(bytes)};
    }
    jvmtiError error = Jvmti<RedefineFn>(kJvmtiRedefineClasses)(gJvmti, count, definitions);
    for (jsize i = 0; i < filled; i++) STROV_MemFree(const_cast<unsigned char *>(definitions[i].classBytes));
    STROV_MemFree(definitions);
    return error;
}

jint Retransform(JNIEnv *env, jclass, jobjectArray classes) {
    jsize count = (*env)->GetArrayLength(env, classes);
    auto *list = static_cast<jclass *>(STROV_MemAlloc(count * sizeof(jclass)));
    for (jsize i = 0; i < count; i++) list[i] = static_cast<jclass>((*env)->GetObjectArrayElement(env, classes, i));
    jvmtiError error = Jvmti<RetransformFn>(kJvmtiRetransformClasses)(gJvmti, count, list);
    STROV_MemFree(list);
    return error;
}

// A search-path call with the path in the VM's own string form.
jint WithText(JNIEnv *env, jstring text, SearchFn call) {
    const char *chars = (*env)->GetStringUTFChars(env, text, nullptr);
    if (chars == nullptr) return JVMTI_ERROR_ILLEGAL_ARGUMENT;
    jvmtiError error = call(gJvmti, chars);
    (*env)->ReleaseStringUTFChars(env, text, chars);
    return error;
}

jint AppendToBoot(JNIEnv *env, jclass, jstring path) {
    return WithText(env, path, Jvmti<SearchFn>(kJvmtiAddToBootstrapClassLoaderSearch));
}

jint AppendToSystem(JNIEnv *env, jclass, jstring path) {
    return WithText(env, path, Jvmti<SearchFn>(kJvmtiAddToSystemClassLoaderSearch));
}

jint NativePrefixes(JNIEnv *env, jclass, jobjectArray prefixes) {
    jsize count = (*env)->GetArrayLength(env, prefixes);
    auto *texts = static_cast<char **>(STROV_MemAlloc((count + 1) * sizeof(char *)));
    jsize filled = 0;
    for (; filled < count; filled++) {
        auto prefix = static_cast<jstring>((*env)->GetObjectArrayElement(env, prefixes, filled));
        const char *chars = prefix != nullptr ? (*env)->GetStringUTFChars(env, prefix, nullptr) : nullptr;
        if (chars == nullptr) break;
        texts[filled] = STROV_StringDup(chars);
        (*env)->ReleaseStringUTFChars(env, prefix, chars);
    }
    jvmtiError error = filled == count ? Jvmti<PrefixesFn>(kJvmtiSetNativeMethodPrefixes)(gJvmti, count, texts)
                                       : JVMTI_ERROR_ILLEGAL_ARGUMENT;
    for (jsize i = 0; i < filled; i++) STROV_MemFree(texts[i]);
    STROV_MemFree(texts);
    return error;
}

jint AddReads(JNIEnv *, jclass, jobject module, jobject other) {
    return Jvmti<ModulePairFn>(kJvmtiAddModuleReads)(gJvmti, module, other);
}

jint ModulePackage(JNIEnv *env, jobject module, jstring package, jobject other, ModulePackageFn call) {
    const char *chars = (*env)->GetStringUTFChars(env, package, nullptr);
    if (chars == nullptr) return JVMTI_ERROR_ILLEGAL_ARGUMENT;
    jvmtiError error = call(gJvmti, module, chars, other);
    (*env)->ReleaseStringUTFChars(env, package, chars);
    return error;
}

jint AddExports(JNIEnv *env, jclass, jobject module, jstring package, jobject other) {
    return ModulePackage(env, module, package, other, Jvmti<ModulePackageFn>(kJvmtiAddModuleExports));
}

jint AddOpens(JNIEnv *env, jclass, jobject module, jstring package, jobject other) {
    return ModulePackage(env, module, package, other, Jvmti<ModulePackageFn>(kJvmtiAddModuleOpens));
}

jint AddUses(JNIEnv *, jclass, jobject module, jclass service) {
    return Jvmti<ModulePairFn>(kJvmtiAddModuleUses)(gJvmti, module, service);
}

jint AddProvides(JNIEnv *, jclass, jobject module, jclass service, jclass provider) {
    return Jvmti<ModuleProvidesFn>(kJvmtiAddModuleProvides)(gJvmti, module, service, provider);
}

jstring ErrorName(JNIEnv *env, jclass, jint error) {
    char *name = nullptr;
    if (Jvmti<ErrorNameFn>(kJvmtiGetErrorName)(gJvmti, error, &name) != JVMTI_ERROR_NONE || name == nullptr)
        return (*env)->NewStringUTF(env, "JVMTI_ERROR_UNKNOWN");
    jstring text = (*env)->NewStringUTF(env, name);
    Deallocate(name);
    return text;
}

const JNINativeMethod kNatives[] = {
    {"setHook", "(Z)I", reinterpret_cast<void *>(SetHook)},
    {"loadedClasses", "()[Ljava/lang/Class;", reinterpret_cast<void *>(LoadedClasses)},
    {"initiatedClasses", "(Ljava/lang/ClassLoader;)[Ljava/lang/Class;", reinterpret_cast<void *>(InitiatedClasses)},
    {"objectSize", "(Ljava/lang/Object;)J", reinterpret_cast<void *>(ObjectSize)},
    {"modifiableClass", "(Ljava/lang/Class;)Z", reinterpret_cast<void *>(ModifiableClass)},
    {"redefine", "([Ljava/lang/Class;[[B)I", reinterpret_cast<void *>(Redefine)},
    {"retransform", "([Ljava/lang/Class;)I", reinterpret_cast<void *>(Retransform)},
    {"appendToBoot", "(Ljava/lang/String;)I", reinterpret_cast<void *>(AppendToBoot)},
    {"appendToSystem", "(Ljava/lang/String;)I", reinterpret_cast<void *>(AppendToSystem)},
    {"nativePrefixes", "([Ljava/lang/String;)I", reinterpret_cast<void *>(NativePrefixes)},
    {"modifiableModule", "(Ljava/lang/Module;)Z", reinterpret_cast<void *>(ModifiableModule)},
    {"addReads", "(Ljava/lang/Module;Ljava/lang/Module;)I", reinterpret_cast<void *>(AddReads)},
    {"addExports", "(Ljava/lang/Module;Ljava/lang/String;Ljava/lang/Module;)I", reinterpret_cast<void *>(AddExports)},
    {"addOpens", "(Ljava/lang/Module;Ljava/lang/String;Ljava/lang/Module;)I", reinterpret_cast<void *>(AddOpens)},
    {"addUses", "(Ljava/lang/Module;Ljava/lang/Class;)I", reinterpret_cast<void *>(AddUses)},
    {"addProvides", "(Ljava/lang/Module;Ljava/lang/Class;Ljava/lang/Class;)I", reinterpret_cast<void *>(AddProvides)},
    {"errorName", "(I)Ljava/lang/String;", reinterpret_cast<void *>(ErrorName)},
};

// The VM's class-file hook: the class file through the helper's transformers. A transformer's exception is the
// helper's to catch; anything left pending here keeps the class as it is.
void ClassFileLoadHook(jvmtiEnv *, JNIEnv *env, jclass redefined, jobject loader, const char *name,
                       jobject domain, jint length, const unsigned char *data, jint *newLength,
                       unsigned char **newData) {
    if (tInHook || env == nullptr) return;
    if ((*env)->PushLocalFrame(env, 8) != JNI_OK) {
        (*env)->ExceptionClear(env);
        return;
    }
    tInHook = true;
    jstring className = name != nullptr ? (*env)->NewStringUTF(env, name) : nullptr;
    jbyteArray bytes = (*env)->NewByteArray(env, length);
    if (bytes != nullptr)
        (*env)->SetByteArrayRegion(env, bytes, 0, length, reinterpret_cast<const jbyte *>(data));
    auto result = bytes != nullptr && !(*env)->ExceptionCheck(env)
                      ? static_cast<jbyteArray>((*env)->CallStaticObjectMethod(
                            env, gHelper, gTransform, loader, className, redefined, domain, bytes))
                      : nullptr;
    unsigned char *copy = nullptr;
    jsize resultLength = result != nullptr && !(*env)->ExceptionCheck(env) ? (*env)->GetArrayLength(env, result) : 0;
    if (resultLength > 0 && Jvmti<AllocateFn>(kJvmtiAllocate)(gJvmti, resultLength, &copy) == JVMTI_ERROR_NONE) {
        (*env)->GetByteArrayRegion(env, result, 0, resultLength, reinterpret_cast<jbyte *>(copy));
        *newLength = resultLength;
        *newData = copy;
    }
    (*env)->ExceptionClear(env);
    (*env)->PopLocalFrame(env, nullptr);
    tInHook = false;
}

// What the environment can do of what an agent may ask: redefinition, retransformation, native method prefixes.
JvmtiCapabilities AddAgentCapabilities() {
    JvmtiCapabilities potential = {};
    JvmtiCapabilities wanted = {};
    JvmtiCapabilities held = {};
    if (Jvmti<CapabilitiesFn>(kJvmtiGetPotentialCapabilities)(gJvmti, &potential) != JVMTI_ERROR_NONE) return held;
    static const JvmtiCapability kAsked[] = {kCanRedefineClasses, kCanRedefineAnyClass, kCanRetransformClasses,
                                             kCanRetransformAnyClass, kCanSetNativeMethodPrefix};
    for (JvmtiCapability capability : kAsked)
        if (HasCapability(potential, capability)) SetCapability(&wanted, capability);
    Jvmti<AddCapabilitiesFn>(kJvmtiAddCapabilities)(gJvmti, &wanted);
    Jvmti<CapabilitiesFn>(kJvmtiGetCapabilities)(gJvmti, &held);
    return held;
}

// Prepares the tool environment and the helper class; false with the reason reported.
bool PrepareAgent(JavaVM *vm, JNIEnv *env, const char *home, const char *jar, const char *agentClass,
                  JvmtiCapabilities *held) {
    void *tools = nullptr;
    if ((*vm)->GetEnv(vm, &tools, JVMTI_VERSION_9) != JNI_OK || tools == nullptr) {
        Warn("Error: %s names %s in its Launcher-Agent-Class attribute, and this VM has no tool interface to run "
             "an agent with", jar, agentClass);
        return false;
    }
    if ((*env)->FindClass(env, "java/lang/instrument/Instrumentation") == nullptr) {
        (*env)->ExceptionClear(env);
        Warn("Error: %s names %s in its Launcher-Agent-Class attribute, and this run has no java.instrument module "
             "to run an agent with", jar, agentClass);
        return false;
    }
    gJvmti = static_cast<jvmtiEnv *>(tools);
    *held = AddAgentCapabilities();
    jclass helper = FindInstallationClass(env, home, LAUNCHER_AGENT_CLASS_NAME);
    gHelper = helper != nullptr ? static_cast<jclass>((*env)->NewGlobalRef(env, helper)) : nullptr;
    gTransform = gHelper != nullptr ? (*env)->GetStaticMethodID(env, gHelper, "transform",
                                                                "(Ljava/lang/ClassLoader;Ljava/lang/String;"
                                                                "Ljava/lang/Class;Ljava/security/ProtectionDomain;"
                                                                "[B)[B")
                                    : nullptr;
    jint natives = static_cast<jint>(sizeof kNatives / sizeof kNatives[0]);
    if (gTransform == nullptr || (*env)->RegisterNatives(env, gHelper, kNatives, natives) != JNI_OK) {
        if ((*env)->ExceptionCheck(env)) ReportExceptionDescription(env);
        else Warn("Error: the installation has no class %s to run a launcher agent with", LAUNCHER_AGENT_CLASS_NAME);
        return false;
    }
    JvmtiEventCallbacks callbacks = {};
    callbacks.classFileLoadHook = ClassFileLoadHook;
    Jvmti<SetCallbacksFn>(kJvmtiSetEventCallbacks)(gJvmti, &callbacks, static_cast<jint>(sizeof callbacks));
    return true;
}

}  // namespace

bool RunLauncherAgent(JavaVM *vm, JNIEnv *env, const char *home, PlatformEncoding *encoding, const char *jar,
                      const char *agentClass) {
    JvmtiCapabilities held = {};
    if (!PrepareAgent(vm, env, home, jar, agentClass, &held)) return false;
    jmethodID run = (*env)->GetStaticMethodID(env, gHelper, "run", "(Ljava/lang/String;ZZZ)I");
    jstring name = run != nullptr ? NewPlatformString(env, encoding, agentClass) : nullptr;
    if (name == nullptr) {
        ReportExceptionDescription(env);
        return false;
    }
    jint status = (*env)->CallStaticIntMethod(env, gHelper, run, name, HasCapability(held, kCanRedefineClasses),
                                              HasCapability(held, kCanRetransformClasses),
                                              HasCapability(held, kCanSetNativeMethodPrefix));
    if ((*env)->ExceptionCheck(env)) {
        ReportExceptionDescription(env);
        return false;
    }
    if (status == kAgentNoClass) Warn("Error: the launcher agent class %s of %s was not found", agentClass, jar);
    if (status == kAgentNoAgentmain)
        Warn("Error: the launcher agent class %s of %s has no static agentmain(String, Instrumentation) or "
             "agentmain(String) method", agentClass, jar);
    return status == kAgentRan;
}
