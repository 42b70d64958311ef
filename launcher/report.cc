/*
 * Writes the launcher's messages to standard error, one line each, and ends the process on fatal
 * errors or once standard output has been written.
 */
#include "report.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

LAUNCHER_PRINTF(1, 0) static void WriteLine(const char *format, va_list arguments) {
    vfprintf(stderr, format, arguments);
    fputc('\n', stderr);
}

void Fatal(ExitStatus status, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(format, arguments);
    va_end(arguments);
    exit(status);
}

void Warn(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(format, arguments);
    va_end(arguments);
}

void ReportExceptionDescription(JNIEnv *env) { (*env)->ExceptionDescribe(env); }

void ExitAfterOutput(ExitStatus status) {
    // fflush reports a failure to write what is still buffered, and ferror catches an error
    // already recorded by an earlier write, such as a closed pipe.
    if (fflush(stdout) != 0 || ferror(stdout) != 0)
        Fatal(kExitFailure, "Error: could not write to standard output: %s", strerror(errno));
    exit(status);
}
