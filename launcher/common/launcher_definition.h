// What makes one launcher of the family what it is. Every launcher executable is built from the same sources
// and links one generated definition (launcher_definition.cc.in) holding these constants.
#pragma once

// True for a tool wrapper: the user's "-J" arguments go to the launcher and everything else to the tool,
// after the compiled-in arguments. False for the general launcher: the command line goes to the option parser
// as typed, and the class path comes from the command line, "CLASSPATH" or the current directory.
extern const bool toolWrapper;

// Arguments compiled in front of the user's command line; those beginning with "-J" go to the launcher, the
// first other one is the tool class. None for the general launcher.
extern const char *const java_args[];
extern const int java_args_count;

// Class-path entries of the tool, each appended to the application home. None for the general launcher.
extern const char *const app_classpath[];
extern const int app_classpath_count;

// True when the launcher is built to keep a class-data archive of its tool (CLASS_DATA_ARCHIVE); the
// command line can switch it either way ("-XXclassDataArchive", "-XXnoClassDataArchive").
extern const bool classDataArchiveBuiltIn;
