/*
 * Holds the table of option words the launcher knows, together with the lookups over it. Each
 * entry says whether the word must match whole or as a prefix, whether it takes the next word as
 * its value, which start-up stages read it, and what the parser does with it. FindOptionWord finds
 * a word's entry, and ReadBy asks whether a stage reads it. StepOver walks a command line one word
 * at a time, telling options, their values, the first operand and the application's words apart.
 * OptionsEnd and ReadEarly build on that walk.
 */
#include "option_words.h"

#include <string.h>

#include "launcher.h"

// An empty prefix matches any text, and a prefix equal to the whole text matches it.
bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

namespace {

constexpr unsigned kEarly = kReadByVersionSelection;
constexpr unsigned kParser = kReadByParser;

// Whole words come before prefixes only for the reader: FindOptionWord tries every whole word first.
const OptionWord kOptionWords[] = {
    // word                       prefix takesValue readBy                             action
    {"-cp",                        false, true,  kParser,                           kParserClassPath, nullptr},
    {"-classpath",                 false, true,  kParser,                           kParserClassPath, nullptr},
    {"-jar",                       false, false, kParser | kEarly | kReadBySplash,  kParserJar, nullptr},
    {"-help",                      false, false, kParser,                           kParserHelp, nullptr},
    {"-h",                         false, false, kParser,                           kParserHelp, nullptr},
    {"-?",                         false, false, kParser,                           kParserHelp, nullptr},
    {"-version",                   false, false, kParser,                           kParserVersion, nullptr},
    {"-showversion",               false, false, kParser,                           kParserShowVersion, nullptr},
    {"-X",                         false, false, kParser,                           kParserXUsage, nullptr},
    {"-fullversion",               false, false, kParser,                           kParserFullVersion, nullptr},
    {"-verbosegc",                 false, false, kParser,                           kParserTranslate, "-verbose:gc"},
    {"-t",                         false, false, kParser,                           kParserTranslate, "-Xt"},
    {"-tm",                        false, false, kParser,                           kParserTranslate, "-Xtm"},
    {"-debug",                     false, false, kParser,                           kParserTranslate, "-Xdebug"},
    {"-noclassgc",                 false, false, kParser,                           kParserTranslate, "-Xnoclassgc"},
    {"-Xfuture",                   false, false, kParser,                           kParserTranslate, "-Xverify:all"},
    {"-verify",                    false, false, kParser,                           kParserTranslate, "-Xverify:all"},
    {"-verifyremote",              false, false, kParser,                           kParserTranslate, "-Xverify:remote"},
    {"-noverify",                  false, false, kParser,                           kParserTranslate, "-Xverify:none"},
    {"-XXsuppressExitMessage",     false, false, kParser,                           kParserSuppressExitMessage, nullptr},
    {"-XXclassDataArchive",        false, false, kParser,                           kParserArchiveOn, nullptr},
    {"-XXnoClassDataArchive",      false, false, kParser,                           kParserArchiveOff, nullptr},
    {"-checksource",               false, false, kParser,                           kParserUnsupported, nullptr},
    {"-cs",                        false, false, kParser,                           kParserUnsupported, nullptr},
    {"-noasyncgc",                 false, false, kParser,                           kParserUnsupported, nullptr},
    {"-orva-restrict-search",      false, false, kEarly,                            kParserPassOver, nullptr},
    {"-no-orva-restrict-search",   false, false, kEarly,                            kParserPassOver, nullptr},
    {"-orva-no-restrict-search",   false, false, kEarly,                            kParserPassOver, nullptr},
    {"-d32",                       false, false, kReadByDataModel,                  kParserPassOver, nullptr},
    {"-d64",                       false, false, kReadByDataModel,                  kParserPassOver, nullptr},
    {"-version:",                  true,  false, kEarly,                            kParserPassOver, nullptr},
    {"-splash:",                   true,  false, kReadBySplash,                     kParserPassOver, nullptr},
    {"-XXaltjvm=",                 true,  false, kReadByFlavour,                    kParserPassOver, nullptr},
    {"-Djava.awt.headless=",       true,  false, kReadBySplash,                     kParserVmOption, nullptr},
    {"-prof",                      true,  false, kParser,                           kParserProfiler, nullptr},
    {"-ss",                        true,  false, kParser,                           kParserOldSize, nullptr},
    {"-oss",                       true,  false, kParser,                           kParserOldSize, nullptr},
    {"-ms",                        true,  false, kParser,                           kParserOldSize, nullptr},
    {"-mx",                        true,  false, kParser,                           kParserOldSize, nullptr},
};

}  // namespace

const OptionWord *FindOptionWord(const char *arg) {
    // A word without a leading dash, or a lone "-", is never in the table. Since arg then has at
    // least two characters, reading arg[1] below stays inside it.
    if (arg[0] != '-' || arg[1] == '\0') return nullptr;
    // One pass: a whole word wins at once, the first prefix is kept until the end. Most entries differ from
    // the word in their second character already.
    const OptionWord *prefixed = nullptr;
    for (const OptionWord &entry : kOptionWords) {
        // Every table word starts with '-', so the second character alone rules out most entries.
        if (entry.word[1] != arg[1]) continue;
        // "-version" matches its whole entry even though the "-version:" prefix entry also exists.
        // "-version:1.5" fails every whole word and matches that prefix.
        if (!entry.prefix && strcmp(arg, entry.word) == 0) return &entry;
        // When two prefixes match, the earlier table entry wins. "-Xmx512m" matches neither "-X",
        // which must be whole, nor "-XXaltjvm=", so it gets no entry.
        if (entry.prefix && prefixed == nullptr && StartsWith(arg, entry.word)) prefixed = &entry;
    }
    return prefixed;
}

bool ReadBy(const char *arg, OptionStage stage, bool launcherPrefix) {
    // "-J-jar" is judged as "-jar". "-Jfoo" becomes "foo", which has no leading dash and so
    // matches nothing.
    if (launcherPrefix && arg[0] == '-' && arg[1] == 'J') arg += 2;
    const OptionWord *entry = FindOptionWord(arg);
    // readBy is a set of stage bits, and a word may belong to several stages: -jar is read by the
    // parser, version selection and the splash screen.
    return entry != nullptr && (entry->readBy & stage) != 0;
}

// Classifies one word using the walk's state, so the words must come in command-line order. A word
// right after a value-taking option is its value, whatever it begins with. For "-cp a.jar Main
// -x", the roles are option, value, operand and application.
WordRole StepOver(OptionWalk *walk, const char *word) {
    if (walk->optionsEnded) return kWordApplication;
    if (walk->valueNext) {
        walk->valueNext = false;
        return kWordValue;
    }
    // The first word without a leading dash is the operand; from then on, every word belongs to
    // the application.
    if (word[0] != '-') {
        walk->optionsEnded = true;
        return kWordOperand;
    }
    const OptionWord *entry = FindOptionWord(word);
    // A word not in the table still counts as an option, but it never takes the next word as a
    // value.
    walk->valueNext = entry != nullptr && entry->takesValue;
    return kWordOption;
}

// The index of the first operand at or after `from`, or count when there is none; every word
// before it is an option or a value.
int OptionsEnd(char *const *args, int count, int from) {
    OptionWalk walk;
    for (int i = from; i < count; i++)
        if (StepOver(&walk, args[i]) == kWordOperand) return i;
    return count;
}

// With wholeLine set, every word is read. Otherwise only words the walk classes as options are
// read, so values, the operand and the application's words are skipped while the walk's state
// still advances.
bool ReadEarly(EarlyWalk *walk, const char *word) {
    return walk->wholeLine || StepOver(&walk->walk, word) == kWordOption;
}
