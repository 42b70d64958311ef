#include "report.h"

#include <stdio.h>

void ReportErrorMessage(const char *message, bool always) {
    if (always) fprintf(stderr, "%s\n", message);
}

// Every caller passes a constant format with one %s; the format never comes from outside.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void ReportErrorMessage2(const char *format, const char *text, bool always) {
    if (!always) return;
    fprintf(stderr, format, text);
    fputc('\n', stderr);
}
#pragma GCC diagnostic pop

void ReportExceptionDescription(JNIEnv *env) { (*env)->ExceptionDescribe(env); }
