// Which VM flavour this run uses: from the command line, the environment or the installation's default.
#pragma once

#include "jvm_cfg.h"
#include "option_words.h"

// Takes every VM-selecting option out of the argument vector (replacing *argc and *argv): of the whole command
// line when `wholeLine`, else of its options only (see EarlyWalk). Follows aliases and applies warnings and
// refusals. Returns the VM type: a flavour name, or a VM directory / flavour text given
// with "-XXaltjvm=" or "KRAD_ALTERNATE_VM". A refusal ends the run with status 1 after its message.
const char *CheckJvmType(const KnownVMTable &table, int *argc, char ***argv, bool wholeLine);

// Whether this machine counts as a server-class machine; never on this platform.
bool ServerClassMachine(void);

// The installation's flavours as the command line's sources test them: a word is a flavour when it is exactly
// a name of the table (with its '-'). The table must outlive the result.
FlavourWords FlavourWordsOf(const KnownVMTable &table);
