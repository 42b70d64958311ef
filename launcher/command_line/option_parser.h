// The launcher's own options, read from the front of the (translated) command line up to the main class or
// JAR file, into the launch plan.
#pragma once

#include "command_line.h"
#include "launch_plan.h"
#include "option_words.h"

// Parses the record's words, classified by `known`, into the plan: VM options into its option list, the
// launcher's choices into its flags, what runs and the program's words after it. An option that ends the run
// before any VM exists (help, "-X", "-fullversion", a missing class path) sets plan->stop and ends the parse.
// Acts on nothing and prints nothing but the warnings about options that are no longer supported. Words that do
// not count (see Counts) are passed over.
void ParseCommandLine(const CommandLine &line, ReleaseGate &known, LaunchPlan *plan);
