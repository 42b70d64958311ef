// The search for another runtime installation that meets a version requirement, and the execution of its
// launcher.
#pragma once

#include "strov.h"

// The path of the best installation meeting manifest->orvaVersion in the first directory of the search path
// that holds one with the launcher bin/<launcher> ("java", or a tool-launcher's tool), in a new text owned by the
// caller; null when none does.
char *LocateORVA(const ManifestSummary *manifest, const char *launcher);

// The best installation in one directory, as LocateORVA; null when the directory holds none.
char *ProcessDir(const ManifestSummary *manifest, const char *dirname, const char *launcher);

// 1 when dirname/entry/bin/<launcher> may be executed by the launcher's user, else 0.
int CheckSanity(const char *dirname, const char *entry, const char *launcher);

// Executes bin/<launcher> of `installation` under the name `launcher`, with the arguments `args` (whose first
// element it replaces), unless the running launcher belongs to that installation: then it returns. Failures end
// the process with status 1.
void ExecORVA(const char *installation, char **args, const char *launcher);

// Whether the executable path `executable` lies inside the installation directory `installation`.
bool BelongsToInstallation(const char *executable, const char *installation);
