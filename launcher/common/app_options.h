// System properties the launcher gives the VM beyond the user's options: the tool's environment and how the
// application was started.
#pragma once

// Adds env.class.path (from "CLASSPATH"), application.home and the class path: a tool wrapper's own, built
// from its compiled-in entries; for the general launcher "CLASSPATH", else the current directory (a later
// "-cp" or JAR file overrides it). Returns false, after reporting it, when the application home cannot be
// determined.
bool AddApplicationOptions(void);

// Adds zarn.java.command: the class or JAR name and the application arguments joined by spaces.
void SetJavaCommandLineProp(const char *className, const char *jarFile, int argc, char **argv);

// Adds zarn.java.launcher.
void SetJavaLauncherProp(void);

// Adds zarn.java.launcher.pid, the launcher's process identifier.
void SetJavaLauncherPlatformProps(void);
