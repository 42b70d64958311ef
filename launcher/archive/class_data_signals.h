// How a run that makes an archive ends on a signal: as it would without the archive.
#pragma once

#include "jni_decls.h"

// VM 25 records inside its own exit, after the shutdown hooks and before the process ends, for about a second.
// A SIGINT early in a recording run thus halted a VM still starting (status 1, "Runtime.exit(130) logging
// failed"), or kept it recording while the tool's main thread went on and failed ("Shutdown in progress" and a
// dump of Maven's class path). VM 17, which writes its archive inside its exit, showed the same dump under load.
// So the VM that makes an archive leaves SIGINT, SIGTERM, SIGHUP and SIGQUIT alone ("-Xrs"), and the launcher
// takes them (those not ignored) before the VM is created. The first of the three runs the shutdown hooks as the
// VM's own handler does, once the VM exists, and ends the process with the status the VM gives, 128 and the
// signal's number, without the VM's exit: nothing is recorded or written, and the work at exit sees that status.
// SIGQUIT does nothing: under -Xrs the VM has no handler of its own that would print a thread dump.
void TakeShutdownSignals(void);

// Hands the created VM over for the hooks. When a signal came while the VM was being created, the tool is not
// started: the calling thread waits for the process to end.
void ShutdownSignalsReachVm(JavaVM *vm);
