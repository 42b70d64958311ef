// The hand-off of the rest of the run to a second thread, the one that creates and runs the VM.
#pragma once

#include "jni_decls.h"

// Runs `continuation(args)` on a new joinable thread with `stackSize` bytes of stack when it is greater than
// zero, waits for it and returns its result. When the thread cannot be created, runs it on this thread.
int ContinueInNewThread(int (*continuation)(void *), jlong stackSize, void *args);
