// The early pass over the command line and the JAR manifest: a required runtime version, the splash image, and
// the hand-over variables that tell later launcher generations what was decided.
#pragma once

#include "command_line.h"
#include "launch_plan.h"

// Runs the pass unless "_JAVA_VERSION_SET" says it was done: reads the record's leading options (before the
// operand of its first classification, argument files read) and marks the version options it acted on. Returns,
// having put the splash hand-over variables (recorded in the plan), or replaces the process with another
// installation's launcher, or ends it with status 1 after a message. The other installation's launcher receives
// the command line as typed, less the version options typed in front of the operand.
void SelectVersion(const char *launcherVersion, CommandLine *line, LaunchPlan *plan);

// Removes the hand-over variables from the environment, and releases the plan's splash entries.
void RemoveHandOverVariables(LaunchPlan *plan);

// Removes every environment entry named `name` in place. Returns 0, also when there is none, or -1 when the
// name is null, empty or contains '='.
int UnsetEnv(const char *name);
