// The bridge to the splash library, which decodes and shows the splash image. The library is opened on first
// use; when it or one of its operations is missing, the operations do nothing.
#pragma once

// The library's file name, found through the library search path.
#define SPLASHSCREEN_SO "libsplashscreen.so"

// The address of the library's operation `name`, or null when the library or the operation is missing.
void *SplashProcAddress(const char *name);

// Closes the library. The operations must not be used afterwards.
void SplashFreeLibrary(void);

void DoSplashInit(void);
int DoSplashLoadMemory(void *bytes, int size);
int DoSplashLoadFile(const char *path);
void DoSplashSetFileJarName(const char *fileName, const char *jarName);
void DoSplashClose(void);

// Shows the splash image named by the hand-over variables, if any.
void ShowSplashScreen(void);
