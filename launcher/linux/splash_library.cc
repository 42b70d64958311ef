/*
 * Opens the splash-screen library on the first symbol lookup, keeps its handle for later lookups,
 * and closes it on request.
 */
#include <dlfcn.h>

#include "splash_bridge.h"

static void *hSplashLib = nullptr;

void *SplashProcAddress(const char *name) {
    if (hSplashLib == nullptr) hSplashLib = dlopen(SPLASHSCREEN_SO, RTLD_LAZY | RTLD_GLOBAL);
    if (hSplashLib == nullptr) return nullptr;
    return dlsym(hSplashLib, name);
}

void SplashFreeLibrary(void) {
    if (hSplashLib == nullptr) return;
    dlclose(hSplashLib);
    hSplashLib = nullptr;
}
