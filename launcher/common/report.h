// Reporting helpers shared by the stages. Callers pass constant formats only, never outside text as a format.
#pragma once

#include "jni_decls.h"

// Writes the message and a newline to standard error when `always` is true.
void ReportErrorMessage(const char *message, bool always);

// Writes `format` with `text` for its single %s, then a newline, to standard error when `always` is true.
void ReportErrorMessage2(const char *format, const char *text, bool always);

// Reports the pending Java exception (and clears it).
void ReportExceptionDescription(JNIEnv *env);
