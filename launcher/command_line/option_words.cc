/*
 * Holds the launcher's option table and the lookups over it that classify each command-line word.
 * FindOptionWord scans the table once per word: a whole word, or one with its value joined by '=',
 * is returned at once, while the first matching prefix is returned only if no whole word matches.
 * FindLauncherWord drops a leading "-J" before the same lookup. Knows and FeatureRelease decide
 * through a ReleaseGate whether an entry of a later release counts. The VM's release is read
 * through the gate's callback only on the first such entry, and the answer is stored in the gate.
 */
#include "option_words.h"

#include <string.h>

#include "text.h"
#include "strov.h"

namespace {

// These short names keep the table's columns narrow; readBy bits combine, as "-jar" is read by the
// parser, the version selection and the splash screen.
constexpr unsigned kEarly = kReadByVersionSelection;
constexpr unsigned kParser = kReadByParser;
constexpr int k9 = 9;    // the first release with modules
constexpr int k12 = 12;  // the first release with preview features
constexpr unsigned kInfo = kToolsToo;                 // an information option: every launcher takes it
constexpr unsigned kLong = kJoins;                    // "--name value" or "--name=value"
constexpr unsigned kEnds = kEndsOptions;              // "-m <module>"
constexpr unsigned kModule = kJoins | kEndsOptions;   // "--module <module>", "--module=<module>"
constexpr unsigned kInfoLong = kToolsToo | kJoins;    // "--describe-module <module>", or with '='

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
    // Today's command line, on a VM of release 9 or later.
    {"--class-path",               false, true,  kParser,                   kParserClassPath, nullptr, k9, kLong},
    {"--module-path",              false, true,  kParser,                   kParserJoinValue, nullptr, k9, kLong},
    {"-p",                         false, true,  kParser,                   kParserJoinValue, "--module-path", k9},
    {"--upgrade-module-path",      false, true,  kParser,                   kParserJoinValue, nullptr, k9, kLong},
    {"--add-modules",              false, true,  kParser,                   kParserJoinValue, nullptr, k9, kLong},
    {"--limit-modules",            false, true,  kParser,                   kParserJoinValue, nullptr, k9, kLong},
    {"--add-exports",              false, true,  kParser,                   kParserJoinValue, nullptr, k9, kLong},
    {"--add-opens",                false, true,  kParser,                   kParserJoinValue, nullptr, k9, kLong},
    {"--add-reads",                false, true,  kParser,                   kParserJoinValue, nullptr, k9, kLong},
    {"--patch-module",             false, true,  kParser,                   kParserJoinValue, nullptr, k9, kLong},
    {"--enable-native-access",     false, true,  kParser,                   kParserJoinValue, nullptr, k9, kLong},
    {"-m",                         false, true,  kParser,                   kParserMainModule, nullptr, k9, kEnds},
    {"--module",                   false, true,  kParser,                   kParserMainModule, nullptr, k9, kModule},
    {"--source",                   false, true,  kParser,                   kParserSourceRelease, nullptr, k9, kLong},
    {"--version",                  false, false, kParser,                   kParserVersionOut, nullptr, k9, kInfo},
    {"--show-version",             false, false, kParser,                   kParserShowVersionOut, nullptr, k9, kInfo},
    {"--help",                     false, false, kParser,                   kParserHelp, nullptr, k9, kInfo},
    {"--help-extra",               false, false, kParser,                   kParserXUsage, nullptr, k9, kInfo},
    {"--list-modules",             false, false, kParser,                   kParserListModules, nullptr, k9, kInfo},
    {"--describe-module",          false, true,  kParser,                   kParserDescribeModule, nullptr, k9, kInfoLong},
    {"-d",                         false, true,  kParser,                   kParserDescribeModule, nullptr, k9, kInfo},
    {"--dry-run",                  false, false, kParser,                   kParserDryRun, nullptr, k9, kInfo},
    {"--disable-@files",           false, false, kReadByArgumentFiles,      kParserPassOver, nullptr, k9},
    {"-XshowSettings",             false, false, kParser,                   kParserShowSettings, nullptr, k9},
    {"-XshowSettings:",            true,  false, kParser,                   kParserShowSettings, nullptr, k9},
    {"--enable-preview",           false, false, kParser,                   kParserEnablePreview, nullptr, k12},
};

}  // namespace

// Only entries marked kJoins take the '=' form; for the rest "--name=value" is not this entry.
// Example: "--add-opens" is 11 characters, so "--add-opens=m/p=ALL" matches because arg[11] is
// '='. "--add-opensx" does not match. Reading arg[length] stays within the string, because strncmp
// has just matched `length` non-NUL characters.
bool JoinedForm(const OptionWord &entry, const char *arg) {
    if ((entry.traits & kJoins) == 0) return false;
    size_t length = strlen(entry.word);
    return strncmp(arg, entry.word, length) == 0 && arg[length] == '=';
}

const OptionWord *FindOptionWord(const char *arg) {
    // Anything not starting with '-', and a lone "-", is never an option word. Ruling out a NUL at
    // arg[1] also makes arg[2] safe to read in the loop below.
    if (arg[0] != '-' || arg[1] == '\0') return nullptr;
    // One pass: a whole word wins at once, the first prefix is kept until the end. Most entries differ from
    // the word in their second or third character already (every prefix is three characters or longer, and a
    // whole word of two ends where the argument must end).
    const OptionWord *prefixed = nullptr;
    for (const OptionWord &entry : kOptionWords) {
        // Example: for "-splash:img.png" only "-splash:" passes this test. "-ss" differs at the
        // third character and "-showversion" at the second, so strcmp and StartsWith run on few
        // entries.
        if (entry.word[1] != arg[1] || entry.word[2] != arg[2]) continue;
        // A whole word returns before any later prefix is considered, so "-version" finds its own
        // entry rather than the "-version:" prefix, and "-XshowSettings" finds its own rather than
        // "-XshowSettings:". "-version:1.8" matches no whole word and falls to the prefix.
        if (!entry.prefix && (strcmp(arg, entry.word) == 0 || JoinedForm(entry, arg))) return &entry;
        // Only the first matching prefix in table order is kept; a later prefix that also matches
        // never replaces it.
        if (entry.prefix && prefixed == nullptr && StartsWith(arg, entry.word)) prefixed = &entry;
    }
    // Null here means no entry matched; the caller treats the word as an ordinary VM option.
    return prefixed;
}

// The gate no longer counts every word, and the release is fixed up front. A release of 0 or more
// is returned by FeatureRelease as it is, with no callback. Because readRelease stays null, a
// negative release becomes 0 on the first question, and the later-release words then do not count.
ReleaseGate KnownByRelease(int release, bool toolWrapper) {
    ReleaseGate known;
    known.everyWord = false;
    known.toolWrapper = toolWrapper;
    known.release = release;
    return known;
}

// The tool-wrapper test comes before FeatureRelease, so an entry without kToolsToo is refused
// without asking the VM. Example: "-p" has since 9 and no traits, so a tool wrapper never knows
// it. The general launcher knows it on release 11, because 11 >= 9, but not on release 8.
bool Knows(ReleaseGate &known, const OptionWord &entry) {
    if (entry.since == 0 || known.everyWord) return true;
    if (known.toolWrapper && (entry.traits & kToolsToo) == 0) return false;
    return FeatureRelease(known) >= entry.since;
}

int FeatureRelease(ReleaseGate &known) {
    // While every word counts, no VM has been chosen, so the release is not read and the stored
    // value stays untouched.
    if (known.everyWord) return 0;
    // A release below zero means it has not been asked yet. The answer is stored even when it is
    // 0, the value for unknown or no callback, so the VM is asked at most once per gate.
    if (known.release < 0) known.release = known.readRelease != nullptr ? known.readRelease(known.vm) : 0;
    return known.release;
}

bool KnowsTodaysWords(ReleaseGate &known) {
    // This entry has since 9 and no traits, so Knows counts it just where the general launcher's
    // release-9 words count. A tool wrapper never counts it, because it lacks kToolsToo.
    static const OptionWord kTodaysWord = {"", false, false, 0, kParserVmOption, nullptr, k9};
    return Knows(known, kTodaysWord);
}

const OptionWord *FindLauncherWord(const char *arg) {
    // Only the leading "-J" is dropped, so "-J-jar" finds "-jar". "-J" alone leaves an empty
    // string, and "-Jfoo" leaves "foo"; the first-character test in FindOptionWord rejects both,
    // so both return null.
    return FindOptionWord(arg[0] == '-' && arg[1] == 'J' ? arg + 2 : arg);
}
