// The tool wrapper's command line: words beginning with "-J" go to the launcher (without the "-J"), in front of
// the tool class; everything else goes to the tool, after the compiled-in words.
#pragma once

#include "command_line.h"
#include "launcher_definition.h"

// Puts the record's words in the translation's order: the compiled-in launcher words, the user's launcher words,
// the tool class with its compiled-in arguments, the user's other words; each launcher word without its "-J".
// Ends the process with status 1 on a word that is exactly "-J".
void TranslateToolWords(const LauncherDefinition &definition, CommandLine *line);

// Whether `arg` is a launcher argument of a tool wrapper's command line: it begins with "-J".
inline bool IsLauncherArg(const char *arg) { return arg[0] == '-' && arg[1] == 'J'; }
