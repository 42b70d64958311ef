#include "report.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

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
