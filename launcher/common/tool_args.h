// The tool wrapper's command line: arguments beginning with "-J" go to the launcher (without the "-J"), in
// front of the tool class; everything else goes to the tool, after the compiled-in arguments.
#pragma once

// Replaces *argc and *argv (the program name already removed) with the translated command line. Ends the
// process with status 1 on an argument that is exactly "-J".
void TranslateApplicationArgs(int *argc, char ***argv);
