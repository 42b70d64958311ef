// Compiles Java sources without any program of a Java installation: creates a VM from the given VM library
// and runs the compiler of its class library (javax.tools) with the remaining arguments.
//
//   compile-java <path of libjvm.so> <compiler arguments...>
//
// Exits with the compiler's result, or 2 when the VM or its compiler cannot be used.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include "jni_decls.h"

// What main hands to the VM thread and what the thread hands back; result stays 2 until Compile
// has run, so every early return of RunJob leaves the failure status.
struct Job {
    const char *libjvm;
    int argc;
    char **argv;
    int result;
};

// Prints any pending Java exception before the message and returns 2, so each caller can return
// its result as the exit status; env is null before the VM exists.
static int Fail(const char *what, JNIEnv *env) {
    if (env != nullptr && (*env)->ExceptionOccurred(env) != nullptr) (*env)->ExceptionDescribe(env);
    fprintf(stderr, "compile-java: %s\n", what);
    return 2;
}

// Builds a String[] of argc elements from argv; null when the class, the array or a string cannot
// be made, with the VM's exception left pending for Fail to describe.
static jobjectArray CompilerArguments(JNIEnv *env, int argc, char **argv) {
    jclass stringClass = (*env)->FindClass(env, "java/lang/String");
    if (stringClass == nullptr) return nullptr;
    jobjectArray array = (*env)->NewObjectArray(env, argc, stringClass, nullptr);
    for (int i = 0; array != nullptr && i < argc; i++) {
        jstring arg = (*env)->NewStringUTF(env, argv[i]);
        if (arg == nullptr) return nullptr;
        (*env)->SetObjectArrayElement(env, array, i, arg);
    }
    return array;
}

static int Compile(JNIEnv *env, int argc, char **argv) {
    jclass provider = (*env)->FindClass(env, "javax/tools/ToolProvider");
    if (provider == nullptr) return Fail("no javax.tools.ToolProvider in this VM", env);
    jmethodID getCompiler =
        (*env)->GetStaticMethodID(env, provider, "getSystemJavaCompiler", "()Ljavax/tools/JavaCompiler;");
    if (getCompiler == nullptr) return Fail("no getSystemJavaCompiler", env);
    // getSystemJavaCompiler returns null, without an exception, when the class library provides no
    // compiler.
    jobject compiler = (*env)->CallStaticObjectMethod(env, provider, getCompiler);
    if (compiler == nullptr) return Fail("this VM's class library has no Java compiler", env);
    jclass tool = (*env)->FindClass(env, "javax/tools/Tool");
    if (tool == nullptr) return Fail("no javax.tools.Tool", env);
    // run is looked up on the Tool interface and called on the compiler object, so the call
    // reaches the compiler's own implementation.
    jmethodID run = (*env)->GetMethodID(
        env, tool, "run", "(Ljava/io/InputStream;Ljava/io/OutputStream;Ljava/io/OutputStream;[Ljava/lang/String;)I");
    if (run == nullptr) return Fail("no Tool.run", env);
    jobjectArray args = CompilerArguments(env, argc, argv);
    if (args == nullptr) return Fail("cannot build the argument array", env);
    // Null streams make the compiler use System.in, System.out and System.err; its int result, 0
    // on success, becomes the exit status.
    jint result = (*env)->CallIntMethod(env, compiler, run, nullptr, nullptr, nullptr, args);
    if ((*env)->ExceptionOccurred(env) != nullptr) return Fail("the compiler threw", env);
    return result;
}

static void *RunJob(void *arg) {
    auto *job = static_cast<Job *>(arg);
    job->result = 2;
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
    // with dlerror's message.
    void *library = dlopen(job->libjvm, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        fprintf(stderr, "compile-java: %s\n", dlerror());
        return nullptr;
    }
    auto create = reinterpret_cast<CreateJavaVM_t>(dlsym(library, "JNI_CreateJavaVM"));
    if (create == nullptr) {
        Fail("the VM library has no JNI_CreateJavaVM", nullptr);
        return nullptr;
    }
    // -Xshare:auto maps a class-data archive when one can be used and runs without it otherwise.
    JavaVMOption options[] = {{const_cast<char *>("-Xshare:auto"), nullptr}};
    // ignoreUnrecognized is false, so an option the VM does not know makes creation fail instead
    // of being skipped.
    JavaVMInitArgs initArgs = {JNI_VERSION_1_2, 1, options, JNI_FALSE};
    JavaVM *vm = nullptr;
    JNIEnv *env = nullptr;
    if (create(&vm, reinterpret_cast<void **>(&env), &initArgs) != JNI_OK) {
        Fail("cannot create the VM", nullptr);
        return nullptr;
    }
    job->result = Compile(env, job->argc, job->argv);
    (*vm)->DetachCurrentThread(vm);
    (*vm)->DestroyJavaVM(vm);
    return nullptr;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: compile-java <libjvm.so> <compiler arguments...>\n");
        return 2;
    }
    // argv[1] is the VM library and the rest go to the compiler; with argc 2 the compiler gets an
    // empty array.
    Job job = {argv[1], argc - 2, argv + 2, 2};
    // The VM wants a roomy stack and a thread of its own rather than the process's first thread.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 16 << 20 is 16 MiB.
    pthread_attr_setstacksize(&attributes, 16 << 20);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, RunJob, &job) != 0) return Fail("cannot start a thread", nullptr);
    // job.result is read only after the join, once RunJob has finished writing it.
    pthread_join(thread, nullptr);
    return job.result;
}
