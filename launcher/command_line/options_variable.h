// The options variable of today's command line: KRAD_JAVA_OPTIONS holds options for every run of the general
// launcher on a VM of release 9 or later, written as in an argument file.
#pragma once

#include "option_words.h"

constexpr const char *kOptionsVariable = "KRAD_JAVA_OPTIONS";

// Puts the words of the variable in front of the command line argv[0..*argc) (the arguments after the program
// name) and announces it on standard error. Without the variable, or on a VM before 9, the command line stays
// as it is. The variable may hold options only: a main class, "-jar", a main module, an argument file, an option
// without its value or one an earlier stage reads (`flavours` names the flavours) end the run with status 1 after a
// message naming the word.
void AddOptionsVariable(KnownWords *known, const FlavourWords &flavours, int *argc, char ***argv);
