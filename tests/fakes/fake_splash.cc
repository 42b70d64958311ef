// A splash library for end-to-end tests: records every call the launcher makes, in order, in the file named by
// FAKE_SPLASH_RECORD. Built also without "SplashLoadFile".
#include <stdio.h>
#include <stdlib.h>

#include <initializer_list>

#include <zlib.h>

namespace {

// Appends one line: the call's name and its arguments, separated by blanks.
void Record(const char *call, const char *a = nullptr, const char *b = nullptr) {
    const char *path = getenv("FAKE_SPLASH_RECORD");
    if (path == nullptr) return;
    FILE *file = fopen(path, "a");
    if (file == nullptr) return;
    fputs(call, file);
    for (const char *argument : {a, b})
        if (argument != nullptr) fprintf(file, " %s", argument);
    fputc('\n', file);
    fclose(file);
}

__attribute__((constructor)) void Loaded() { Record("loaded"); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void SplashInit(void) { Record("init"); }

__attribute__((visibility("default"))) int SplashLoadMemory(void *bytes, int size) {
    char text[64];
    snprintf(text, sizeof text, "%d crc=%08lx", size,
             crc32(0, static_cast<const Bytef *>(bytes), static_cast<uInt>(size)));
    Record("memory", text);
    return 1;
}

#ifndef FAKE_SPLASH_WITHOUT_LOAD_FILE
__attribute__((visibility("default"))) int SplashLoadFile(const char *path) {
    Record("file", path);
    return 1;
}
#endif

__attribute__((visibility("default"))) void SplashSetFileJarName(const char *file, const char *jar) {
    Record("names", file != nullptr ? file : "(null)", jar != nullptr ? jar : "(null)");
}

__attribute__((visibility("default"))) void SplashClose(void) { Record("close"); }

}  // extern "C"
