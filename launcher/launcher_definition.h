// What makes one launcher of the family what it is. Every launcher executable is built from the same sources
// with one generated file (launcher_definition.cc.in) that holds its definition and hands it to the start-up.
#pragma once

struct LauncherDefinition {
    // The launcher's full release text (release number, update number, build number).
    const char *launcherVersion;

    // True for a tool wrapper: the user's "-J" arguments go to the launcher and everything else to the tool,
    // after the compiled-in arguments. False for the general launcher: the command line goes to the option
    // parser as typed, and the class path comes from the command line, "CLASSPATH" or the current directory.
    bool toolWrapper;

    // Arguments compiled in front of the user's command line; those beginning with "-J" go to the launcher,
    // the first other one is the tool class. None for the general launcher.
    const char *const *java_args;
    int java_args_count;

    // Class-path entries of the tool, each appended to the application home. None for the general launcher.
    const char *const *app_classpath;
    int app_classpath_count;

    // True when the launcher is built to keep a class-data archive of its tool; the command line can switch it
    // either way ("-XXclassDataArchive", "-XXnoClassDataArchive").
    bool classDataArchiveBuiltIn;

    // How many archives the launcher keeps in the cache directory, one per set of options that shape an
    // archive: the least recently used go first.
    int classDataArchivesKept = 4;

    // True for the tool-launcher: started as <name>, it reads the rest of its definition from lib/<name>.tool
    // of its installation, once the run is in the image that starts the VM (tool_file.h). Its compiled-in
    // lists are empty, and its release text serves until the file is read.
    bool readsToolFile = false;
};

// The whole run of a launcher with this definition: returns the exit status, or does not return when the
// process is replaced or ends early.
int LauncherMain(const LauncherDefinition &definition, int argc, char **argv);
