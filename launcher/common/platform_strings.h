// Native texts (arguments, class names, paths) turned into Java strings, decoded by the VM with the encoding
// it reports for the platform. Failures give null with the VM's exception left pending.
#pragma once

#include "jni_decls.h"

jstring NewPlatformString(JNIEnv *env, const char *text);
jobjectArray NewPlatformStringArray(JNIEnv *env, char **texts, int count);
