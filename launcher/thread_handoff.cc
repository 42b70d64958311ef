/*
 * Runs a continuation on a new joinable pthread with a chosen stack size. Its int result comes
 * back through the thread's void* return value. When the thread cannot be created, the
 * continuation runs on the calling thread instead.
 */
#include "thread_handoff.h"

#include <pthread.h>
#include <stdint.h>

// Packs the function and its argument into the single pointer pthread_create passes along. It
// stays on the caller's stack, which remains in place because ContinueInNewThread joins before
// returning.
struct Continuation {
    int (*function)(void *);
    void *args;
};

static void *RunContinuation(void *start) {
    const auto *continuation = static_cast<const Continuation *>(start);
    // The int result is widened through intptr_t into the void* return, and is narrowed back after
    // the join.
    return reinterpret_cast<void *>(static_cast<intptr_t>(continuation->function(continuation->args)));
}

int ContinueInNewThread(int (*continuation)(void *), jlong stackSize, void *args) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
    // A size the system refuses leaves the thread with the default stack.
    if (stackSize > 0) pthread_attr_setstacksize(&attributes, static_cast<size_t>(stackSize));

    Continuation start = {continuation, args};
    pthread_t thread;
    int result;
    if (pthread_create(&thread, &attributes, RunContinuation, &start) == 0) {
        void *threadResult = nullptr;
        pthread_join(thread, &threadResult);
        result = static_cast<int>(reinterpret_cast<intptr_t>(threadResult));
    } else {
        result = continuation(args);
    }
    pthread_attr_destroy(&attributes);
    return result;
}
