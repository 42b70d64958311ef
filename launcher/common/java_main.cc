#include "java_main.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jvm_cfg.h"
#include "launcher.h"
#include "option_parser.h"
#include "platform_strings.h"
#include "report.h"
#include "strov.h"
#include "trace_clock.h"
#include "usage.h"
#include "version_class.h"

// A closing message naming a class or a file; kept until the process ends.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
static const char *MessageWith(const char *format, const char *name) {
    size_t size = strlen(format) + strlen(name);
    char *message = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(message, size, format, name);
    return message;
}
#pragma GCC diagnostic pop

static bool ExceptionPending(JNIEnv *env) { return (*env)->ExceptionOccurred(env) != nullptr; }

static void PrintJavaVersion(JNIEnv *env) {
    jclass version = FindVersionClass(env);
    if (version == nullptr) return;
    jmethodID print = (*env)->GetStaticMethodID(env, version, "print", "()V");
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
static jstring GetMainClassName(JNIEnv *env, const char *jarname) {
    jclass jarFileClass = (*env)->FindClass(env, "java/util/jar/JarFile");
    if (jarFileClass == nullptr) return nullptr;
    jmethodID ctor = (*env)->GetMethodID(env, jarFileClass, "<init>", "(Ljava/lang/String;)V");
    if (ctor == nullptr) return nullptr;
    jstring path = NewPlatformString(env, jarname);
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
    jstring attributeName = NewPlatformString(env, "Main-Class");
    if (attributeName == nullptr) return nullptr;
    return (*env)->CallObjectMethod(env, attributes, getValue, attributeName);
}

// How long the VM's creation took, when tracing; written by JavaMain, traced with the application.
static long initializeMicros = 0;

static void TraceApplication(const MainThreadArgs *args) {
    printf("%ld micro seconds to InitializeJVM\n", initializeMicros);
    printf("Main-Class is '%s'\n", args->className != nullptr ? args->className : "");
    printf("Apps' argc is %d\n", args->argc);
    for (int i = 0; i < args->argc; i++) printf("    argv[%2d] = '%s'\n", i, args->argv[i]);
}

// The main class's name as a Java string, from the JAR manifest or the command line. On failure returns null,
// having described the pending exception or set the closing message.
static jstring MainClassName(JNIEnv *env, const MainThreadArgs *args, const char **message) {
    if (args->jarFile != nullptr) {
        jstring name = GetMainClassName(env, args->jarFile);
        if (ExceptionPending(env)) {
            ReportExceptionDescription(env);
            return nullptr;
        }
        if (name == nullptr) *message = MessageWith("Failed to load Main-Class manifest attribute from\n%s", args->jarFile);
        return name;
    }
    jstring name = NewPlatformString(env, args->className);
    if (name == nullptr) *message = MessageWith("Failed to load Main Class: %s", args->className);
    return name;
}

// Loads the main class. On failure returns null, having described the exception and set the closing message.
static jclass LoadMainClass(JNIEnv *env, const MainThreadArgs *args, jstring name, const char **message) {
    const char *text = (*env)->GetStringUTFChars(env, name, nullptr);
    if (text == nullptr) {
        ReportExceptionDescription(env);
        return nullptr;
    }
    jclass mainClass = LoadClass(env, text);
    if (mainClass == nullptr) {
        ReportExceptionDescription(env);
        *message = MessageWith(args->jarFile != nullptr ? "Could not find the main class: %s. Program will exit."
                                                        : "Could not find the main class: %s.  Program will exit.",
                               text);
    }
    (*env)->ReleaseStringUTFChars(env, name, text);
    return mainClass;
}

// Finds the static main(String[]) and confirms it is public. On failure returns null, having described the
// exception or set the closing message.
static jmethodID FindPublicMain(JNIEnv *env, jclass mainClass, const char **message) {
    jmethodID mainID = (*env)->GetStaticMethodID(env, mainClass, "main", "([Ljava/lang/String;)V");
    if (mainID == nullptr) {
        if (ExceptionPending(env)) ReportExceptionDescription(env);
        else *message = "No main method found in specified class.";
        return nullptr;
    }
    jobject reflected = (*env)->ToReflectedMethod(env, mainClass, mainID, JNI_TRUE);
    if (reflected == nullptr) {
        ReportExceptionDescription(env);
        return nullptr;
    }
    jclass methodClass = (*env)->GetObjectClass(env, reflected);
    jmethodID getModifiers = methodClass != nullptr ? (*env)->GetMethodID(env, methodClass, "getModifiers", "()I")
                                                    : nullptr;
    if (getModifiers == nullptr || ExceptionPending(env)) {
        if (ExceptionPending(env)) ReportExceptionDescription(env);
        return nullptr;
    }
    jint modifiers = (*env)->CallIntMethod(env, reflected, getModifiers);
    if ((modifiers & 1) == 0) {
        *message = "Main method not public.";
        return nullptr;
    }
    return mainID;
}

// Runs the main method; returns the result (1 on every failure) and may set the closing message.
static int RunMainClass(JavaVM *vm, JNIEnv *env, const MainThreadArgs *args, const char **message) {
    jstring name = MainClassName(env, args, message);
    if (name == nullptr) return 1;
    jclass mainClass = LoadMainClass(env, args, name, message);
    if (mainClass == nullptr) return 1;
    jmethodID mainID = FindPublicMain(env, mainClass, message);
    if (mainID == nullptr) return 1;
    jobjectArray mainArgs = NewPlatformStringArray(env, args->argv, args->argc);
    if (mainArgs == nullptr) {
        ReportExceptionDescription(env);
        return 1;
    }
    // What the launcher traced must not trail what the application prints.
    fflush(stdout);
    (*env)->CallStaticVoidMethod(env, mainClass, mainID, mainArgs);
    int result = ExceptionPending(env) ? 1 : 0;
    if ((*vm)->DetachCurrentThread(vm) != JNI_OK) {
        *message = "Could not detach main thread.";
        return 1;
    }
    return result;
}

// Everything after the VM exists; returns the result and may set the closing message.
static int RunApplication(JavaVM *vm, JNIEnv *env, const MainThreadArgs *args, const char **message) {
    if (printVersion || showVersion) {
        PrintJavaVersion(env);
        if (ExceptionPending(env)) {
            ReportExceptionDescription(env);
            return 0;
        }
        if (printVersion) return 0;
        fputc('\n', stderr);
    }
    if (args->jarFile == nullptr && args->className == nullptr) {
        PrintUsage();
        return 0;
    }
    FreeKnownVMs();
    if (_launcher_debug) TraceApplication(args);
    return RunMainClass(vm, env, args, message);
}

extern "C" int JavaMain(void *threadArgs) {
    const auto *args = static_cast<const MainThreadArgs *>(threadArgs);
    VmEntryPoints entryPoints = args->entryPoints;
    JavaVM *vm = nullptr;
    JNIEnv *env = nullptr;

    long start = TraceClock();
    if (!InitializeJVM(&vm, &env, &entryPoints)) {
        ReportErrorMessage("Could not create the Java virtual machine.", true);
        exit(1);
    }
    initializeMicros = TraceClock() - start;

    const char *message = nullptr;
    int result = RunApplication(vm, env, args, &message);

    // Waits for the application's other non-daemon threads.
    (*vm)->DestroyJavaVM(vm);
    if (message != nullptr && noExitErrorMessage == 0) ReportErrorMessage(message, true);
    return result;
}
