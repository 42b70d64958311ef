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

static const char *ProfilerOption(const char *arg) {
    return FormattedText("-Xruntallix:cpu=old,file=%s", strcmp(arg, "-prof") == 0 ? "java.prof" : arg + 6);
}

// "-ss512k" becomes "-Xss512k", and likewise for -oss, -ms and -mx.
static const char *SizeOption(const char *arg) { return FormattedText("-X%s", arg + 1); }

// Notes in the plan that the run ends before the VM, and the option that ends it; the start-up acts on it.
static void RecordStop(LaunchPlan *plan, PlanStop stop, const char *option) {
    plan->stop = stop;
    plan->stopOption = option;
}

static void AddModuleOption(LaunchPlan *plan, const char *option) {
    AddOption(plan, option);
    if (plan->numModuleOptions == plan->maxModuleOptions) {
        plan->maxModuleOptions = plan->maxModuleOptions == 0 ? 4 : 2 * plan->maxModuleOptions;
        auto **grown = static_cast<const char **>(STROV_MemAlloc(plan->maxModuleOptions * sizeof(char *)));
        for (int i = 0; i < plan->numModuleOptions; i++) grown[i] = plan->moduleOptions[i];
        STROV_MemFree(plan->moduleOptions);
        plan->moduleOptions = grown;
    }
    plan->moduleOptions[plan->numModuleOptions++] = option;
}

// The category of "-XshowSettings:<category>", null for one it does not have; the bare word shows all of them.
static const char *SettingsCategory(const char *arg) {
    constexpr size_t kWordLength = sizeof "-XshowSettings" - 1;
    if (arg[kWordLength] == '\0') return "all";
    static const char *const kCategories[] = {"all", "vm", "properties", "locale", "system", "security",
                                              "security:all", "security:properties", "security:providers",
                                              "security:tls"};
    for (const char *category : kCategories)
        if (strcmp(arg + kWordLength + 1, category) == 0) return category;
    return nullptr;
}

// How the parse reads the options: the operand the last one named ("-jar", "-m") and which words count.
struct ParseState {
    bool jarMode = false;
    bool moduleMode = false;
    const char *modeWord = nullptr;  // the option that named the JAR or main module mode
    ReleaseGate *known;
    const char *last = nullptr;  // the last word the parse read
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
        case kParserMainModule:
            state->moduleMode = true;
            state->modeWord = arg;
            return true;
        case kParserSourceRelease: plan->sourceRelease = value; return true;
        case kParserVersionOut: plan->versionToStandardOutput = plan->printVersion = true; return false;
        case kParserShowVersionOut: plan->versionToStandardOutput = plan->showVersion = true; return true;
        case kParserListModules: plan->listModules = true; return false;
        case kParserDescribeModule: plan->describeModule = value; return false;
        case kParserDryRun: plan->dryRun = true; return true;
        case kParserEnablePreview:
            plan->enablePreview = true;
            AddOption(plan, arg);
            return true;
        case kParserShowSettings:
            plan->showSettings = SettingsCategory(arg);
            if (plan->showSettings == nullptr) RecordStop(plan, kStopBadSettings, arg);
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
        RecordStop(plan, entry->since > 0 ? kStopMissingValue : kStopMissingClassPath, arg);
        return false;
    }
    switch (entry != nullptr ? entry->action : kParserVmOption) {
        case kParserClassPath: SetExpandedClassPath(plan, value); return true;
        case kParserJar:
            state->jarMode = true;
            state->modeWord = arg;
            return true;
        case kParserHelp: RecordStop(plan, kStopUsage, arg); return false;
        case kParserVersion: plan->printVersion = true; return false;
        case kParserShowVersion: plan->showVersion = true; return true;
        case kParserXUsage: RecordStop(plan, kStopXUsage, arg); return false;
        case kParserFullVersion: RecordStop(plan, kStopFullVersion, arg); return false;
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

// Whether the operand names a program in one source file: "--source" was given, or it ends in ".java" and names
// a file (on a VM that takes today's words; else it is a class name, as it always was). The one look at the file
// system the parse makes.
static bool NamesSourceFile(const char *operand, const LaunchPlan &plan, ReleaseGate &known) {
    if (plan.sourceRelease != nullptr) return true;
    size_t length = strlen(operand);
    if (length <= 5 || strcmp(operand + length - 5, ".java") != 0) return false;
    struct stat status;
    return KnowsTodaysWords(known) && stat(operand, &status) == 0 && S_ISREG(status.st_mode);
}

// Names what runs: the operand after the options. "--module=app" is the option and the operand at once.
static void TakeOperand(const CommandWord &operand, const ParseState &state, LaunchPlan *plan) {
    char *text = const_cast<char *>(operand.text);
    const OptionWord *joined = operand.text[0] == '-' && !state.moduleMode ? KnownEntry(operand) : nullptr;
    // A release is a source file's: a JAR or a main module runs none.
    if (plan->sourceRelease != nullptr && (joined != nullptr || state.moduleMode || state.jarMode)) {
        RecordStop(plan, kStopSourceElsewhere, joined != nullptr ? "--module" : state.modeWord);
        return;
    }
    if (joined != nullptr) {
        plan->mainModule = operand.value;
    } else if (state.moduleMode) {
        plan->mainModule = text;
    } else if (state.jarMode) {
        plan->jarfile = text;
    } else if (NamesSourceFile(text, *plan, *state.known)) {
        plan->sourceFile = text;
    } else {
        plan->classname = text;
    }
}

// Every module the describe options from `first` on name: the first one ended the parse, and each is described.
static void TakeDescribedModules(const CommandLine &line, int first, LaunchPlan *plan) {
    plan->describeModules = static_cast<const char **>(STROV_MemAlloc(line.count * sizeof(char *)));
    for (int i = first; i < line.count; i++) {
        const CommandWord &word = line.words[i];
        const OptionWord *entry = Counts(word) && word.role == kRoleOption ? KnownEntry(word) : nullptr;
        if (entry != nullptr && entry->action == kParserDescribeModule && word.value != nullptr)
            plan->describeModules[plan->numDescribeModules++] = word.value;
    }
}

// The program's words: the record's words after the operand, of which those that count are its arguments.
static void TakeProgramWords(const CommandLine &line, int first, LaunchPlan *plan) {
    plan->programWords = line.words + first;
    plan->programWordCount = line.count - first;
    for (int i = first; i < line.count; i++)
        if (Counts(line.words[i])) plan->appArgc++;
}

void ParseCommandLine(const CommandLine &line, ReleaseGate &known, LaunchPlan *plan) {
    ParseState state;
    state.known = &known;
    for (int i = 0; i < line.count; i++) {
        const CommandWord &word = line.words[i];
        if (!Counts(word)) continue;
        state.last = word.text;
        if (word.role == kRoleOperand) {
            TakeOperand(word, state, plan);
            TakeProgramWords(line, i + 1, plan);
            return;
        }
        // A value is the option's, read with it.
        if (word.role == kRoleOption && !ParseOption(KnownEntry(word), word.text, word.value, plan, &state)) {
            if (plan->describeModule != nullptr) TakeDescribedModules(line, i, plan);
            return;
        }
    }
    if (state.moduleMode) RecordStop(plan, kStopMissingValue, state.last);
}
