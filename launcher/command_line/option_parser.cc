#include "option_parser.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "text.h"
#include "class_path.h"
#include "option_list.h"
#include "option_words.h"
#include "report.h"
#include "strov.h"

static char *NewText(size_t size) { return static_cast<char *>(STROV_MemAlloc(size)); }

static const char *ProfilerOption(const char *arg) {
    const char *file = strcmp(arg, "-prof") == 0 ? "java.prof" : arg + 6;
    size_t size = strlen(file) + 32;
    char *option = NewText(size);
    snprintf(option, size, "-Xruntallix:cpu=old,file=%s", file);
    return option;
}

// "-ss512k" becomes "-Xss512k", and likewise for -oss, -ms and -mx.
static const char *SizeOption(const char *arg) {
    size_t size = strlen(arg) + 2;
    char *option = NewText(size);
    snprintf(option, size, "-X%s", arg + 1);
    return option;
}

static void Stop(LaunchPlan *plan, PlanStop stop, const char *option) {
    plan->stop = stop;
    plan->stopOption = option;
}

static void AddModuleOption(LaunchPlan *plan, const char *option) {
    AddOption(plan, option);
    auto **grown = static_cast<const char **>(STROV_MemAlloc((plan->numModuleOptions + 1) * sizeof(char *)));
    for (int i = 0; i < plan->numModuleOptions; i++) grown[i] = plan->moduleOptions[i];
    grown[plan->numModuleOptions++] = option;
    STROV_MemFree(plan->moduleOptions);
    plan->moduleOptions = grown;
}

// The category of "-XshowSettings:<category>", null for one it does not have; the bare word shows all of them.
static const char *SettingsCategory(const char *arg) {
    constexpr size_t kWordLength = sizeof "-XshowSettings" - 1;
    if (arg[kWordLength] == '\0') return "all";
    static const char *const kCategories[] = {"all", "vm", "properties", "locale"};
    for (const char *category : kCategories)
        if (strcmp(arg + kWordLength + 1, category) == 0) return category;
    return nullptr;
}

// How the parse reads the options: the operand the last one named ("-jar", "-m") and which words count.
struct ParseState {
    bool jarMode = false;
    bool moduleMode = false;
    KnownWords *known;
};

// Takes one of today's options into the plan; `value` as for ParseOption.
static bool ParseLaterOption(const OptionWord &entry, const char *arg, const char *value, LaunchPlan *plan,
                             ParseState *state) {
    switch (entry.action) {
        case kParserJoinValue:
            if (JoinedForm(entry, arg)) AddModuleOption(plan, arg);
            // The form the VM takes of a module option given with a blank: "--name=value".
            else AddModuleOption(plan, JoinedText(entry.vmOption != nullptr ? entry.vmOption : arg, "=", value));
            return true;
        case kParserMainModule: state->moduleMode = true; return true;
        case kParserSourceRelease: plan->sourceRelease = value; return true;
        case kParserVersionOut: plan->versionToStandardOutput = plan->printVersion = true; return false;
        case kParserShowVersionOut: plan->versionToStandardOutput = plan->showVersion = true; return true;
        case kParserListModules: plan->listModules = true; return false;
        case kParserDescribeModule: plan->describeModule = value; return false;
        case kParserDryRun: plan->dryRun = true; return true;
        case kParserShowSettings:
            plan->showSettings = SettingsCategory(arg);
            if (plan->showSettings == nullptr) Stop(plan, kStopBadSettings, arg);
            return plan->showSettings != nullptr;
        default: return true;  // the old actions: ParseOption
    }
}

// Takes one option, whose entry is `entry` (null for a VM option), into the plan; `value` is the next word, for
// an option that takes one (null when the command line ends), or the text after '=' of a joined form. Returns
// false when the parse ends here.
static bool ParseOption(const OptionWord *entry, const char *arg, const char *value, LaunchPlan *plan,
                        ParseState *state) {
    if (entry != nullptr && entry->takesValue && value == nullptr && entry->action != kParserMainModule) {
        Stop(plan, entry->since > 0 ? kStopMissingValue : kStopMissingClassPath, arg);
        return false;
    }
    switch (entry != nullptr ? entry->action : kParserVmOption) {
        case kParserClassPath: SetExpandedClassPath(plan, value); return true;
        case kParserJar: state->jarMode = true; return true;
        case kParserHelp: Stop(plan, kStopUsage, arg); return false;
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
        default: return ParseLaterOption(*entry, arg, value, plan, state);
    }
}

// The option's value: the text after '=' of a joined form, else the next word before the operand (whose index
// *i then is), else null.
static const char *OptionValue(const OptionWord *entry, char **argv, int *i, int end) {
    if (entry == nullptr || !entry->takesValue) return nullptr;
    if (JoinedForm(*entry, argv[*i])) return argv[*i] + strlen(entry->word) + 1;
    if ((entry->traits & kEndsOptions) != 0 || *i + 1 >= end) return nullptr;
    return argv[++*i];
}

// Whether the operand names a program in one source file: "--source" was given, or it ends in ".java" and names
// a file (on a VM that takes today's words; else it is a class name, as it always was). The one look at the file
// system the parse makes.
static bool NamesSourceFile(const char *operand, const LaunchPlan &plan, KnownWords *known) {
    if (plan.sourceRelease != nullptr) return true;
    size_t length = strlen(operand);
    if (length <= 5 || strcmp(operand + length - 5, ".java") != 0) return false;
    struct stat status;
    return KnowsTodaysWords(known) && stat(operand, &status) == 0 && S_ISREG(status.st_mode);
}

// Names what runs: the operand after the options. "--module=app" is the option and the operand at once.
static void TakeOperand(char *operand, const ParseState &state, LaunchPlan *plan) {
    const OptionWord *joined = operand[0] == '-' && !state.moduleMode ? FindKnownWord(operand, state.known) : nullptr;
    if (joined != nullptr) {
        plan->mainModule = operand + strlen(joined->word) + 1;
    } else if (state.moduleMode) {
        plan->mainModule = operand;
    } else if (state.jarMode) {
        plan->jarfile = operand;
    } else if (NamesSourceFile(operand, *plan, state.known)) {
        plan->sourceFile = operand;
    } else {
        plan->classname = operand;
    }
}

void ParseArguments(int argc, char **argv, LaunchPlan *plan, KnownWords *known) {
    KnownWords oldWordsOnly;
    oldWordsOnly.release = 0;
    ParseState state;
    state.known = known != nullptr ? known : &oldWordsOnly;
    int end = OptionsEnd(argv, argc, 0, state.known);
    for (int i = 0; i < end; i++) {
        const char *arg = argv[i];
        const OptionWord *entry = FindKnownWord(arg, state.known);
        const char *value = OptionValue(entry, argv, &i, end);
        if (!ParseOption(entry, arg, value, plan, &state)) return;
    }
    if (end >= argc) {
        if (state.moduleMode) Stop(plan, kStopMissingValue, argv[end - 1]);
        return;
    }
    TakeOperand(argv[end], state, plan);
    plan->appArgc = argc - end - 1;
    plan->appArgv = argv + end + 1;
}
