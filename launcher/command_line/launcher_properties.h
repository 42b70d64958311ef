// System properties the launcher gives the VM beyond the user's options: the tool's environment and how the
// application was started.
#pragma once

#include "launch_plan.h"
#include "launcher_definition.h"

// Adds env.class.path (from "CLASSPATH"), application.home and the class path: a tool wrapper's own, built
// from its compiled-in entries; for the general launcher "CLASSPATH", else the current directory (a later
// "-cp" or JAR file overrides it, so its wildcards are expanded only once the parse is over). Ends the run with
// status 1 when the application home is unknown.
void AddApplicationOptions(const LauncherDefinition &definition, const char *home, LaunchPlan *plan);

// Adds zarn.java.command: the class or JAR name and the application arguments joined by spaces.
void SetJavaCommandLineProp(LaunchPlan *plan);

// Adds jdk.module.main, the main module's name: the VM resolves the module graph from it, as it does for a
// modular application.
void SetMainModuleProp(LaunchPlan *plan);

// Adds zarn.java.launcher.
void SetJavaLauncherProp(LaunchPlan *plan);

// Adds zarn.java.launcher.pid, the launcher's process identifier.
void SetJavaLauncherPlatformProps(LaunchPlan *plan);
