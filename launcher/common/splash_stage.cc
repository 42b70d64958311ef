/*
 * Shows the splash image named by the hand-over variables. The image is unpacked from the JAR when
 * one is named, otherwise loaded from the file, and then both names are recorded.
 */
#include <stdlib.h>

#include "splash_bridge.h"
#include "strov.h"

void ShowSplashScreen(void) {
    const char *jarName = getenv("_JAVA_SPLASH_JAR");
    const char *fileName = getenv("_JAVA_SPLASH_FILE");
    // With a JAR, fileName names the entry inside it; the names are recorded even when unpacking
    // fails.
    if (jarName != nullptr) {
        int size = 0;
        void *image = STROV_JarUnpackFile(jarName, fileName, &size);
        if (image != nullptr) {
            DoSplashInit();
            DoSplashLoadMemory(image, size);
            STROV_MemFree(image);
        }
    } else if (fileName == nullptr) {
        return;
    } else {
        DoSplashInit();
        DoSplashLoadFile(fileName);
    }
    DoSplashSetFileJarName(fileName, jarName);
}
