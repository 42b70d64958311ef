#include "shipped_classes.h"

#include <stdio.h>

#include "file_read.h"
#include "strov.h"

// A class file larger than this is not one of the installation's classes.
static const size_t kMaxClassFileSize = 1 << 20;

// The installation's class file home/classes/<name>.class, in a new block; null when the home is unknown, the
// path does not fit, or the file is not a regular file of a plausible size.
static jbyte *ReadInstallationClassFile(const char *home, const char *name, jsize *length) {
    char path[kPathSize];
    int written = snprintf(path, sizeof path, "%s/classes/%s.class", home, name);
    if (home[0] == '\0' || written <= 0 || static_cast<size_t>(written) >= sizeof path) return nullptr;
    FileReadRules rules = {};
    rules.limit = kMaxClassFileSize;
    rules.regularOnly = true;
    FileText file;
    if (ReadBoundedFile(path, rules, &file) != kFileRead) return nullptr;
    if (file.length == 0) {
        STROV_MemFree(file.text);
        return nullptr;
    }
    *length = static_cast<jsize>(file.length);
    return reinterpret_cast<jbyte *>(file.text);
}

// Defines the installation's class `name` with `loader` (null: the bootstrap loader) from its bytes, which it
// releases; null with the definition's exception pending.
static jclass DefineClassFile(JNIEnv *env, const char *name, jobject loader, jbyte *bytes, jsize length) {
    jclass defined = (*env)->DefineClass(env, name, loader, bytes, length);
    STROV_MemFree(bytes);
    return defined;
}

// The class as the VM finds it on the class path into *found, and null; failing that, the bytes of the
// installation's class file with the look-up's exception cleared, or null with the exception left pending when
// the installation has no such file.
static jbyte *ClassFileUnlessFound(JNIEnv *env, const char *home, const char *name, jclass *found, jsize *length) {
    *found = (*env)->FindClass(env, name);
    if (*found != nullptr) return nullptr;
    jbyte *bytes = ReadInstallationClassFile(home, name, length);
    if (bytes != nullptr) (*env)->ExceptionClear(env);
    return bytes;
}

jclass FindInstallationClass(JNIEnv *env, const char *home, const char *name) {
    jclass found = nullptr;
    jsize length = 0;
    jbyte *bytes = ClassFileUnlessFound(env, home, name, &found, &length);
    // Only a class the class path lacks is the installation's own, defined by the bootstrap loader.
    return bytes != nullptr ? DefineClassFile(env, name, nullptr, bytes, length) : found;
}

jclass DefineInstallationClass(JNIEnv *env, const char *home, const char *name) {
    jsize length = 0;
    jbyte *bytes = ReadInstallationClassFile(home, name, &length);
    return bytes != nullptr ? DefineClassFile(env, name, nullptr, bytes, length) : nullptr;
}

jclass FindApplicationHelperClass(JNIEnv *env, const char *home, const char *name, jobject loader,
                                  const char *const *nested, int nestedCount) {
    jclass found = nullptr;
    jsize length = 0;
    jbyte *bytes = ClassFileUnlessFound(env, home, name, &found, &length);
    if (bytes == nullptr) return found;
    for (int i = 0; i < nestedCount; i++) {
        jsize nestedLength = 0;
        jbyte *nestedBytes = ReadInstallationClassFile(home, nested[i], &nestedLength);
        if (nestedBytes != nullptr && DefineClassFile(env, nested[i], loader, nestedBytes, nestedLength) == nullptr) {
            STROV_MemFree(bytes);
            return nullptr;
        }
    }
    return DefineClassFile(env, name, loader, bytes, length);
}
