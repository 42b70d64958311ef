// Stands in for another installation's launcher: records how it was started (its own path, its arguments and
// its environment) in the file named by RECORDING_LAUNCHER_FILE, and exits 0. The text of an argument file that
// a descriptor hands over ("@/proc/self/fd/N") is recorded too, as the other launcher would read it.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv) {
    const char *path = getenv("RECORDING_LAUNCHER_FILE");
    if (path == nullptr) return 0;
    FILE *file = fopen(path, "a");
    if (file == nullptr) return 1;
    char self[PATH_MAX + 1];
    ssize_t length = readlink("/proc/self/exe", self, PATH_MAX);
    self[length < 0 ? 0 : length] = '\0';
    fprintf(file, "exe %s\n", self);
    for (int i = 0; i < argc; i++) {
        fprintf(file, "arg %s\n", argv[i]);
        if (strncmp(argv[i], "@/proc/self/fd/", 15) != 0) continue;
        FILE *handed = fopen(argv[i] + 1, "r");
        char text[256] = "";
        size_t read = handed != nullptr ? fread(text, 1, sizeof text - 1, handed) : 0;
        text[read] = '\0';
        if (handed != nullptr) fclose(handed);
        fprintf(file, "argfile %s\n", text);
    }
    for (char **entry = environ; *entry != nullptr; entry++) fprintf(file, "env %s\n", *entry);
    fclose(file);
    return 0;
}
