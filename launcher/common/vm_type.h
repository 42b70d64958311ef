// Which VM flavour this run uses: from the command line, the environment or the installation's default.
#pragma once

// Takes every VM-selecting option out of the argument vector (replacing *argc and *argv), follows aliases and
// applies warnings and refusals. Returns the VM type: a flavour name, or a VM directory / flavour text given
// with "-XXaltjvm=" or "KRAD_ALTERNATE_VM". A refusal reports and exits with status 1 unless `speculative`,
// which gives "ERROR" instead.
const char *CheckJvmType(int *argc, char ***argv, bool speculative);

// Whether this machine counts as a server-class machine; never on this platform.
bool ServerClassMachine(void);
