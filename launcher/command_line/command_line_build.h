// The record of the command line built from main's argument vector: the words as typed, an executable script's
// line of options split, and the general launcher's argument files read in place of their names, then classified
// once before the VM is chosen. The reading of argument files asks the options variable whether it switches them
// off, so this stands above both the record and the variable's reader.
#pragma once

#include "argument_files.h"
#include "command_line.h"
#include "launcher_definition.h"

// The words the launcher reads, from main's argc/argv: argv[1] split when it is an executable script's line of
// options (general launcher), each typed "@file" followed by the words of that file (general launcher, before
// the operand and unless switched off), then the first classification, before the VM is chosen. A file that
// cannot be read ends the run with status 1. `handOver` collects the memory files of argument files that cannot
// be read twice (see argument_files.h).
void BuildCommandLine(const LauncherDefinition &definition, int argc, char **argv, CommandLine *line,
                      HandOverFiles *handOver);
