// The early pass over the command line and the JAR manifest: a required runtime version, the splash image, and
// the hand-over variables that tell later launcher generations what was decided.
#pragma once

// The environment entries of the splash variables this pass put, or null; released after their removal.
extern char *splash_file_entry;
extern char *splash_jar_entry;

// Runs the pass unless "_JAVA_VERSION_SET" says it was done. Returns, or replaces the process with another
// installation's launcher, or ends it with status 1 after a message. The pass reads argc/argv; the other
// installation's launcher receives typedArgc/typedArgv, the command line as typed (the same vector unless
// argument files were read), less the version options typed in front.
void SelectVersion(int argc, char **argv, int typedArgc, char **typedArgv);

// Removes the first environment entry named `name` in place. Returns 0, also when there is none, or -1 when
// the name is null, empty or contains '='.
int UnsetEnv(const char *name);
