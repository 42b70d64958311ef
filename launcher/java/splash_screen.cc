/*
 * Shows the launcher's splash screen through a library opened on first use, whose functions are
 * looked up by name at each call. The image comes either from an entry of the JAR, unpacked into
 * memory, or from a file. Each call does nothing, or returns 0, when the library or the function
 * is missing.
 */
#include "splash_screen.h"

#include <dlfcn.h>

#include "strov.h"

void *SplashProcAddress(SplashLibrary *library, const char *name) {
    // Only the first successful open is kept; a failed open is tried again on the next call.
    if (library->handle == nullptr) library->handle = dlopen(SPLASHSCREEN_SO, RTLD_LAZY | RTLD_GLOBAL);
    if (library->handle == nullptr) return nullptr;
    return dlsym(library->handle, name);
}

template <typename Function>
static Function Lookup(SplashLibrary *library, const char *name) {
    return reinterpret_cast<Function>(SplashProcAddress(library, name));
}

void DoSplashInit(SplashLibrary *library) {
    auto proc = Lookup<void (*)(void)>(library, "SplashInit");
    if (proc != nullptr) proc();
}

int DoSplashLoadMemory(SplashLibrary *library, void *bytes, int size) {
    auto proc = Lookup<int (*)(void *, int)>(library, "SplashLoadMemory");
    return proc != nullptr ? proc(bytes, size) : 0;
}

int DoSplashLoadFile(SplashLibrary *library, const char *path) {
    auto proc = Lookup<int (*)(const char *)>(library, "SplashLoadFile");
    return proc != nullptr ? proc(path) : 0;
}

void DoSplashSetFileJarName(SplashLibrary *library, const char *fileName, const char *jarName) {
    auto proc = Lookup<void (*)(const char *, const char *)>(library, "SplashSetFileJarName");
    if (proc != nullptr) proc(fileName, jarName);
}

void ShowSplashScreen(const char *fileName, const char *jarName) {
    if (jarName == nullptr && fileName == nullptr) return;
    // The library stays open for the life of the process: the splash screen lives on in the VM.
    SplashLibrary library;
    if (jarName != nullptr) {
        int size = 0;
        // When the entry cannot be unpacked, the library is never initialized, yet the names are
        // still handed on below.
        void *image = STROV_JarUnpackFile(jarName, fileName, &size);
        if (image != nullptr) {
            DoSplashInit(&library);
            DoSplashLoadMemory(&library, image, size);
            STROV_MemFree(image);
        }
    } else {
        DoSplashInit(&library);
        DoSplashLoadFile(&library, fileName);
    }
    DoSplashSetFileJarName(&library, fileName, jarName);
}
