// The site options file of a launcher: lib/<launcher name>.options under the application home, so that an
// administrator can tune a tool (heap size, system properties) without rebuilding it. Each line is one launcher
// argument, used as if it had been given with "-J" after the compiled-in launcher arguments and before the
// user's own, so that the user's options come later and win where the VM takes the last one.
#pragma once

#include <stddef.h>

// The largest options file the launcher reads, in bytes.
constexpr size_t kOptionsFileLimit = 1 << 20;

// Puts the options of the launcher's options file into the translated command line: after the compiled-in
// launcher arguments of a tool wrapper, in front of everything for the general launcher. Without the file the
// command line stays as it is. Ends the process with status 1, after one message naming the file (and the line),
// when the file cannot be read, is larger than kOptionsFileLimit or holds a line it cannot take.
void AddOptionsFile(int *argc, char ***argv);

// Splits the text of the options file `fileName` into its options: each line end becomes a NUL, blank lines
// and lines beginning with '#' are skipped. Returns the number of options and stores in *options a new vector
// (from STROV_MemAlloc, ending with a null entry) pointing into the text. Ends the process with status 1 at the
// first line that is not an option the launcher takes from the file; reads the table of known VMs for that.
int ReadOptionsText(char *text, size_t length, const char *fileName, char ***options);
