/*
 * Forwards each splash operation to the splash library's entry point of the same name. It finds
 * that entry point through SplashProcAddress and caches it in a function-local static of its own.
 * When the entry point is missing, the call does nothing, and the two load calls return 0.
 */
#include "splash_bridge.h"

// Each operation looks its entry point up once it is first needed; a failed lookup is tried again next time.
template <typename Function>
static Function Lookup(Function *cache, const char *name) {
    // A null cache means the lookup either has not run or failed, so only a found address is kept.
    if (*cache == nullptr) *cache = reinterpret_cast<Function>(SplashProcAddress(name));
    return *cache;
}

void DoSplashInit(void) {
    static void (*proc)(void) = nullptr;
    if (Lookup(&proc, "SplashInit") != nullptr) proc();
}

int DoSplashLoadMemory(void *bytes, int size) {
    static int (*proc)(void *, int) = nullptr;
    // When the entry point cannot be found, the result is 0 and the image data is never passed on.
    return Lookup(&proc, "SplashLoadMemory") != nullptr ? proc(bytes, size) : 0;
}

int DoSplashLoadFile(const char *path) {
    static int (*proc)(const char *) = nullptr;
    return Lookup(&proc, "SplashLoadFile") != nullptr ? proc(path) : 0;
}

void DoSplashSetFileJarName(const char *fileName, const char *jarName) {
    static void (*proc)(const char *, const char *) = nullptr;
    if (Lookup(&proc, "SplashSetFileJarName") != nullptr) proc(fileName, jarName);
}

void DoSplashClose(void) {
    static void (*proc)(void) = nullptr;
    if (Lookup(&proc, "SplashClose") != nullptr) proc();
}
