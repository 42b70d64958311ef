// Where the launcher's own executable lies, and the installation (application home) it belongs to.
#pragma once

// The executable's absolute path (execname): from /proc/self/exe; without /proc, the name the kernel executed
// (AT_EXECFN) or else argv[0] (searched in "PATH" when it is a bare name), either only when it names this very
// program. A new text, or null when it cannot be found.
const char *SetExecname(const char *program);

// Whether the file at `path` holds the program this process runs: its ELF header, program headers and notes (the
// build ID among them) are the bytes the kernel mapped. Without /proc no device and inode of the running program
// can be had; a copy of the same build passes as it.
bool IsRunningImage(const char *path);

// The canonical absolute path of program `name` as a command line names it (absolute, relative to the current
// directory, or searched in "PATH"). A new text owned by the caller, or null.
char *FindExecName(const char *name);

// The canonical path of dir/name when that is an executable file, in a new text owned by the caller, else null.
char *Resolve(const char *dir, const char *name);

// 1 when `path` names a file that is not a directory and has its owner-execute bit set, else 0.
int ProgramExists(const char *path);

// The installation directory (application home) of the executable: its directory with "/bin" (and one
// architecture level below it) removed. Returns false, with an empty buffer, when the executable does not lie
// in such a bin directory.
bool ApplicationHomeOf(const char *executable, char *buffer, int size);
