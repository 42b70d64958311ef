// Where the launcher's own executable lies, and the installation (application home) it belongs to.
#pragma once

// Finds and keeps the executable's absolute path: from /proc/self/exe, else by searching for argv[0]. The first
// successful call fixes it; later calls return it. Null when it cannot be found.
const char *SetExecname(char **argv);

// The kept executable path, or null.
const char *GetExecname(void);

// The canonical absolute path of program `name` as a command line names it (absolute, relative to the current
// directory, or searched in "PATH"). A new text owned by the caller, or null.
char *FindExecName(const char *name);

// The canonical path of dir/name when that is an executable file, in a new text owned by the caller, else null.
char *Resolve(const char *dir, const char *name);

// 1 when `path` names a file that is not a directory and has its owner-execute bit set, else 0.
int ProgramExists(const char *path);

// The installation directory of the executable: its directory with "/bin" (and one architecture level below
// it) removed. Returns false, with an empty buffer, when the executable does not lie in such a bin directory,
// and false with the buffer untouched when the executable's path is unknown.
bool GetApplicationHome(char *buffer, int size);

// Derives the application home from an executable path; the part of GetApplicationHome that tests can call.
bool ApplicationHomeOf(const char *executable, char *buffer, int size);
