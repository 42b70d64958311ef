// The installation's shutdown hook (zarn.misc.ShutdownCause), which tells a watch of the run how the run ends:
// whether a signal's handler began the shutdown. The class-data archive keeps no archive of a run a signal
// ended, without taking any signal itself.
#pragma once

#include "jni_decls.h"
#include "launch_plan.h"

// Registers the hook for a copy of `watch` (its context must stay until the process ends), and tells it
// kShutdownWatched. Without the installation's class, or when the VM refuses the hook, the watch is told nothing;
// no exception is left pending either way.
void WatchShutdown(JNIEnv *env, const char *home, const ShutdownWatch *watch);
