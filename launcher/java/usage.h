// The launcher's help: the usage text and the help on non-standard options.
#pragma once

#include "jvm_cfg.h"

// Writes the usage text, with the installation's VM flavours, to standard output.
void PrintUsage(const KnownVMTable &vms);

// Writes the text on the data-model options.
void PrintMachineDependentOptions(void);

// Copies the file Xusage.txt from the VM library's directory to standard output. Returns 0, or 1 after
// reporting "Can't open" when the file cannot be opened.
int PrintXUsage(const char *jvmpath);

// The options of today's command line, after the usage text, on a VM of release 9 or later.
void PrintTodaysOptions(void);
