#include "version_class.h"

#include <stdio.h>
#include <sys/stat.h>

#include "exec_location.h"
#include "launcher.h"
#include "strov.h"

// A class file larger than this is not the version class.
static const long kMaxClassFileSize = 1L << 20;

// The version class file of the installation: home/classes/zarn/misc/Version.class. False when the home is
// unknown or the path does not fit.
static bool InstallationClassFile(char *path, size_t size) {
    char home[kPathSize];
    if (!GetApplicationHome(home, sizeof home)) return false;
    int length = snprintf(path, size, "%s/classes/" VERSION_CLASS_NAME ".class", home);
    return length > 0 && static_cast<size_t>(length) < size;
}

// The whole regular file at `path` in a new block, or null. `*length` receives its size.
static jbyte *ReadClassFile(const char *path, jsize *length) {
    FILE *file = fopen(path, "rb");
    if (file == nullptr) return nullptr;
    struct stat status;
    jbyte *bytes = nullptr;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        status.st_size <= kMaxClassFileSize) {
        size_t size = static_cast<size_t>(status.st_size);
        bytes = static_cast<jbyte *>(STROV_MemAlloc(size));
        if (fread(bytes, 1, size, file) == size) {
            *length = static_cast<jsize>(size);
        } else {
            STROV_MemFree(bytes);
            bytes = nullptr;
        }
    }
    fclose(file);
    return bytes;
}

jclass FindVersionClass(JNIEnv *env) {
    jclass found = (*env)->FindClass(env, VERSION_CLASS_NAME);
    if (found != nullptr) return found;

    char path[kPathSize];
    jsize length = 0;
    jbyte *bytes = InstallationClassFile(path, sizeof path) ? ReadClassFile(path, &length) : nullptr;
    if (bytes == nullptr) return nullptr;
    // The class path's answer is replaced by the installation's own class, defined by the bootstrap loader.
    (*env)->ExceptionClear(env);
    found = (*env)->DefineClass(env, VERSION_CLASS_NAME, nullptr, bytes, length);
    STROV_MemFree(bytes);
    return found;
}
