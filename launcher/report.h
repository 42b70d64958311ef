// The one way the launcher tells its user that something went wrong: every message goes to standard error
// through these functions, and a fatal error ends the process where it is found, with one of the statuses below.
// Formats are constants checked by the compiler; outside text only ever travels as an argument.
#pragma once

#include "jni_decls.h"
#include "text.h"

// Program name used in messages: always "java", whatever name the launcher was started under.
constexpr const char *progname = "java";

// The launcher's exit statuses.
enum ExitStatus : int {
    kExitSuccess = 0,        // the main method returned normally; help, version and usage texts
    kExitFailure = 1,        // every other failure
    kExitNoRuntime = 2,      // the installation has no runtime directory
    kExitNoVmLibrary = 4,    // the chosen VM flavour's library does not exist
    kExitVmLibraryUnusable = 6,  // the VM library cannot be opened or lacks an entry point
};

// Writes the formatted message and a newline to standard error and ends the process with `status`, running
// the exit handlers (standard output is flushed).
[[noreturn]] void Fatal(ExitStatus status, const char *format, ...) LAUNCHER_PRINTF(2, 3);

// Ends the process with `status` once what it printed on standard output has all been written; a failed write
// ends it with status 1 and a message instead.
[[noreturn]] void ExitAfterOutput(ExitStatus status);

// Writes the formatted message and a newline to standard error; the run goes on.
void Warn(const char *format, ...) LAUNCHER_PRINTF(1, 2);

// Reports the pending Java exception (and clears it).
void ReportExceptionDescription(JNIEnv *env);
