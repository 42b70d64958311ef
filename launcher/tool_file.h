// The tool-launcher: one prebuilt launcher for every tool that a file defines. Started under a tool's name (a
// copy or hard link named bin/<name>, or a symbolic link named <name> anywhere that leads to the executable),
// it reads lib/<name>.tool of its own installation, the installation of /proc/self/exe, and runs as the
// launcher that launcher_add_tool would have compiled from the same definition.
#pragma once

#include "launcher_definition.h"

struct Installation;

// The name the tool-launcher runs as: the file name of `program` (argv[0], the part after its last '/'), which a
// re-execution keeps. Under the tool-launcher's own name it explains itself and ends the process with status 1;
// a name that cannot name a file of lib/ ends it with a message and status 1.
const char *ToolNameOf(const char *program);

// The tool's release for the version selection, which runs before the installation is set up: the RELEASE of
// lib/<name>.tool of the installation of the executable (`program` is argv[0]), else `prebuiltRelease`. The
// selection asks only when a requirement must be checked against the running launcher itself, so the file is then
// read once more by the image that starts the VM; a fault of the file ends the run as in ReadToolFile.
const char *ToolRelease(const char *program, const char *name, const char *prebuiltRelease);

// Reads the tool's definition from lib/<name>.tool of the installation, once, in the image that starts the VM,
// and returns the launcher's definition for the rest of the run, in *loaded (which the caller keeps to the end):
// the file's words with the prebuilt definition's release text unless the file gives one. The installation's
// name becomes the tool's, so that the options file and the class-data archive are the tool's. A file that
// cannot be read, that another user may write or that holds a fault ends the process with status 1 and one
// message naming the file and, for a fault of a line, the line.
const LauncherDefinition &ReadToolFile(const LauncherDefinition &prebuilt, const char *name,
                                       Installation *installation, LauncherDefinition *loaded);
