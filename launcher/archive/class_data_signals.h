// How a run that makes an archive ends on a signal: as it would without the archive.
#pragma once

#include "jni_decls.h"

// Both VMs write the archive, or VM 25 its recording, inside their own exit, after the shutdown hooks and before
// the process ends. A SIGINT early in a recording run on VM 25 thus halted a VM still starting (status 1,
// "Runtime.exit(130) logging failed"), or kept it recording for a second while the tool's main thread went on
// and failed ("Shutdown in progress" and a dump of Maven's class path). So such a run's VM leaves SIGINT,
// SIGTERM and SIGHUP alone ("-Xrs"), and the launcher takes them (unless ignored) before the VM is created: the
// first one runs the shutdown hooks as the VM's own handler does, once the VM exists, and ends the process with
// the status the VM gives, 128 and the signal's number, without the VM's exit. Nothing is recorded or written,
// and the work at exit sees that status.
void TakeShutdownSignals(void);

// Hands the created VM over for the hooks. When a signal came while the VM was being created, the tool is not
// started: the calling thread waits for the process to end.
void ShutdownSignalsReachVm(JavaVM *vm);
