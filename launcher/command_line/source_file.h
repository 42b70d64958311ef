// Programs of one source file: the file must be there before the VM is created.
#pragma once

// Ends the run with status 1 and a message when the source file cannot be read.
void CheckSourceFile(const char *path);
