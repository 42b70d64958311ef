// The tool's class-data archive in the user's cache directory: where it lives, which run may write it (a lock
// beside it), how the launcher vouches for it (a stamp beside it), and the VM options that map or create it.
#pragma once

// Adds the options that make the VM map or create the launcher's class-data archive, when the launcher was
// built with one or the command line switched it on. Call once the VM option list is otherwise complete, before
// the VM is created. `jvmpath` is the VM library's path; `runsTool` is false when the run only prints the
// version or the usage. Never ends the run and prints nothing but trace lines; when no archive is wanted it
// touches no file and adds no option. A run that asks the VM to write an archive finishes the work at exit.
void AddClassDataArchiveOptions(const char *jvmpath, bool runsTool);
