#include "launcher_agent.h"

#include <string.h>

#include <atomic>

#include "jvmti_decls.h"
#include "report.h"
#include "shipped_classes.h"
#include "strov.h"

namespace {

// The codes of zarn.misc.LauncherAgent.start.
enum AgentRun { kAgentRan = 0, kAgentNoClass = 1, kAgentNoAgentmain = 2 };

// What the native methods and the class-file hooks need, which the VM calls with nothing of the launcher's: set
// once before the agent runs, kept until the process ends. The environment of the transformers that may not
// retransform does everything else; the other exists only when the manifest asks for retransformation. The
// Instrumentation is held here alone, so that no other code can reach it through the helper class.
jvmtiEnv *gPlain = nullptr;
jvmtiEnv *gRetransforming = nullptr;
jobject gAgent = nullptr;
jmethodID gTransform = nullptr;
std::atomic<bool> gStarted{false};  // the helper's entry has run
// Set while this thread runs the transformers: the classes that loading them and their work bring in are not
// shown to them, which would otherwise call the hook again within itself, without end for a class the
// transformers' own code needs.
thread_local bool tInHook = false;

typedef jvmtiError (*AllocateFn)(jvmtiEnv *, jlong, unsigned char **);
typedef jvmtiError (*DeallocateFn)(jvmtiEnv *, unsigned char *);
typedef jvmtiError (*ClassListFn)(jvmtiEnv *, jint *, jclass **);
typedef jvmtiError (*LoaderClassListFn)(jvmtiEnv *, jobject, jint *, jclass **);
typedef jvmtiError (*NamedModuleFn)(jvmtiEnv *, jobject, const char *, jobject *);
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
F Jvmti(jvmtiEnv *tools, JvmtiFunction index) {
    return JvmtiCall<F>(tools, index);
}

template <typename F>
F Plain(JvmtiFunction index) {
    return JvmtiCall<F>(gPlain, index);
}

// The environment of the transformers that may retransform, or of the others; null for the first when the
// manifest did not ask for retransformation.
jvmtiEnv *EnvironmentOf(jboolean retransformer) { return retransformer ? gRetransforming : gPlain; }

// Whether `self` is the launcher's Instrumentation; otherwise an IllegalStateException is pending. The native
// methods serve that one object, whoever else calls them.
bool IsTheAgent(JNIEnv *env, jobject self) {
    if (gAgent != nullptr && (*env)->IsSameObject(env, self, gAgent)) return true;
    jclass refused = (*env)->FindClass(env, "java/lang/IllegalStateException");
    if (refused != nullptr) (*env)->ThrowNew(env, refused, "not the launcher agent's instrumentation");
    return false;
}

void Deallocate(void *block) { Plain<DeallocateFn>(kJvmtiDeallocate)(gPlain, static_cast<unsigned char *>(block)); }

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

// The helper's native methods: one call of the tool interface each, for the launcher's Instrumentation only; a
// result of type int is the interface's error code, which the helper turns into its exception.

jboolean Begin(JNIEnv *env, jobject self) {
    return IsTheAgent(env, self) && !gStarted.exchange(true) ? JNI_TRUE : JNI_FALSE;
}

jint SetHook(JNIEnv *env, jobject self, jboolean retransformer, jboolean on) {
    if (!IsTheAgent(env, self)) return JVMTI_ERROR_NONE;
    jvmtiEnv *tools = EnvironmentOf(retransformer);
    if (tools == nullptr) return JVMTI_ERROR_MUST_POSSESS_CAPABILITY;
    return Jvmti<NotificationFn>(tools, kJvmtiSetEventNotificationMode)(
        tools, on ? JVMTI_ENABLE : JVMTI_DISABLE, JVMTI_EVENT_CLASS_FILE_LOAD_HOOK, nullptr);
}

jobjectArray LoadedClasses(JNIEnv *env, jobject self) {
    if (!IsTheAgent(env, self)) return nullptr;
    jint count = 0;
    jclass *classes = nullptr;
    jvmtiError error = Plain<ClassListFn>(kJvmtiGetLoadedClasses)(gPlain, &count, &classes);
    return ClassArray(env, error, count, classes);
}

jobjectArray InitiatedClasses(JNIEnv *env, jobject self, jobject loader) {
    if (!IsTheAgent(env, self)) return nullptr;
    jint count = 0;
    jclass *classes = nullptr;
    jvmtiError error = Plain<LoaderClassListFn>(kJvmtiGetClassLoaderClasses)(gPlain, loader, &count, &classes);
    return ClassArray(env, error, count, classes);
}

jlong ObjectSize(JNIEnv *env, jobject self, jobject object) {
    if (!IsTheAgent(env, self)) return -1;
    jlong size = -1;
    Plain<ObjectSizeFn>(kJvmtiGetObjectSize)(gPlain, object, &size);
    return size;
}

jboolean Modifiable(JNIEnv *env, jobject self, jobject what, JvmtiFunction index) {
    if (!IsTheAgent(env, self)) return JNI_FALSE;
    jboolean answer = JNI_FALSE;
    bool asked = Plain<ModifiableFn>(index)(gPlain, what, &answer) == JVMTI_ERROR_NONE;
    return asked && answer != JNI_FALSE ? JNI_TRUE : JNI_FALSE;
}

jboolean ModifiableClass(JNIEnv *env, jobject self, jclass type) {
    return Modifiable(env, self, type, kJvmtiIsModifiableClass);
}

jboolean ModifiableModule(JNIEnv *env, jobject self, jobject module) {
    return Modifiable(env, self, module, kJvmtiIsModifiableModule);
}

jint Redefine(JNIEnv *env, jobject self, jobjectArray classes, jobjectArray files) {
    if (!IsTheAgent(env, self)) return JVMTI_ERROR_NONE;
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
    jvmtiError error = Plain<RedefineFn>(kJvmtiRedefineClasses)(gPlain, count, definitions);
    for (jsize i = 0; i < filled; i++) STROV_MemFree(const_cast<unsigned char *>(definitions[i].classBytes));
    STROV_MemFree(definitions);
    return error;
}

jint Retransform(JNIEnv *env, jobject self, jobjectArray classes) {
    if (!IsTheAgent(env, self)) return JVMTI_ERROR_NONE;
    if (gRetransforming == nullptr) return JVMTI_ERROR_MUST_POSSESS_CAPABILITY;
    jsize count = (*env)->GetArrayLength(env, classes);
    auto *list = static_cast<jclass *>(STROV_MemAlloc(count * sizeof(jclass)));
    for (jsize i = 0; i < count; i++) list[i] = static_cast<jclass>((*env)->GetObjectArrayElement(env, classes, i));
    jvmtiError error =
        Jvmti<RetransformFn>(gRetransforming, kJvmtiRetransformClasses)(gRetransforming, count, list);
    STROV_MemFree(list);
    return error;
}

// A call that takes a text, with the text in the VM's own string form.
jint WithText(JNIEnv *env, jstring text, jvmtiEnv *tools, JvmtiFunction index) {
    const char *chars = (*env)->GetStringUTFChars(env, text, nullptr);
    if (chars == nullptr) return JVMTI_ERROR_ILLEGAL_ARGUMENT;
    jvmtiError error = Jvmti<SearchFn>(tools, index)(tools, chars);
    (*env)->ReleaseStringUTFChars(env, text, chars);
    return error;
}

jint AppendToBoot(JNIEnv *env, jobject self, jstring path) {
    if (!IsTheAgent(env, self)) return JVMTI_ERROR_NONE;
    return WithText(env, path, gPlain, kJvmtiAddToBootstrapClassLoaderSearch);
}

jint AppendToSystem(JNIEnv *env, jobject self, jstring path) {
    if (!IsTheAgent(env, self)) return JVMTI_ERROR_NONE;
    return WithText(env, path, gPlain, kJvmtiAddToSystemClassLoaderSearch);
}

jint NativePrefixes(JNIEnv *env, jobject self, jboolean retransformer, jobjectArray prefixes) {
    if (!IsTheAgent(env, self)) return JVMTI_ERROR_NONE;
    jvmtiEnv *tools = EnvironmentOf(retransformer);
    if (tools == nullptr) return JVMTI_ERROR_MUST_POSSESS_CAPABILITY;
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
    jvmtiError error = filled == count ? Jvmti<PrefixesFn>(tools, kJvmtiSetNativeMethodPrefixes)(tools, count, texts)
                                       : JVMTI_ERROR_ILLEGAL_ARGUMENT;
    for (jsize i = 0; i < filled; i++) STROV_MemFree(texts[i]);
    STROV_MemFree(texts);
    return error;
}

jint AddReads(JNIEnv *env, jobject self, jobject module, jobject other) {
    if (!IsTheAgent(env, self)) return JVMTI_ERROR_NONE;
    return Plain<ModulePairFn>(kJvmtiAddModuleReads)(gPlain, module, other);
}

jint ModulePackage(JNIEnv *env, jobject self, jobject module, jstring package, jobject other, JvmtiFunction index) {
    if (!IsTheAgent(env, self)) return JVMTI_ERROR_NONE;
    const char *chars = (*env)->GetStringUTFChars(env, package, nullptr);
    if (chars == nullptr) return JVMTI_ERROR_ILLEGAL_ARGUMENT;
    jvmtiError error = Plain<ModulePackageFn>(index)(gPlain, module, chars, other);
    (*env)->ReleaseStringUTFChars(env, package, chars);
    return error;
}

jint AddExports(JNIEnv *env, jobject self, jobject module, jstring package, jobject other) {
    return ModulePackage(env, self, module, package, other, kJvmtiAddModuleExports);
}

jint AddOpens(JNIEnv *env, jobject self, jobject module, jstring package, jobject other) {
    return ModulePackage(env, self, module, package, other, kJvmtiAddModuleOpens);
}

jint AddUses(JNIEnv *env, jobject self, jobject module, jclass service) {
    if (!IsTheAgent(env, self)) return JVMTI_ERROR_NONE;
    return Plain<ModulePairFn>(kJvmtiAddModuleUses)(gPlain, module, service);
}

jint AddProvides(JNIEnv *env, jobject self, jobject module, jclass service, jclass provider) {
    if (!IsTheAgent(env, self)) return JVMTI_ERROR_NONE;
    return Plain<ModuleProvidesFn>(kJvmtiAddModuleProvides)(gPlain, module, service, provider);
}

jstring ErrorName(JNIEnv *env, jobject self, jint error) {
    if (!IsTheAgent(env, self)) return nullptr;
    char *name = nullptr;
    if (Plain<ErrorNameFn>(kJvmtiGetErrorName)(gPlain, error, &name) != JVMTI_ERROR_NONE || name == nullptr)
        return (*env)->NewStringUTF(env, "JVMTI_ERROR_UNKNOWN");
    jstring text = (*env)->NewStringUTF(env, name);
    Deallocate(name);
    return text;
}

const JNINativeMethod kNatives[] = {
    {"begin", "()Z", reinterpret_cast<void *>(Begin)},
    {"setHook", "(ZZ)I", reinterpret_cast<void *>(SetHook)},
    {"loadedClasses", "()[Ljava/lang/Class;", reinterpret_cast<void *>(LoadedClasses)},
    {"initiatedClasses", "(Ljava/lang/ClassLoader;)[Ljava/lang/Class;", reinterpret_cast<void *>(InitiatedClasses)},
    {"objectSize", "(Ljava/lang/Object;)J", reinterpret_cast<void *>(ObjectSize)},
    {"modifiableClass", "(Ljava/lang/Class;)Z", reinterpret_cast<void *>(ModifiableClass)},
    {"redefine", "([Ljava/lang/Class;[[B)I", reinterpret_cast<void *>(Redefine)},
    {"retransform", "([Ljava/lang/Class;)I", reinterpret_cast<void *>(Retransform)},
    {"appendToBoot", "(Ljava/lang/String;)I", reinterpret_cast<void *>(AppendToBoot)},
    {"appendToSystem", "(Ljava/lang/String;)I", reinterpret_cast<void *>(AppendToSystem)},
    {"nativePrefixes", "(Z[Ljava/lang/String;)I", reinterpret_cast<void *>(NativePrefixes)},
    {"modifiableModule", "(Ljava/lang/Module;)Z", reinterpret_cast<void *>(ModifiableModule)},
    {"addReads", "(Ljava/lang/Module;Ljava/lang/Module;)I", reinterpret_cast<void *>(AddReads)},
    {"addExports", "(Ljava/lang/Module;Ljava/lang/String;Ljava/lang/Module;)I", reinterpret_cast<void *>(AddExports)},
    {"addOpens", "(Ljava/lang/Module;Ljava/lang/String;Ljava/lang/Module;)I", reinterpret_cast<void *>(AddOpens)},
    {"addUses", "(Ljava/lang/Module;Ljava/lang/Class;)I", reinterpret_cast<void *>(AddUses)},
    {"addProvides", "(Ljava/lang/Module;Ljava/lang/Class;Ljava/lang/Class;)I", reinterpret_cast<void *>(AddProvides)},
    {"errorName", "(I)Ljava/lang/String;", reinterpret_cast<void *>(ErrorName)},
};

// The named module of `loader` that holds the package of the class `name` (slashed form), or null: the module a
// class being defined joins, in whichever layer the loader's modules are.
jobject NamedModule(jvmtiEnv *tools, jobject loader, const char *name) {
    const char *slash = name != nullptr ? strrchr(name, '/') : nullptr;
    if (slash == nullptr) return nullptr;
    auto length = static_cast<size_t>(slash - name);
    char *package = static_cast<char *>(STROV_MemAlloc(length + 1));
    memcpy(package, name, length);
    package[length] = '\0';
    jobject module = nullptr;
    if (Jvmti<NamedModuleFn>(tools, kJvmtiGetNamedModule)(tools, loader, package, &module) != JVMTI_ERROR_NONE)
        module = nullptr;
    STROV_MemFree(package);
    return module;
}

// The VM's class-file hook of either environment: the class file through the helper's transformers of that
// environment. A transformer's exception is the helper's to catch; anything left pending here keeps the class as
// it is.
void ClassFileLoadHook(jvmtiEnv *tools, JNIEnv *env, jclass redefined, jobject loader, const char *name,
                       jobject domain, jint length, const unsigned char *data, jint *newLength,
                       unsigned char **newData) {
    if (tInHook || env == nullptr || gAgent == nullptr) return;
    if ((*env)->PushLocalFrame(env, 16) != JNI_OK) {
        (*env)->ExceptionClear(env);
        return;
    }
    tInHook = true;
    jobject module = redefined == nullptr ? NamedModule(tools, loader, name) : nullptr;
    jstring className = name != nullptr ? (*env)->NewStringUTF(env, name) : nullptr;
    jbyteArray bytes = (*env)->NewByteArray(env, length);
    if (bytes != nullptr)
        (*env)->SetByteArrayRegion(env, bytes, 0, length, reinterpret_cast<const jbyte *>(data));
    jboolean retransformer = tools == gRetransforming ? JNI_TRUE : JNI_FALSE;
    auto result = bytes != nullptr && !(*env)->ExceptionCheck(env)
                      ? static_cast<jbyteArray>((*env)->CallObjectMethod(env, gAgent, gTransform, retransformer,
                                                                         module, loader, className, redefined,
                                                                         domain, bytes))
                      : nullptr;
    unsigned char *copy = nullptr;
    jsize resultLength = result != nullptr && !(*env)->ExceptionCheck(env) ? (*env)->GetArrayLength(env, result) : 0;
    if (resultLength > 0 && Jvmti<AllocateFn>(tools, kJvmtiAllocate)(tools, resultLength, &copy) == JVMTI_ERROR_NONE) {
        (*env)->GetByteArrayRegion(env, result, 0, resultLength, reinterpret_cast<jbyte *>(copy));
        *newLength = resultLength;
        *newData = copy;
    }
    (*env)->ExceptionClear(env);
    (*env)->PopLocalFrame(env, nullptr);
    tInHook = false;
}

// Adds to the environment those of `asked` that the VM can give it; returns what the environment then holds.
JvmtiCapabilities AddCapabilities(jvmtiEnv *tools, const JvmtiCapability *asked, int count) {
    JvmtiCapabilities potential = {};
    JvmtiCapabilities wanted = {};
    JvmtiCapabilities held = {};
    if (Jvmti<CapabilitiesFn>(tools, kJvmtiGetPotentialCapabilities)(tools, &potential) != JVMTI_ERROR_NONE)
        return held;
    for (int i = 0; i < count; i++)
        if (HasCapability(potential, asked[i])) SetCapability(&wanted, asked[i]);
    Jvmti<AddCapabilitiesFn>(tools, kJvmtiAddCapabilities)(tools, &wanted);
    Jvmti<CapabilitiesFn>(tools, kJvmtiGetCapabilities)(tools, &held);
    return held;
}

// What the agent may do, as its manifest asked and the environments hold it.
struct AgentAllowed {
    bool redefine = false;
    bool retransform = false;
    bool nativePrefix = false;
};

// Makes the environments with the capabilities the manifest asks for: redefinition and prefixes in the plain one,
// retransformation (with prefixes) in its own. False when the VM has no tool interface.
bool MakeEnvironments(JavaVM *vm, const LauncherAgentPlan &agent, AgentAllowed *allowed) {
    void *tools = nullptr;
    if ((*vm)->GetEnv(vm, &tools, JVMTI_VERSION_9) != JNI_OK || tools == nullptr) return false;
    gPlain = static_cast<jvmtiEnv *>(tools);
    JvmtiCapability asked[4];
    int count = 0;
    if (agent.canRedefineClasses) {
        asked[count++] = kCanRedefineClasses;
        asked[count++] = kCanRedefineAnyClass;
    }
    if (agent.canSetNativeMethodPrefix) asked[count++] = kCanSetNativeMethodPrefix;
    JvmtiCapabilities held = count > 0 ? AddCapabilities(gPlain, asked, count) : JvmtiCapabilities{};
    allowed->redefine = HasCapability(held, kCanRedefineClasses);
    allowed->nativePrefix = HasCapability(held, kCanSetNativeMethodPrefix);
    if (!agent.canRetransformClasses) return true;
    if ((*vm)->GetEnv(vm, &tools, JVMTI_VERSION_9) != JNI_OK || tools == nullptr) return true;
    auto *retransforming = static_cast<jvmtiEnv *>(tools);
    count = 0;
    asked[count++] = kCanRetransformClasses;
    asked[count++] = kCanRetransformAnyClass;
    if (agent.canSetNativeMethodPrefix) asked[count++] = kCanSetNativeMethodPrefix;
    held = AddCapabilities(retransforming, asked, count);
    if (!HasCapability(held, kCanRetransformClasses)) return true;
    gRetransforming = retransforming;
    allowed->retransform = true;
    allowed->nativePrefix = allowed->nativePrefix && HasCapability(held, kCanSetNativeMethodPrefix);
    return true;
}

// Defines the helper class, registers its native methods and makes the one Instrumentation; false with the
// reason reported.
bool MakeInstrumentation(JNIEnv *env, const char *home, const AgentAllowed &allowed) {
    jclass helper = DefineInstallationClass(env, home, LAUNCHER_AGENT_CLASS_NAME);
    jmethodID make = helper != nullptr ? (*env)->GetMethodID(env, helper, "<init>", "(ZZZ)V") : nullptr;
    gTransform = make != nullptr ? (*env)->GetMethodID(env, helper, "transform",
                                                       "(ZLjava/lang/Module;Ljava/lang/ClassLoader;Ljava/lang/String;"
                                                       "Ljava/lang/Class;Ljava/security/ProtectionDomain;[B)[B")
                                 : nullptr;
    jint natives = static_cast<jint>(sizeof kNatives / sizeof kNatives[0]);
    if (gTransform == nullptr || (*env)->RegisterNatives(env, helper, kNatives, natives) != JNI_OK) {
        if ((*env)->ExceptionCheck(env)) ReportExceptionDescription(env);
        else Warn("Error: the installation has no class %s to run a launcher agent with", LAUNCHER_AGENT_CLASS_NAME);
        return false;
    }
    jobject made = (*env)->NewObject(env, helper, make, allowed.redefine, allowed.retransform, allowed.nativePrefix);
    gAgent = made != nullptr ? (*env)->NewGlobalRef(env, made) : nullptr;
    if (gAgent == nullptr) {
        ReportExceptionDescription(env);
        return false;
    }
    JvmtiEventCallbacks callbacks = {};
    callbacks.classFileLoadHook = ClassFileLoadHook;
    jint size = static_cast<jint>(sizeof callbacks);
    Plain<SetCallbacksFn>(kJvmtiSetEventCallbacks)(gPlain, &callbacks, size);
    if (gRetransforming != nullptr)
        Jvmti<SetCallbacksFn>(gRetransforming, kJvmtiSetEventCallbacks)(gRetransforming, &callbacks, size);
    return true;
}

}  // namespace

bool RunLauncherAgent(JavaVM *vm, JNIEnv *env, const char *home, PlatformEncoding *encoding, const char *jar,
                      const LauncherAgentPlan &agent) {
    AgentAllowed allowed;
    if (!MakeEnvironments(vm, agent, &allowed)) {
        Warn("Error: %s names %s in its Launcher-Agent-Class attribute, and this VM has no tool interface to run "
             "an agent with", jar, agent.agentClass);
        return false;
    }
    if ((*env)->FindClass(env, "java/lang/instrument/Instrumentation") == nullptr) {
        (*env)->ExceptionClear(env);
        Warn("Error: %s names %s in its Launcher-Agent-Class attribute, and this run has no java.instrument module "
             "to run an agent with", jar, agent.agentClass);
        return false;
    }
    if (!MakeInstrumentation(env, home, allowed)) return false;
    // The agent's helper classes may have to be visible to the class library's classes it instruments. A path the
    // VM does not take (no such file, not a JAR) is left out, as the agent's contract has it.
    for (int i = 0; i < agent.bootClassPathCount; i++)
        Plain<SearchFn>(kJvmtiAddToBootstrapClassLoaderSearch)(gPlain, agent.bootClassPath[i]);
    jclass helper = (*env)->GetObjectClass(env, gAgent);
    jmethodID start = (*env)->GetMethodID(env, helper, "start", "(Ljava/lang/String;)I");
    jstring name = start != nullptr ? NewPlatformString(env, encoding, agent.agentClass) : nullptr;
    if (name == nullptr) {
        ReportExceptionDescription(env);
        return false;
    }
    jint status = (*env)->CallIntMethod(env, gAgent, start, name);
    if ((*env)->ExceptionCheck(env)) {
        ReportExceptionDescription(env);
        return false;
    }
    if (status == kAgentNoClass) Warn("Error: the launcher agent class %s of %s was not found", agent.agentClass, jar);
    if (status == kAgentNoAgentmain)
        Warn("Error: the launcher agent class %s of %s has no static agentmain(String, Instrumentation) or "
             "agentmain(String) method", agent.agentClass, jar);
    return status == kAgentRan;
}
