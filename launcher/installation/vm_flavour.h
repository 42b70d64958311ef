// Which VM flavour this run uses: from the command line, the environment or the installation's default.
#pragma once

#include "command_line.h"
#include "jvm_cfg.h"
#include "option_words.h"

// Reads the VM-selecting words of the record (see EarlyStagesRead), the last one winning, and marks them as
// acted on: no later stage reads them. Follows aliases and applies warnings and refusals. Returns the VM type: a
// flavour name, or a VM directory / flavour text given with "-XXaltjvm=" or "KRAD_ALTERNATE_VM". A refusal ends
// the run with status 1 after its message.
const char *CheckJvmType(const KnownVMTable &table, CommandLine *line);

// This platform never counts as a server-class machine: an installation whose default flavour is chosen by that
// (IF_SERVER_CLASS) gets the flavour itself. Traces the answer where it is asked.
void TraceServerClassAnswer(void);

// The installation's flavours as the command line's sources test them: a word is a flavour when it is exactly
// a name of the table (with its '-'). The table must outlive the result.
FlavourWords FlavourWordsOf(const KnownVMTable &table);
