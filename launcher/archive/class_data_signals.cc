#include "class_data_signals.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

// The signal handler's state, and the VM it hands to the thread that ends the run.
static sem_t g_signalled;
static sem_t g_created;
static volatile sig_atomic_t g_signal = 0;
static JavaVM *g_vm = nullptr;

static void OnShutdownSignal(int signal) {
    if (g_signal != 0) return;
    g_signal = signal;
    sem_post(&g_signalled);
}

static void OnQuit(int) {}

static void Wait(sem_t *semaphore) {
    while (sem_wait(semaphore) != 0) {
    }
}

// Waits for the first signal and the VM, then does what the VM's own handler does (Runtime.exit with 128 and the
// signal's number) but the VM's exit: the shutdown hooks, then the C library's exit.
static void *EndOnSignal(void *) {
    Wait(&g_signalled);
    Wait(&g_created);
    JNIEnv *env = nullptr;
    if ((*g_vm)->AttachCurrentThreadAsDaemon(g_vm, reinterpret_cast<void **>(&env), nullptr) == JNI_OK) {
        jclass shutdown = (*env)->FindClass(env, "java/lang/Shutdown");
        jmethodID runHooks = shutdown != nullptr ? (*env)->GetStaticMethodID(env, shutdown, "runHooks", "()V") : nullptr;
        if (runHooks != nullptr) (*env)->CallStaticVoidMethod(env, shutdown, runHooks);
        (*env)->ExceptionClear(env);
    }
    exit(128 + g_signal);
}

void TakeShutdownSignals(void) {
    pthread_attr_t attributes;
    pthread_t thread;
    if (sem_init(&g_signalled, 0, 0) != 0 || sem_init(&g_created, 0, 0) != 0 || pthread_attr_init(&attributes) != 0)
        return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    bool started = pthread_create(&thread, &attributes, EndOnSignal, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return;
    struct sigaction action = {};
    action.sa_handler = OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int signal : kSignals) {
        struct sigaction current;
        // A handler, unlike an ignored signal, does not pass on to the programs the tool starts.
        action.sa_handler = signal == SIGQUIT ? OnQuit : OnShutdownSignal;
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
}

void ShutdownSignalsReachVm(JavaVM *vm) {
    g_vm = vm;
    sem_post(&g_created);
    if (g_signal == 0) return;
    for (;;) pause();
}
