// The early pass over the command line and the JAR manifest: a required runtime version, the splash image, and
// the hand-over variables that tell later launcher generations what was decided.
#pragma once

#include "command_line.h"
#include "launch_plan.h"

// The hand-over variables of the splash image, which carry it to a new image of the launcher.
constexpr const char *kSplashFileVariable = "_JAVA_SPLASH_FILE";
constexpr const char *kSplashJarVariable = "_JAVA_SPLASH_JAR";

// The launcher that selects: the release a requirement that no installation meets is checked against, and the
// launcher that runs in an installation that meets one.
struct SelectingLauncher {
    const char *release;   // the launcher's own release text
    // The tool a tool-launcher runs as, or null. Its release is its definition's, which `readRelease` reads only
    // when the check needs it; the installation found must hold bin/<tool>, which runs there under that name.
    // Other launchers run bin/java of the installation found, under the name "java".
    const char *toolName;
    const char *(*readRelease)(const SelectingLauncher &launcher);
    const char *argv0;     // the program name, for `readRelease` to find the installation
};

// Runs the pass unless "_JAVA_VERSION_SET" says it was done: reads the record's leading options (before the
// operand of its first classification, argument files read) and marks the version options it acted on. Returns,
// having put the splash hand-over variables (recorded in the plan) and set the plan's splash image (what this run
// names, else what the variables an earlier image put hold), or replaces the process with another
// installation's launcher, or ends it with status 1 after a message. The other installation's launcher receives
// the command line as typed, less the version options typed in front of the operand.
void SelectVersion(const SelectingLauncher &launcher, CommandLine *line, LaunchPlan *plan);

// Removes the hand-over variables from the environment, and releases the plan's splash entries (its splash image
// becomes null).
void RemoveHandOverVariables(LaunchPlan *plan);

// Removes every environment entry named `name` in place. Returns 0, also when there is none, or -1 when the
// name is null, empty or contains '='.
int UnsetEnv(const char *name);
