/*
 * Each exported function drives one static method of an installation helper class from the VM's
 * thread. It finds the class, looks up its static methods, turns the plan's or caller's C texts
 * into Java strings and arrays, calls the method, and maps the answer onto a status or flag. Every
 * step runs only when the one before produced something, so the first failure stops the chain and
 * leaves its exception, if any, pending for the caller. Texts handed back are STROV_StringDup
 * copies that are never released here.
 */
#include "helper_classes.h"

#include "shipped_classes.h"
#include "strov.h"

namespace {

// The codes of zarn.misc.Modules.find.
enum ModulesFind { kFindFound = 0, kFindNoModule = 1, kFindNoMainClass = 2, kFindEmptyClassName = 3 };

// A static method of `helper`, or null (with the exception pending, or none when the class is missing).
jmethodID StaticMethod(JNIEnv *env, jclass helper, const char *name, const char *signature) {
    // A null class gives null without a lookup, so a missing helper class turns every later step
    // in the caller's chain into a no-op.
    return helper != nullptr ? (*env)->GetStaticMethodID(env, helper, name, signature) : nullptr;
}

bool Failed(JNIEnv *env) { return (*env)->ExceptionCheck(env) != JNI_FALSE; }

// A copy of a Java string's text that lives until the process ends; null when it cannot be had.
const char *KeptText(JNIEnv *env, jstring text) {
    // The VM's buffer is released at once; the copy is what outlives the call.
    const char *chars = text != nullptr ? (*env)->GetStringUTFChars(env, text, nullptr) : nullptr;
    if (chars == nullptr) return nullptr;
    const char *kept = STROV_StringDup(chars);
    (*env)->ReleaseStringUTFChars(env, text, chars);
    return kept;
}

// The application class loader, which defines the source helper so that it can see the compiler's interfaces.
jobject ApplicationLoader(JNIEnv *env) {
    jclass loaderClass = (*env)->FindClass(env, "java/lang/ClassLoader");
    jmethodID get = StaticMethod(env, loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
    return get != nullptr ? (*env)->CallStaticObjectMethod(env, loaderClass, get) : nullptr;
}

// The compiler options array of the plan's module options.
jobjectArray ModuleOptions(JNIEnv *env, PlatformEncoding *encoding, const LaunchPlan &plan) {
    return NewPlatformStringArray(env, encoding, plan.moduleOptions, plan.numModuleOptions);
}

// The source file's bytes, as the launcher read them.
jbyteArray SourceBytes(JNIEnv *env, const LaunchPlan &plan) {
    auto length = static_cast<jsize>(plan.sourceLength);
    jbyteArray bytes = (*env)->NewByteArray(env, length);
    if (bytes == nullptr) return nullptr;
    (*env)->SetByteArrayRegion(env, bytes, 0, length, reinterpret_cast<const jbyte *>(plan.sourceText));
    // SetByteArrayRegion signals a failure only by a pending exception, so that is what is
    // checked.
    return Failed(env) ? nullptr : bytes;
}

}  // namespace

ModuleMainStatus LoadModuleMainClass(JNIEnv *env, const char *home, PlatformEncoding *encoding, const char *mainModule,
                                     jclass *found, const char **className) {
    jclass modules = FindInstallationClass(env, home, MODULES_CLASS_NAME);
    jmethodID find = StaticMethod(env, modules, "find", "(Ljava/lang/String;)I");
    jmethodID name = StaticMethod(env, modules, "mainClassName", "(Ljava/lang/String;)Ljava/lang/String;");
    jmethodID load = StaticMethod(env, modules, "load", "(Ljava/lang/String;)Ljava/lang/Class;");
    // The string is made only once all three lookups succeeded, so this one null test covers them
    // all.
    jstring text = load != nullptr ? NewPlatformString(env, encoding, mainModule) : nullptr;
    if (text == nullptr) return kModuleMainFailed;
    // Any code other than the three failure codes, kFindFound included, goes on to read the class
    // name.
    jint status = (*env)->CallStaticIntMethod(env, modules, find, text);
    if (Failed(env)) return kModuleMainFailed;
    if (status == kFindNoModule) return kModuleMainNoModule;
    if (status == kFindNoMainClass) return kModuleMainNoClassName;
    if (status == kFindEmptyClassName) return kModuleMainEmptyName;
    *className = KeptText(env, static_cast<jstring>((*env)->CallStaticObjectMethod(env, modules, name, text)));
    if (*className == nullptr) return kModuleMainFailed;
    *found = static_cast<jclass>((*env)->CallStaticObjectMethod(env, modules, load, text));
    if (Failed(env)) return kModuleMainFailed;
    // A load that returns null without an exception means the module has no such class.
    return *found != nullptr ? kModuleMainLoaded : kModuleMainNoSuchClass;
}

bool ShowSettings(JNIEnv *env, const char *home, const char *category) {
    jclass settings = FindInstallationClass(env, home, SETTINGS_CLASS_NAME);
    jmethodID print = StaticMethod(env, settings, "print", "(Ljava/lang/String;)V");
    // Unlike the other calls, this one makes the category string with NewStringUTF instead of
    // through the platform encoding.
    jstring text = print != nullptr ? (*env)->NewStringUTF(env, category) : nullptr;
    if (text == nullptr) return false;
    (*env)->CallStaticVoidMethod(env, settings, print, text);
    return !Failed(env);
}

bool ListModules(JNIEnv *env, const char *home, PlatformEncoding *encoding, const LaunchPlan &plan) {
    jclass modules = FindInstallationClass(env, home, MODULES_CLASS_NAME);
    jmethodID list = StaticMethod(env, modules, "list", "([Ljava/lang/String;)V");
    jobjectArray options = list != nullptr ? ModuleOptions(env, encoding, plan) : nullptr;
    if (options == nullptr) return false;
    (*env)->CallStaticVoidMethod(env, modules, list, options);
    return !Failed(env);
}

bool DescribeModules(JNIEnv *env, const char *home, PlatformEncoding *encoding, const LaunchPlan &plan,
                     const char **missing) {
    jclass modules = FindInstallationClass(env, home, MODULES_CLASS_NAME);
    jmethodID describe =
        StaticMethod(env, modules, "describe", "([Ljava/lang/String;[Ljava/lang/String;)Ljava/lang/String;");
    jobjectArray names = describe != nullptr
                             ? NewPlatformStringArray(env, encoding, plan.describeModules, plan.numDescribeModules)
                             : nullptr;
    // The options are built only after the names, so the single test below covers the method
    // lookup and both arrays.
    jobjectArray options = names != nullptr ? ModuleOptions(env, encoding, plan) : nullptr;
    if (options == nullptr) return false;
    // The helper gives null when it described every module, or else the name of one the run cannot
    // see.
    auto unseen = static_cast<jstring>((*env)->CallStaticObjectMethod(env, modules, describe, names, options));
    if (Failed(env)) return false;
    *missing = unseen != nullptr ? KeptText(env, unseen) : nullptr;
    // True only when the helper returned null; a returned name always makes the result false, even
    // when copying it failed.
    return unseen == nullptr;
}

bool StandardOutputFailed(JNIEnv *env, const char *home) {
    jclass version = FindVersionClass(env, home);
    jmethodID failed = StaticMethod(env, version, "standardOutputFailed", "()Z");
    bool answer = failed != nullptr && (*env)->CallStaticBooleanMethod(env, version, failed) != JNI_FALSE;
    (*env)->ExceptionClear(env);
    return answer;
}

SourceStatus CompileSourceFile(JNIEnv *env, const char *home, PlatformEncoding *encoding, const LaunchPlan &plan,
                               jclass *found) {
    static const char *const kNested[] = {SOURCE_LAUNCHER_CLASS_NAME "$MemoryFile",
                                          SOURCE_LAUNCHER_CLASS_NAME "$MemoryFiles"};
    // A runtime without the compiler's interfaces cannot define the helper's nested classes: ask first.
    jclass provider = (*env)->FindClass(env, "javax/tools/ToolProvider");
    jmethodID compiler =
        StaticMethod(env, provider, "getSystemJavaCompiler", "()Ljavax/tools/JavaCompiler;");
    // A null compiler and a missing ToolProvider class both lead here; clearing drops the error
    // FindClass or the call may have left.
    if (compiler == nullptr || (*env)->CallStaticObjectMethod(env, provider, compiler) == nullptr) {
        (*env)->ExceptionClear(env);
        return kSourceNoCompiler;
    }
    jobject loader = ApplicationLoader(env);
    // The helper and its two nested classes from kNested are defined in the application loader; a
    // pending exception from fetching that loader skips the lookup.
    jclass launcher =
        Failed(env) ? nullptr : FindApplicationHelperClass(env, home, SOURCE_LAUNCHER_CLASS_NAME, loader, kNested, 2);
    jmethodID compile = StaticMethod(env, launcher, "compile",
                                     "(Ljava/lang/String;[BLjava/lang/String;Ljava/lang/String;Z[Ljava/lang/String;)"
                                     "Ljava/lang/Class;");
    jstring path = compile != nullptr ? NewPlatformString(env, encoding, plan.sourceFile) : nullptr;
    jbyteArray text = path != nullptr ? SourceBytes(env, plan) : nullptr;
    const char *fileEncoding = plan.sourceEncoding;
    jstring named =
        fileEncoding != nullptr && text != nullptr ? NewPlatformString(env, encoding, fileEncoding) : nullptr;
    // The encoding and release are optional: when the plan has none, null is passed to compile in
    // their place.
    jstring release = plan.sourceRelease != nullptr && text != nullptr
                          ? NewPlatformString(env, encoding, plan.sourceRelease) : nullptr;
    jobjectArray options = text != nullptr ? ModuleOptions(env, encoding, plan) : nullptr;
    // A null that the plan asked for marks a failed conversion; a null the plan did not ask for is
    // just an option left out.
    if (options == nullptr || (plan.sourceRelease != nullptr && release == nullptr) ||
        (fileEncoding != nullptr && named == nullptr))
        return kSourceFailed;
    *found = static_cast<jclass>(
        (*env)->CallStaticObjectMethod(env, launcher, compile, path, text, named, release,
                                       static_cast<jboolean>(plan.enablePreview ? JNI_TRUE : JNI_FALSE), options));
    if (Failed(env)) return kSourceFailed;
    // Null with no exception pending means the compiler refused the file.
    return *found != nullptr ? kSourceCompiled : kSourceNotCompiled;
}
