#include "tool_translation.h"

#include "report.h"
#include "strov.h"

void TranslateApplicationArgs(const LauncherDefinition &definition, int *argc, char ***argv) {
    int count = *argc;
    char **args = *argv;
    const char *const *java_args = definition.java_args;
    int java_args_count = definition.java_args_count;
    auto **translated = static_cast<char **>(STROV_MemAlloc((count + java_args_count + 1) * sizeof(char *)));
    int n = 0;

    // The VM's texts are not copied: a "-J" argument is used from its third character on.
    for (int i = 0; i < java_args_count; i++)
        if (IsLauncherArg(java_args[i])) translated[n++] = const_cast<char *>(java_args[i]) + 2;
    for (int i = 0; i < count; i++) {
        if (!IsLauncherArg(args[i])) continue;
        if (args[i][2] == '\0') Fatal(kExitFailure, "Error: the -J option should not be followed by a space.");
        translated[n++] = args[i] + 2;
    }
    for (int i = 0; i < java_args_count; i++)
        if (!IsLauncherArg(java_args[i])) translated[n++] = const_cast<char *>(java_args[i]);
    for (int i = 0; i < count; i++)
        if (!IsLauncherArg(args[i])) translated[n++] = args[i];
    translated[n] = nullptr;

    *argc = n;
    *argv = translated;
}
