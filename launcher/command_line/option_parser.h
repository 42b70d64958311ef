// The launcher's own options, read from the front of the (translated) command line up to the main class or
// JAR file, into the launch plan.
#pragma once

#include "launch_plan.h"
#include "option_words.h"

// Parses the options of argv[0..argc) into the plan: VM options into its option list, the launcher's choices
// into its flags, the main class or JAR file and the application arguments after it. An option that ends the
// run before any VM exists (help, "-X", "-fullversion", a missing class path) sets plan->stop and ends the
// parse. Acts on nothing and prints nothing but the warnings about options that are no longer supported.
// `known` tells whether the words of today's command line count (they need a VM of release 9 or later); without
// it they are VM options, as they always were.
void ParseArguments(int argc, char **argv, LaunchPlan *plan, KnownWords *known = nullptr);
