// Native texts (arguments, class names, paths) turned into Java strings, decoded by the VM with the encoding
// it reports for the platform. Failures give null with the VM's exception left pending.
#pragma once

#include "jni_decls.h"


// The encoding the VM reports, asked for once it has given a value; a run's conversions share one.
struct PlatformEncoding {
    jstring name = nullptr;
};

jstring NewPlatformString(JNIEnv *env, PlatformEncoding *encoding, const char *text);
jobjectArray NewPlatformStringArray(JNIEnv *env, PlatformEncoding *encoding, const char *const *texts, int count);

// A new String[count], and one element of it set: false with the VM's exception pending when that fails.
jobjectArray NewStringArray(JNIEnv *env, int count);
bool SetPlatformStringElement(JNIEnv *env, PlatformEncoding *encoding, jobjectArray array, int index,
                              const char *text);
