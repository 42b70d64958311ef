// Programs of one source file: the file is read once, before the VM is created, and its text handed to the
// compiler on the VM's thread, so that a pipe or FIFO named as the file is read like any file.
#pragma once

#include <stddef.h>

#include "launch_plan.h"

// The largest source file the launcher reads: 16 MiB.
constexpr size_t kSourceFileLimit = size_t{16} << 20;

// Reads the plan's source file into plan->sourceText and plan->sourceLength, and notes the encoding the run names
// for files (plan->sourceEncoding). A directory, a file that cannot be
// read or one larger than kSourceFileLimit ends the run with status 1 after a message naming the file.
void ReadSourceFile(LaunchPlan *plan);
