// Programs of one source file: the words of an executable script's first line, and the file itself, which must
// be there before the VM is created.
#pragma once

// A script whose first line is "#!/usr/bin/java --source 21" starts the launcher with "--source 21" as one word,
// since the kernel passes everything after the interpreter's path as one argument: its blanks separate the words
// again. *argc/*argv is main's command line; it becomes a new vector from STROV_MemAlloc when it is split.
void SplitScriptOptions(int *argc, char ***argv);

// Ends the run with status 1 and a message when the source file cannot be read.
void CheckSourceFile(const char *path);
