// The launcher's own options, read from the front of the (translated) command line up to the main class or
// JAR file.
#pragma once

extern bool printVersion;          // "-version": print the version and run nothing
extern bool showVersion;           // "-showversion": print the version and go on
extern int noExitErrorMessage;     // "-XXsuppressExitMessage": no closing message
// "-XXclassDataArchive" (1) and "-XXnoClassDataArchive" (-1), the last one wins; 0 keeps what the launcher
// was built with.
extern int classDataArchiveSwitch;

// Parses the options. Returns true when start-up goes on; then, if a class or JAR was named, *jarfile or
// *classname is set and *argc/*argv describe the application arguments after it. Returns false when the run is
// over (help, "-X", "-fullversion", a missing class path), with the exit status in *status.
bool ParseArguments(int *argc, char ***argv, char **jarfile, char **classname, int *status, const char *jvmpath);

// True for the data-model options "-d32" and "-d64", which the parser passes over.
bool RemovableMachineDependentOption(const char *option);
