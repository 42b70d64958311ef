// The options variable of today's command line: KRAD_JAVA_OPTIONS holds options for every run of the general
// launcher on a VM of release 9 or later, written as in an argument file.
#pragma once

#include "command_line.h"
#include "option_words.h"

constexpr const char *kOptionsVariable = "KRAD_JAVA_OPTIONS";

// Whether the variable switches argument files off: one of its words is the option "--disable-@files". Asked
// before the VM is chosen, when every word counts.
bool OptionsVariableSwitchesFilesOff(void);

// Puts the words of the variable in front of the record's words and announces it on standard error. Without the
// variable, or on a VM before 9, the record stays as it is. A value that cannot be split ends the run with
// status 1. A VM before 9 takes no variable: when its "--disable-@files" left an argument file unread, the run
// ends with status 1 too, rather than run the file's name.
void AddOptionsVariable(CommandLine *line, ReleaseGate &known);

// Refuses, once the record is classified, what the variable may not hold: a main class, "-jar", a main module, an
// argument file, an option whose value it does not hold, or one an earlier stage reads (`flavours` names the
// flavours). Each ends the run with status 1 after a message naming the word.
void CheckOptionsVariableWords(const CommandLine &line, const FlavourWords &flavours);
