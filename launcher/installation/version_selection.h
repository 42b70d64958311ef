// The early pass over the command line and the JAR manifest: a required runtime version, the splash image, and
// the hand-over variables that tell later launcher generations what was decided.
#pragma once

#include "launch_plan.h"

// Runs the pass unless "_JAVA_VERSION_SET" says it was done. Returns, having put the splash hand-over
// variables (recorded in the plan), or replaces the process with another installation's launcher, or ends it
// with status 1 after a message. The pass reads argc/argv; the other installation's launcher receives
// typedArgc/typedArgv, the command line as typed (the same vector unless argument files were read), less the
// version options typed in front.
void SelectVersion(const char *launcherVersion, int argc, char **argv, int typedArgc, char **typedArgv,
                   LaunchPlan *plan);

// Removes the hand-over variables from the environment, and releases the plan's splash entries.
void RemoveHandOverVariables(LaunchPlan *plan);

// Removes every environment entry named `name` in place. Returns 0, also when there is none, or -1 when the
// name is null, empty or contains '='.
int UnsetEnv(const char *name);
