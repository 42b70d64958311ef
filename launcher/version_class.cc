#include "version_class.h"

#include <stdio.h>

#include "file_read.h"
#include "launcher.h"
#include "strov.h"

// A class file larger than this is not the version class.
static const size_t kMaxClassFileSize = 1 << 20;

// The installation's version class file, home/classes/zarn/misc/Version.class, in a new block; null when the
// home is unknown, the path does not fit, or the file is not a regular file of a plausible size.
static jbyte *ReadInstallationClassFile(const char *home, jsize *length) {
    char path[kPathSize];
    int written = snprintf(path, sizeof path, "%s/classes/" VERSION_CLASS_NAME ".class", home);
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

jclass FindVersionClass(JNIEnv *env, const char *home) {
    jclass found = (*env)->FindClass(env, VERSION_CLASS_NAME);
    if (found != nullptr) return found;

    jsize length = 0;
    jbyte *bytes = ReadInstallationClassFile(home, &length);
    if (bytes == nullptr) return nullptr;
    // The class path's answer is replaced by the installation's own class, defined by the bootstrap loader.
    (*env)->ExceptionClear(env);
    found = (*env)->DefineClass(env, VERSION_CLASS_NAME, nullptr, bytes, length);
    STROV_MemFree(bytes);
    return found;
}
