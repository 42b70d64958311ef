// The tool wrapper's command line: arguments beginning with "-J" go to the launcher (without the "-J"), in
// front of the tool class; everything else goes to the tool, after the compiled-in arguments.
#pragma once

#include "launcher_definition.h"

// Replaces *argc and *argv (the program name already removed) with the translated command line. Ends the
// process with status 1 on an argument that is exactly "-J".
void TranslateApplicationArgs(const LauncherDefinition &definition, int *argc, char ***argv);

// Whether `arg` is a launcher argument of a tool wrapper's command line: it begins with "-J".
inline bool IsLauncherArg(const char *arg) { return arg[0] == '-' && arg[1] == 'J'; }
