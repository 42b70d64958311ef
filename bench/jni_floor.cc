// The least a program must do to run a Java class on a VM library: load the library, create the VM on a
// second thread with the given options, call the class's static main(String[]) with the given arguments,
// detach and destroy the VM. What the launcher adds on top of this is its own cost.
//
//   jni_floor LIBJVM MAIN-CLASS N OPTION... ARGUMENT...
//
// N options are handed to the VM as they are, except that one ending in ".pid=" gets this process's id
// appended; the remaining words are main's arguments. Exits with 0 when main returned normally, else 1.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "jni_decls.h"

struct Job {
    CreateJavaVM_t create;
    JavaVMInitArgs args;
    const char *mainClass;
    int argc;
    char **argv;
    int result;
};

static int Fail(JNIEnv *env, const char *what) {
    if ((*env)->ExceptionOccurred(env) != nullptr) (*env)->ExceptionDescribe(env);
    fprintf(stderr, "jni_floor: %s\n", what);
    return 1;
}

static int RunMain(JNIEnv *env, const Job *job) {
    jclass mainClass = (*env)->FindClass(env, job->mainClass);
    if (mainClass == nullptr) return Fail(env, "no main class");
    jmethodID main = (*env)->GetStaticMethodID(env, mainClass, "main", "([Ljava/lang/String;)V");
    if (main == nullptr) return Fail(env, "no main method");
    jclass stringClass = (*env)->FindClass(env, "java/lang/String");
    jobjectArray args = stringClass != nullptr ? (*env)->NewObjectArray(env, job->argc, stringClass, nullptr) : nullptr;
    if (args == nullptr) return Fail(env, "no argument array");
    for (int i = 0; i < job->argc; i++) {
        jstring arg = (*env)->NewStringUTF(env, job->argv[i]);
        if (arg == nullptr) return Fail(env, "no argument string");
        (*env)->SetObjectArrayElement(env, args, i, arg);
    }
    (*env)->CallStaticVoidMethod(env, mainClass, main, args);
    if ((*env)->ExceptionOccurred(env) != nullptr) return Fail(env, "main threw");
    return 0;
}

static void *RunJob(void *arg) {
    auto *job = static_cast<Job *>(arg);
    JavaVM *vm = nullptr;
    JNIEnv *env = nullptr;
    if (job->create(&vm, reinterpret_cast<void **>(&env), &job->args) != JNI_OK) {
        fprintf(stderr, "jni_floor: no VM\n");
        job->result = 1;
        return nullptr;
    }
    job->result = RunMain(env, job);
    if ((*vm)->DetachCurrentThread(vm) != JNI_OK) job->result = 1;
    (*vm)->DestroyJavaVM(vm);
    return nullptr;
}

int main(int argc, char **argv) {
    if (argc < 4 || atoi(argv[3]) > argc - 4) {
        fprintf(stderr, "usage: jni_floor LIBJVM MAIN-CLASS N OPTION... ARGUMENT...\n");
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        fprintf(stderr, "jni_floor: %s\n", dlerror());
        return 1;
    }
    auto create = reinterpret_cast<CreateJavaVM_t>(dlsym(library, "JNI_CreateJavaVM"));
    auto defaults = reinterpret_cast<GetDefaultJavaVMInitArgs_t>(dlsym(library, "JNI_GetDefaultJavaVMInitArgs"));
    if (create == nullptr || defaults == nullptr) {
        fprintf(stderr, "jni_floor: not a VM library\n");
        return 1;
    }

    int count = atoi(argv[3]);
    auto *options = static_cast<JavaVMOption *>(calloc(count > 0 ? count : 1, sizeof(JavaVMOption)));
    for (int i = 0; i < count; i++) {
        char *text = argv[4 + i];
        size_t length = strlen(text);
        if (length >= 5 && strcmp(text + length - 5, ".pid=") == 0) {
            char *withPid = static_cast<char *>(malloc(length + 21));
            snprintf(withPid, length + 21, "%s%d", text, static_cast<int>(getpid()));
            text = withPid;
        }
        options[i].optionString = text;
    }

    Job job = {create, {JNI_VERSION_1_2, count, options, JNI_FALSE}, argv[2], argc - 4 - count, argv + 4 + count, 1};

    JniInitArgs11 stack{};
    stack.version = JNI_VERSION_1_1;
    defaults(&stack);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stack.javaStackSize > 0) pthread_attr_setstacksize(&attributes, static_cast<size_t>(stack.javaStackSize));
    pthread_t thread;
    if (pthread_create(&thread, &attributes, RunJob, &job) != 0) return 1;
    pthread_join(thread, nullptr);
    return job.result;
}
