#include "shutdown_watch.h"

#include "shipped_classes.h"
#include "strov.h"

// The hook's native method, on the hook's thread: hands the note on to the watch it was registered for.
static void Noted(JNIEnv *, jclass, jlong watch, jboolean bySignal) {
    const auto *registered = reinterpret_cast<const ShutdownWatch *>(watch);
    registered->note(registered->context, bySignal ? kShutdownBySignal : kShutdownOtherwise);
}

void WatchShutdown(JNIEnv *env, const char *home, const ShutdownWatch *watch) {
    static const JNINativeMethod kNoted[] = {{"noted", "(JZ)V", reinterpret_cast<void *>(Noted)}};
    jclass hook = FindInstallationClass(env, home, SHUTDOWN_CAUSE_CLASS_NAME);
    jmethodID registerHook = nullptr;
    if (hook != nullptr && (*env)->RegisterNatives(env, hook, kNoted, 1) == JNI_OK)
        registerHook = (*env)->GetStaticMethodID(env, hook, "watch", "(J)V");
    if (registerHook != nullptr) {
        // The hook may run once every frame of the launcher's is gone: it gets a copy of its own.
        auto *kept = static_cast<ShutdownWatch *>(STROV_MemAlloc(sizeof(ShutdownWatch)));
        *kept = *watch;
        (*env)->CallStaticVoidMethod(env, hook, registerHook, reinterpret_cast<jlong>(kept));
        if ((*env)->ExceptionCheck(env) == JNI_FALSE) watch->note(watch->context, kShutdownWatched);
    }
    (*env)->ExceptionClear(env);
}
