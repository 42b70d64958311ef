// The tool's class-data archive in the user's cache directory, as one run uses it: the facts are gathered as far
// as the decision needs them (class_data_facts.h, class_data_decision.h), the decision is carried out on the
// plan's options, and the work at exit is registered (class_data_exit.h).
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
