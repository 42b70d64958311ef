// The tool's class-data archive in the user's cache directory: where it lives, which run may write it (a lock
// beside it), how the launcher vouches for it (a stamp beside it), the facts the decision needs, and the work at
// exit. What to do is decided in class_data_decision.cc.
#pragma once

#include "execution_environment.h"
#include "launch_plan.h"
#include "launcher_definition.h"

// Adds the options that make the VM map or create the launcher's class-data archive, when the launcher was
// built with one or the command line switched it on. Call once the plan's VM option list is otherwise complete,
// before the VM is created. Never ends the run and prints nothing but trace lines; when no archive is wanted it
// touches no file and adds no option. A run that asks the VM to write an archive finishes the work at exit.
void AddClassDataArchiveOptions(const LauncherDefinition &definition, const Installation &installation,
                                LaunchPlan *plan);
