// The execution environment: data model, runtime directory, VM flavour and library, and the library search
// path, applied by executing the launcher once more when it had to change.
#pragma once

// Fills `jrepath` with the runtime directory and `jvmpath` with the VM library's path; removes VM-selecting
// options from *argc/*argv. May replace the process with a new run of the launcher, or end it with an error.
// `originalArgv` is the command line as main received it, from which a re-execution's arguments are built.
void CreateExecutionEnvironment(int *argc, char ***argv, char *jrepath, int jrepathSize, char *jvmpath,
                                int jvmpathSize, char **originalArgv);

// The architecture directory name: "amd64".
const char *GetArch(void);
