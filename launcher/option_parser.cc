/*
 * Turns the launcher's options into the launch plan. Each word before the main class or jar is
 * looked up in the option-word table. It is then translated into VM options, recorded as a flag,
 * passed over, or it ends the parse with a stop reason. After the options, the first operand
 * becomes the class name, or the jar file when -jar was given. The words after it become the
 * application's arguments.
 */
#include "option_parser.h"

#include <stdio.h>
#include <string.h>

#include "option_list.h"
#include "option_words.h"
#include "report.h"
#include "strov.h"

static char *NewText(size_t size) { return static_cast<char *>(STROV_MemAlloc(size)); }

static const char *ProfilerOption(const char *arg) {
    // Plain "-prof" writes to java.prof. Otherwise arg + 6 skips "-prof" and one more character,
    // so "-prof:out.txt" writes to out.txt. The 32 spare bytes cover the fixed text and its NUL.
    const char *file = strcmp(arg, "-prof") == 0 ? "java.prof" : arg + 6;
    size_t size = strlen(file) + 32;
    char *option = NewText(size);
    snprintf(option, size, "-Xruntallix:cpu=old,file=%s", file);
    return option;
}

// "-ss512k" becomes "-Xss512k", and likewise for -oss, -ms and -mx.
static const char *SizeOption(const char *arg) {
    // Two extra bytes: one for the added 'X' and one for the NUL; arg + 1 drops the leading dash,
    // which "-X" restores.
    size_t size = strlen(arg) + 2;
    char *option = NewText(size);
    snprintf(option, size, "-X%s", arg + 1);
    return option;
}

static void Stop(LaunchPlan *plan, PlanStop stop, const char *option) {
    plan->stop = stop;
    plan->stopOption = option;
}

// Takes one option into the plan; `value` is the next word, for an option that takes one (null when the
// command line ends). Returns false when the parse ends here.
static bool ParseOption(const char *arg, const char *value, LaunchPlan *plan, bool *jarMode) {
    const OptionWord *entry = FindOptionWord(arg);
    // A word absent from the table goes to the VM unchanged.
    switch (entry != nullptr ? entry->action : kParserVmOption) {
        case kParserClassPath:
            if (value == nullptr) {
                Stop(plan, kStopMissingClassPath, arg);
                return false;
            }
            SetExpandedClassPath(plan, value);
            return true;
        case kParserJar: *jarMode = true; return true;
        case kParserHelp: Stop(plan, kStopUsage, arg); return false;
        // -version ends the parse without setting a stop; it only asks for the version to be
        // printed.
        case kParserVersion: plan->printVersion = true; return false;
        case kParserShowVersion: plan->showVersion = true; return true;
        case kParserXUsage: Stop(plan, kStopXUsage, arg); return false;
        case kParserFullVersion: Stop(plan, kStopFullVersion, arg); return false;
        case kParserTranslate: AddOption(plan, entry->vmOption); return true;
        case kParserSuppressExitMessage: plan->noExitErrorMessage = 1; return true;
        case kParserArchiveOn: plan->classDataArchiveSwitch = 1; return true;
        case kParserArchiveOff: plan->classDataArchiveSwitch = -1; return true;
        case kParserProfiler: AddOption(plan, ProfilerOption(arg)); return true;
        case kParserOldSize: AddOption(plan, SizeOption(arg)); return true;
        case kParserUnsupported: Warn("Warning: %s option is no longer supported.", arg); return true;
        case kParserPassOver: return true;
        case kParserVmOption: AddOption(plan, arg); return true;
    }
    return true;
}

void ParseArguments(int argc, char **argv, LaunchPlan *plan) {
    int end = OptionsEnd(argv, argc, 0);
    bool jarMode = false;
    for (int i = 0; i < end; i++) {
        const char *arg = argv[i];
        const OptionWord *entry = FindOptionWord(arg);
        // A value-taking word consumes the next word and advances i. OptionsEnd treats that word
        // as a value too, so it always lies before end. Only a value-taking word at the very end
        // of the line gets null, which -cp turns into a stop.
        const char *value = entry != nullptr && entry->takesValue && i + 1 < end ? argv[++i] : nullptr;
        // When the parse ends early, the class or jar and the application arguments stay unset.
        if (!ParseOption(arg, value, plan, &jarMode)) return;
    }
    if (end >= argc) return;

    if (jarMode) plan->jarfile = argv[end];
    else plan->classname = argv[end];
    // For "-cp x Main a b": argc is 5 and end is 2, so classname is Main, appArgc is 2 and appArgv
    // starts at "a".
    plan->appArgc = argc - end - 1;
    plan->appArgv = argv + end + 1;
}
