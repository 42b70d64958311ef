// The splash screen: the run's splash image, shown through the splash library of the runtime, which decodes and
// shows it. The library is opened on first use; when it or one of its operations is missing, the operations do
// nothing.
#pragma once

// The library's file name, found through the library search path.
#define SPLASHSCREEN_SO "libsplashscreen.so"

// The splash library as this run opened it.
struct SplashLibrary {
    void *handle = nullptr;
};

// The address of the library's operation `name`, or null when the library or the operation is missing.
void *SplashProcAddress(SplashLibrary *library, const char *name);

void DoSplashInit(SplashLibrary *library);
int DoSplashLoadMemory(SplashLibrary *library, void *bytes, int size);
int DoSplashLoadFile(SplashLibrary *library, const char *path);
void DoSplashSetFileJarName(SplashLibrary *library, const char *fileName, const char *jarName);

// Shows the splash image, if any: the image file `fileName`, or with `jarName` the entry of that name in the JAR
// (the plan's splash image, which the version selection set).
void ShowSplashScreen(const char *fileName, const char *jarName);
