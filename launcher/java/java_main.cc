#include "java_main.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "command_line.h"
#include "platform_strings.h"
#include "trace.h"
#include "report.h"
#include "strov.h"
#include "usage.h"
#include "shipped_classes.h"
#include "helper_classes.h"
#include "launcher_agent.h"
#include "main_method.h"
#include "shutdown_watch.h"

// The message that closes a failed run once the VM has been destroyed, and the class or file it names.
enum ClosingText {
    kNoClosing,
    kNoManifestMainClass,   // the JAR's manifest names no main class
    kClassNameUnusable,     // the class name could not become a Java string
    kJarMainClassNotFound,
    kMainClassNotFound,
    kNoMainMethod,
    kMainNotPublic,
    kDetachFailed,
    kModuleNotFound,        // no such module (to run or to describe)
    kModuleNoMainClass,     // the main module records no main class
    kModuleClassNotFound,   // the main module has no such class
    kModuleEmptyClassName,  // "-m app/": no class after the '/'
    kNoCompiler,            // a source file, and a VM without the compiler
    kNoMainMethodForm,      // none of the main method's forms, on a release that has them all
    kNoMainConstructor,     // an instance main, but no constructor the launcher may call
    kAbstractMainClass,     // an instance main of a class that cannot be made
};

struct Closing {
    ClosingText text = kNoClosing;
    const char *name = "";    // a copy, kept until the process ends
    const char *detail = "";  // a second name, likewise
};

static void SetClosing(Closing *closing, ClosingText text, const char *name = "", const char *detail = "") {
    closing->text = text;
    closing->name = STROV_StringDup(name);
    closing->detail = STROV_StringDup(detail);
}

static void ReportClosing(const Closing &closing) {
    const char *name = closing.name;
    const char *detail = closing.detail;
    switch (closing.text) {
        case kNoClosing: return;
        case kNoManifestMainClass: Warn("Failed to load Main-Class manifest attribute from\n%s", name); return;
        case kClassNameUnusable: Warn("Failed to load Main Class: %s", name); return;
        case kJarMainClassNotFound: Warn("Could not find the main class: %s. Program will exit.", name); return;
        case kMainClassNotFound: Warn("Could not find the main class: %s.  Program will exit.", name); return;
        case kNoMainMethod: Warn("No main method found in specified class."); return;
        case kMainNotPublic: Warn("Main method not public."); return;
        case kDetachFailed: Warn("Could not detach main thread."); return;
        case kModuleNotFound: Warn("Error: module %s not found", name); return;
        case kModuleNoMainClass:
            Warn("Error: module %s does not record a main class; name one with -m %s/<class>", name, name);
            return;
        case kModuleClassNotFound: Warn("Error: module %s has no class %s", name, detail); return;
        case kModuleEmptyClassName: Warn("Error: -m %s names no class after the '/'", name); return;
        case kNoCompiler:
            Warn("Error: running a source file needs a VM with the Java compiler; this VM has none");
            return;
        case kNoMainMethodForm:
            Warn("Error: class %s has no main method: looked for void main(String[]) and void main(), static, or of an "
                 "instance made with a constructor without parameters; none may be private", name);
            return;
        case kNoMainConstructor:
            Warn("Error: class %s has the main method of an instance, but no constructor without parameters that is "
                 "not private to make one with", name);
            return;
        case kAbstractMainClass:
            Warn("Error: class %s has the main method of an instance, but is abstract or an interface: no instance "
                 "can be made", name);
            return;
    }
}

static bool ExceptionPending(JNIEnv *env) { return (*env)->ExceptionOccurred(env) != nullptr; }

static void PrintJavaVersion(JNIEnv *env, const char *home, bool toStandardOutput) {
    jclass version = FindVersionClass(env, home);
    if (version == nullptr) return;
    const char *method = toStandardOutput ? "printToStandardOutput" : "print";
    jmethodID print = (*env)->GetStaticMethodID(env, version, method, "()V");
    if (print == nullptr) return;
    (*env)->CallStaticVoidMethod(env, version, print);
}

// Finds a class named in dotted or slashed form; the caller's text is left as the user wrote it.
static jclass LoadClass(JNIEnv *env, const char *name) {
    long start = TraceClock();
    size_t length = strlen(name);
    char *slashed = static_cast<char *>(STROV_MemAlloc(length + 1));
    for (size_t i = 0; i <= length; i++) slashed[i] = name[i] == '.' ? '/' : name[i];
    jclass found = (*env)->FindClass(env, slashed);
    STROV_MemFree(slashed);
    if (_launcher_debug) {
        printf("%ld micro seconds to load main class\n", TraceClock() - start);
        printf(LAUNCHER_DEBUG_MARKER "\n");
    }
    return found;
}

// The "Main-Class" attribute of the JAR's manifest, read through the VM's class library; null when any
// step fails, with or without a pending exception.
static jstring GetMainClassName(JNIEnv *env, PlatformEncoding *encoding, const char *jarname) {
    jclass jarFileClass = (*env)->FindClass(env, "java/util/jar/JarFile");
    if (jarFileClass == nullptr) return nullptr;
    jmethodID ctor = (*env)->GetMethodID(env, jarFileClass, "<init>", "(Ljava/lang/String;)V");
    if (ctor == nullptr) return nullptr;
    jstring path = NewPlatformString(env, encoding, jarname);
    if (path == nullptr) return nullptr;
    jobject jarFile = (*env)->NewObject(env, jarFileClass, ctor, path);
    if (jarFile == nullptr) return nullptr;
    jmethodID getManifest = (*env)->GetMethodID(env, jarFileClass, "getManifest", "()Ljava/util/jar/Manifest;");
    if (getManifest == nullptr) return nullptr;
    jobject manifest = (*env)->CallObjectMethod(env, jarFile, getManifest);
    if (manifest == nullptr) return nullptr;
    jclass manifestClass = (*env)->GetObjectClass(env, manifest);
    if (manifestClass == nullptr) return nullptr;
    jmethodID getMainAttributes =
        (*env)->GetMethodID(env, manifestClass, "getMainAttributes", "()Ljava/util/jar/Attributes;");
    if (getMainAttributes == nullptr) return nullptr;
    jobject attributes = (*env)->CallObjectMethod(env, manifest, getMainAttributes);
    if (attributes == nullptr) return nullptr;
    jclass attributesClass = (*env)->GetObjectClass(env, attributes);
    if (attributesClass == nullptr) return nullptr;
    jmethodID getValue =
        (*env)->GetMethodID(env, attributesClass, "getValue", "(Ljava/lang/String;)Ljava/lang/String;");
    if (getValue == nullptr) return nullptr;
    jstring attributeName = NewPlatformString(env, encoding, "Main-Class");
    if (attributeName == nullptr) return nullptr;
    return (*env)->CallObjectMethod(env, attributes, getValue, attributeName);
}

static void TraceApplication(const LaunchPlan &plan, long initializeMicros) {
    printf("%ld micro seconds to InitializeJVM\n", initializeMicros);
    // A JAR's main class is known once its manifest is read: a line of its own says it then.
    printf("Main-Class is '%s'\n", plan.classname != nullptr ? plan.classname : "");
    if (plan.mainModule != nullptr) printf("Main module is '%s'\n", plan.mainModule);
    if (plan.sourceFile != nullptr) printf("Source file is '%s'\n", plan.sourceFile);
    printf("Apps' argc is %d\n", plan.appArgc);
    int n = 0;
    for (int i = 0; i < plan.programWordCount; i++)
        if (Counts(plan.programWords[i])) printf("    argv[%2d] = '%s'\n", n++, plan.programWords[i].text);
}

// The main class's name as a Java string, from the JAR manifest or the command line. On failure returns null,
// having described the pending exception or set the closing message.
static jstring MainClassName(JNIEnv *env, PlatformEncoding *encoding, const LaunchPlan &plan, Closing *closing) {
    if (plan.jarfile != nullptr) {
        jstring name = GetMainClassName(env, encoding, plan.jarfile);
        if (ExceptionPending(env)) {
            ReportExceptionDescription(env);
            return nullptr;
        }
        if (name == nullptr) SetClosing(closing, kNoManifestMainClass, plan.jarfile);
        return name;
    }
    jstring name = NewPlatformString(env, encoding, plan.classname);
    if (name == nullptr) SetClosing(closing, kClassNameUnusable, plan.classname);
    return name;
}

// Loads the main class. On failure returns null, having described the exception and set the closing message.
static jclass LoadMainClass(JNIEnv *env, const LaunchPlan &plan, jstring name, Closing *closing) {
    const char *text = (*env)->GetStringUTFChars(env, name, nullptr);
    if (text == nullptr) {
        ReportExceptionDescription(env);
        return nullptr;
    }
    if (_launcher_debug && plan.jarfile != nullptr) printf("Main-Class of the JAR's manifest is '%s'\n", text);
    jclass mainClass = LoadClass(env, text);
    if (mainClass == nullptr) {
        ReportExceptionDescription(env);
        SetClosing(closing, plan.jarfile != nullptr ? kJarMainClassNotFound : kMainClassNotFound, text);
    }
    (*env)->ReleaseStringUTFChars(env, name, text);
    return mainClass;
}

// The class's name, as Class.getName() gives it: a copy kept until the process ends, or "" when it cannot be had.
static const char *ClassName(JNIEnv *env, jclass cls) {
    jclass type = (*env)->GetObjectClass(env, cls);
    jmethodID getName = type != nullptr ? (*env)->GetMethodID(env, type, "getName", "()Ljava/lang/String;") : nullptr;
    auto name = getName != nullptr ? static_cast<jstring>((*env)->CallObjectMethod(env, cls, getName)) : nullptr;
    const char *text = name != nullptr ? (*env)->GetStringUTFChars(env, name, nullptr) : nullptr;
    if (text == nullptr) {
        (*env)->ExceptionClear(env);
        return "";
    }
    const char *kept = STROV_StringDup(text);
    (*env)->ReleaseStringUTFChars(env, name, text);
    return kept;
}

// Finds the main method the release allows. On failure returns false, having described the exception or set the
// closing message.
static bool FindMain(JNIEnv *env, jclass mainClass, MainMethodRule rule, MainMethod *main, Closing *closing) {
    switch (FindMainMethod(env, mainClass, rule, main)) {
        case kMainFound: return true;
        case kMainFailed: ReportExceptionDescription(env); return false;
        case kMainMissing:
            if (ExceptionPending(env)) ReportExceptionDescription(env);
            else SetClosing(closing, kNoMainMethod);
            return false;
        case kMainNotPublicForm: SetClosing(closing, kMainNotPublic); return false;
        case kMainNoForm: SetClosing(closing, kNoMainMethodForm, ClassName(env, mainClass)); return false;
        case kMainNoConstructor: SetClosing(closing, kNoMainConstructor, ClassName(env, mainClass)); return false;
        case kMainAbstractClass: SetClosing(closing, kAbstractMainClass, ClassName(env, mainClass)); return false;
    }
    return false;
}

// The module's name: the main module's text up to '/'.
static const char *ModuleName(const char *mainModule) {
    char *name = STROV_StringDup(mainModule);
    char *slash = strchr(name, '/');
    if (slash != nullptr) *slash = '\0';
    return name;
}

// The main class of "-m <module>[/<class>]". On failure returns null, having described the exception or set the
// closing message.
static jclass LoadModuleMain(JNIEnv *env, PlatformEncoding *encoding, const char *home, const char *mainModule,
                             Closing *closing) {
    jclass found = nullptr;
    const char *className = "";
    switch (LoadModuleMainClass(env, home, encoding, mainModule, &found, &className)) {
        case kModuleMainLoaded: return found;
        case kModuleMainFailed: ReportExceptionDescription(env); break;
        case kModuleMainNoModule: SetClosing(closing, kModuleNotFound, ModuleName(mainModule)); break;
        case kModuleMainNoClassName: SetClosing(closing, kModuleNoMainClass, ModuleName(mainModule)); break;
        case kModuleMainEmptyName: SetClosing(closing, kModuleEmptyClassName, mainModule); break;
        case kModuleMainNoSuchClass:
            SetClosing(closing, kModuleClassNotFound, ModuleName(mainModule), className);
            break;
    }
    return nullptr;
}

// The first class of a source file, compiled in memory. On failure returns null, having described the
// exception or set the closing message; the compiler has told its own refusal.
static jclass LoadSourceMain(JNIEnv *env, PlatformEncoding *encoding, const char *home, const LaunchPlan &plan,
                             Closing *closing) {
    jclass found = nullptr;
    switch (CompileSourceFile(env, home, encoding, plan, &found)) {
        case kSourceCompiled: return found;
        case kSourceFailed: ReportExceptionDescription(env); break;
        case kSourceNoCompiler: SetClosing(closing, kNoCompiler); break;
        case kSourceNotCompiled: break;
    }
    return nullptr;
}

// The main JAR's launcher agent, whose agentmain runs before the main class is loaded, so that its transformers
// see that class and what its initialisation loads. A dry run runs none. False when the run ends here, the reason
// reported.
static bool RunJarAgent(JavaVM *vm, JNIEnv *env, const MainThreadArgs &args, PlatformEncoding *encoding) {
    const LaunchPlan &plan = *args.plan;
    if (plan.launcherAgent.agentClass == nullptr || plan.dryRun) return true;
    return RunLauncherAgent(vm, env, args.installation->home, encoding, plan.jarfile, plan.launcherAgent);
}

// The class whose main method runs: of the main module, of the source file, or named by the command line or
// the JAR's manifest (after the JAR's launcher agent ran). On failure returns null, having described the exception
// or set the closing message, or with the agent's failure reported.
static jclass FindMainClass(JavaVM *vm, JNIEnv *env, PlatformEncoding *encoding, const MainThreadArgs &args,
                            Closing *closing) {
    const LaunchPlan &plan = *args.plan;
    const char *home = args.installation->home;
    if (plan.mainModule != nullptr) return LoadModuleMain(env, encoding, home, plan.mainModule, closing);
    if (plan.sourceFile != nullptr) return LoadSourceMain(env, encoding, home, plan, closing);
    jstring name = MainClassName(env, encoding, plan, closing);
    if (name == nullptr || !RunJarAgent(vm, env, args, encoding)) return nullptr;
    return LoadMainClass(env, plan, name, closing);
}

// The program's arguments as a Java array: the words of the record after the operand that count.
static jobjectArray ProgramArguments(JNIEnv *env, PlatformEncoding *encoding, const LaunchPlan &plan) {
    jobjectArray array = NewStringArray(env, plan.appArgc);
    int n = 0;
    for (int i = 0; array != nullptr && i < plan.programWordCount; i++) {
        const CommandWord &word = plan.programWords[i];
        if (Counts(word) && !SetPlatformStringElement(env, encoding, array, n++, word.text)) return nullptr;
    }
    return array;
}

// Runs the main method; returns the result (1 on every failure) and may set the closing message. A dry run
// stops before it, with 0.
static int RunMainClass(JavaVM *vm, JNIEnv *env, const MainThreadArgs &args, Closing *closing) {
    const LaunchPlan &plan = *args.plan;
    PlatformEncoding encoding;
    jclass mainClass = FindMainClass(vm, env, &encoding, args, closing);
    if (mainClass == nullptr) return 1;
    // A tool wrapper's tool class keeps the one form; the general launcher's main class may take every form the
    // VM's release defines.
    MainMethodRule rule = args.known->toolWrapper ? kMainPublicStaticOnly
                                                  : MainMethodRuleOf(FeatureRelease(*args.known), plan.enablePreview);
    MainMethod main;
    if (!FindMain(env, mainClass, rule, &main, closing)) return 1;
    if (plan.dryRun) return 0;
    jobjectArray mainArgs = ProgramArguments(env, &encoding, plan);
    if (mainArgs == nullptr) {
        ReportExceptionDescription(env);
        return 1;
    }
    // What the launcher traced must not trail what the application prints.
    fflush(stdout);
    CallMainMethod(env, mainClass, main, mainArgs);
    int result = ExceptionPending(env) ? 1 : 0;
    if ((*vm)->DetachCurrentThread(vm) != JNI_OK) {
        SetClosing(closing, kDetachFailed);
        return 1;
    }
    return result;
}

// What the information options ask about modules: the list, or the descriptors. Returns the result.
static int ShowModules(JNIEnv *env, const LaunchPlan &plan, const char *home, Closing *closing) {
    PlatformEncoding encoding;
    const char *missing = nullptr;
    bool shown = plan.listModules ? ListModules(env, home, &encoding, plan)
                                  : DescribeModules(env, home, &encoding, plan, &missing);
    if (shown) return 0;
    if (ExceptionPending(env)) ReportExceptionDescription(env);
    else if (missing != nullptr) SetClosing(closing, kModuleNotFound, missing);
    return 1;
}

// Whether the reader of `fd`, a pipe, has gone away.
static bool ReaderGone(int fd) {
    pollfd end = {fd, POLLOUT, 0};
    return poll(&end, 1, 0) == 1 && (end.revents & POLLERR) != 0;
}

// What the run printed on standard output must all arrive: the launcher's own text, and the Java side's when
// `javaWrote`. A reader that went away ends the run as a closed pipe ends any writer (the VM ignores that signal,
// and the Java streams keep their errors); any other failed write ends it with status 1 and a message. Returns
// `result` when everything arrived.
static int OutputStatus(JNIEnv *env, const char *home, bool javaWrote, int result) {
    bool failed = fflush(stdout) != 0 || ferror(stdout) != 0;
    failed = (javaWrote && StandardOutputFailed(env, home)) || failed;
    if (!failed) return result;
    if (ReaderGone(STDOUT_FILENO)) {
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
    }
    Warn("Error: could not write to standard output");
    return 1;
}

// The settings and the version, which come before anything runs. Returns false when the run ends here.
static bool ShowInformation(JNIEnv *env, const LaunchPlan &plan, const char *home, int *result) {
    *result = 0;
    if (plan.showSettings != nullptr && !ShowSettings(env, home, plan.showSettings)) {
        ReportExceptionDescription(env);
        *result = 1;
        return false;
    }
    if (!plan.printVersion && !plan.showVersion) return true;
    PrintJavaVersion(env, home, plan.versionToStandardOutput);
    if (ExceptionPending(env)) {
        ReportExceptionDescription(env);
        return false;
    }
    if (plan.printVersion) return false;
    if (!plan.versionToStandardOutput) fputc('\n', stderr);
    return true;
}

static bool NothingRuns(const LaunchPlan &plan) {
    return plan.jarfile == nullptr && plan.classname == nullptr && plan.mainModule == nullptr &&
           plan.sourceFile == nullptr;
}

// Everything after the VM exists; returns the result and may set the closing message.
static int RunApplication(JavaVM *vm, JNIEnv *env, const MainThreadArgs &args, long initializeMicros,
                          Closing *closing) {
    LaunchPlan &plan = *args.plan;
    const char *home = args.installation->home;
    int result = 0;
    if (!ShowInformation(env, plan, home, &result)) return OutputStatus(env, home, plan.versionToStandardOutput, result);
    if (plan.listModules || plan.describeModule != nullptr)
        return OutputStatus(env, home, true, ShowModules(env, plan, home, closing));
    if (NothingRuns(plan)) {
        if (plan.showSettings != nullptr) return 0;
        PrintUsage(args.installation->vms);
        if (KnowsTodaysWords(*args.known)) PrintTodaysOptions();
        return OutputStatus(env, home, false, 0);
    }
    FreeKnownVMs(&args.installation->vms);
    if (_launcher_debug) TraceApplication(plan, initializeMicros);
    return RunMainClass(vm, env, args, closing);
}

extern "C" int JavaMain(void *threadArgs) {
    const auto &args = *static_cast<const MainThreadArgs *>(threadArgs);
    JavaVM *vm = nullptr;
    JNIEnv *env = nullptr;

    long start = TraceClock();
    if (!InitializeJVM(args.plan, &vm, &env, args.entryPoints))
        Fatal(kExitFailure, "Could not create the Java virtual machine.");
    long initializeMicros = TraceClock() - start;
    if (args.plan->shutdownWatch.note != nullptr)
        WatchShutdown(env, args.installation->home, &args.plan->shutdownWatch);

    Closing closing;
    int result = RunApplication(vm, env, args, initializeMicros, &closing);

    // Waits for the application's other non-daemon threads.
    (*vm)->DestroyJavaVM(vm);
    if (args.plan->noExitErrorMessage == 0) ReportClosing(closing);
    return result;
}
