// The command line, as the launcher takes it apart. The input's first byte picks the launcher (an odd byte the
// general launcher, an even one a tool wrapper); the rest is the command line's words separated by NUL bytes
// (at most 256 of them). In the launcher's order: the command line's record is built, the VM flavour words are
// taken (against a fixed table of known VMs without refusals, so nothing ends the process), a tool wrapper's
// "-J" words are translated (the general launcher hands its command line on as typed), the record is classified
// for a VM of release 8, the launcher's own properties are added, the launcher's options are parsed into a fresh
// launch plan and the command property is built. Each step is checked against a
// plain model of what it must produce. The target works in a directory of its own with a lib/ of JARs and other
// files, so that class-path wildcards ("*", "lib/*") have something to take; that directory is also the
// application home.
#include <sanitizer/allocator_interface.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "argument_files.h"
#include "command_line.h"
#include "command_line_build.h"
#include "fuzz_support.h"
#include "launcher_properties.h"
#include "jvm_cfg.h"
#include "launch_plan.h"
#include "launcher_definition.h"
#include "option_list.h"
#include "option_parser.h"
#include "strov.h"
#include "tool_translation.h"
#include "vm_flavour.h"

namespace {

constexpr size_t kMaxWords = 256;

// No ERROR entry, and every alias resolves without a cycle.
const char *const kTable[] = {
    "-client KNOWN\n",
    "-server KNOWN\n",
    "-turbo ALIASED_TO -client\n",
    "-threads ALIASED_TO -J-turbo\n",
    "-legacy WARN\n",
    "-quiet IGNORE\n",
    "-auto IF_SERVER_CLASS -server\n",
};

// A tool wrapper whose compiled-in words put a "-J" word on each side of the tool class, and whose class path
// has a wildcard entry; and the general launcher, with no compiled-in words.
const char *const kToolArgs[] = {"-J-ms64m", "example.tool.Main", "-J-Dtool.late=1", "--mode", nullptr};
const char *const kToolClassPath[] = {"/lib/*", "/top.jar", nullptr};
const LauncherDefinition kToolWrapper = {"4.2.0_03-b11", true, kToolArgs, 4, kToolClassPath, 2, false};
const char *const kNone[] = {nullptr};
const LauncherDefinition kGeneralLauncher = {"4.2.0_03-b11", false, kNone, 0, kNone, 0, false};

const char kClassPathOption[] = "-Djava.class.path=";

KnownVMTable &Table() {
    static KnownVMTable table;
    return table;
}

// The directory each input is taken apart in (libFuzzer's own paths are relative to the one it started in),
// and the application home.
std::string &FixtureDirectory() {
    static std::string path;
    return path;
}

bool IsLauncherWord(const char *word) { return word[0] == '-' && word[1] == 'J'; }

bool IsAltJvm(const char *word) {
    return strncmp(word, "-XXaltjvm=", 10) == 0 || strncmp(word, "-J-XXaltjvm=", 12) == 0;
}

bool Begins(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Which words (after the program name) the flavour stage reads: a tool wrapper's every word; the general
// launcher's options only. The VM is not chosen yet, so every word of the table counts: the options end at the
// first word without a '-', or at the main module ("-m app", "--module app", "--module=app"), and the value of an
// option that takes one is passed over.
std::vector<bool> EarlyWords(int argc, char **argv, bool wholeLine) {
    static const std::set<std::string> kTakesValue = {
        "-cp", "-classpath", "--class-path", "--module-path", "-p", "--upgrade-module-path", "--add-modules",
        "--limit-modules", "--add-exports", "--add-opens", "--add-reads", "--patch-module",
        "--enable-native-access", "--source", "--describe-module", "-d"};
    std::vector<bool> read(argc, wholeLine);
    if (wholeLine) return read;
    for (int i = 1; i < argc && argv[i][0] == '-'; i++) {
        const std::string word = argv[i];
        if (word.rfind("--module=", 0) == 0) break;
        read[i] = true;
        if (word == "-m" || word == "--module") break;
        if (kTakesValue.count(word) != 0) i++;
    }
    return read;
}

// The flavour the words ask for, as CheckJvmType must find it for this table.
const char *ExpectedVmType(const KnownVMTable &table, int argc, char **argv, bool wholeLine) {
    const KnownVM *vms = table.knownVMs;
    const char *request = nullptr;
    int chosen = -1;
    std::vector<bool> read = EarlyWords(argc, argv, wholeLine);
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-' || !read[i]) continue;
        int index = KnownVMIndex(table, argv[i]);
        if (index >= 0) {
            chosen = index;
            request = vms[index].name + 1;
        } else if (IsAltJvm(argv[i])) {
            chosen = -1;
            request = argv[i] + (argv[i][1] == 'X' ? 10 : 12);
        }
    }
    if (request == nullptr) return vms[0].name + 1;
    if (chosen < 0) return request;
    while (vms[chosen].vmType == VM_ALIASED_TO) chosen = KnownVMIndex(table, vms[chosen].alias);
    if (vms[chosen].vmType == VM_WARN || vms[chosen].vmType == VM_IGNORE) return vms[0].name + 1;
    return vms[chosen].name + 1;
}

// The texts of the record's words that count, in its order.
std::vector<const char *> CountingTexts(const CommandLine &line) {
    std::vector<const char *> texts;
    for (int i = 0; i < line.count; i++)
        if (Counts(line.words[i])) texts.push_back(line.words[i].text);
    return texts;
}

void CheckVmType(const KnownVMTable &table, int argc, char **argv, bool wholeLine, const CommandLine &line,
                 const char *type) {
    FUZZ_CHECK(strcmp(type, ExpectedVmType(table, argc, argv, wholeLine)) == 0);
    // The words left for the later stages are the others, in their order.
    std::vector<bool> read = EarlyWords(argc, argv, wholeLine);
    std::vector<std::string> kept;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        bool taken = read[i] && word[0] == '-' && (KnownVMIndex(table, word) >= 0 || IsAltJvm(word));
        if (!taken) kept.push_back(word);
    }
    std::vector<const char *> left = CountingTexts(line);
    FUZZ_CHECK(std::vector<std::string>(left.begin(), left.end()) == kept);
}

void CheckTranslation(const LauncherDefinition &definition, const std::vector<const char *> &user,
                      const std::vector<const char *> &translated) {
    // The compiled-in texts and the user's words are compared by address: none of them is copied.
    const char *const *javaArgs = definition.java_args;
    std::vector<const char *> expected;
    for (int i = 0; i < definition.java_args_count; i++)
        if (IsLauncherWord(javaArgs[i])) expected.push_back(javaArgs[i] + 2);
    for (const char *word : user)
        if (IsLauncherWord(word)) expected.push_back(word + 2);
    for (int i = 0; i < definition.java_args_count; i++)
        if (!IsLauncherWord(javaArgs[i])) expected.push_back(javaArgs[i]);
    for (const char *word : user)
        if (!IsLauncherWord(word)) expected.push_back(word);
    FUZZ_CHECK(translated == expected);
}

// A class path with its wildcard entries (the last component exactly "*") replaced by the regular files of the
// directory, links followed, whose names end in ".jar" or ".JAR" and do not begin with '.', sorted by name.
std::string ExpectedClassPath(const std::string &path) {
    std::vector<std::string> entries;
    bool wildcard = false;
    for (size_t start = 0;;) {
        size_t end = path.find(':', start);
        std::string entry = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool isWildcard = entry == "*" || (entry.size() >= 2 && entry.compare(entry.size() - 2, 2, "/*") == 0);
        wildcard = wildcard || isWildcard;
        if (!isWildcard) {
            entries.push_back(entry);
        } else {
            std::string prefix = entry.substr(0, entry.size() - 1);
            std::vector<std::string> names;
            std::error_code error;
            for (std::filesystem::directory_iterator it(prefix.empty() ? "." : prefix, error), last;
                 !error && it != last; it.increment(error)) {
                std::string name = it->path().filename().string();
                bool jarName = name.size() > 4 && name[0] != '.' &&
                               (name.ends_with(".jar") || name.ends_with(".JAR"));
                std::error_code statusError;
                if (jarName && std::filesystem::is_regular_file(it->path(), statusError)) names.push_back(name);
            }
            std::sort(names.begin(), names.end());
            for (const std::string &name : names) entries.push_back(prefix + name);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!wildcard) return path;
    std::string joined;
    for (size_t i = 0; i < entries.size(); i++) joined += (i == 0 ? "" : ":") + entries[i];
    return joined;
}

bool OneOf(const char *text, std::initializer_list<const char *> words) {
    for (const char *word : words)
        if (strcmp(text, word) == 0) return true;
    return false;
}

// The properties the launcher adds before the parse: the application home and the class path, a tool
// wrapper's own under the home, else "CLASSPATH" (unset here) or the current directory.
std::vector<std::string> ExpectedApplicationOptions(const LauncherDefinition &definition, const std::string &home) {
    std::string path = ".";
    if (definition.toolWrapper) {
        path.clear();
        for (int i = 0; i < definition.app_classpath_count; i++)
            path += (i == 0 ? "" : ":") + home + definition.app_classpath[i];
    }
    return {"-Dapplication.home=" + home, kClassPathOption + ExpectedClassPath(path)};
}

// What the parser must do with a translated command line.
struct Parse {
    PlanStop stop = kStopNone;
    int stopIndex = -1;  // the word that stopped the run
    int operand = -1;    // index of the class or JAR named, or -1
    bool jarMode = false;
    bool printVersion = false;
    bool showVersion = false;
    int noExitErrorMessage = 0;
    int classDataArchiveSwitch = 0;
    std::vector<std::string> options;
};

Parse ExpectedParse(const std::vector<const char *> &line) {
    std::vector<const char *> terminated = line;
    terminated.push_back(nullptr);
    const char *const *words = terminated.data();
    static const char *const kOldSpellings[][2] = {
        {"-verbosegc", "-verbose:gc"}, {"-t", "-Xt"}, {"-tm", "-Xtm"}, {"-debug", "-Xdebug"},
        {"-noclassgc", "-Xnoclassgc"}, {"-Xfuture", "-Xverify:all"}, {"-verify", "-Xverify:all"},
        {"-verifyremote", "-Xverify:remote"}, {"-noverify", "-Xverify:none"},
    };
    static const struct {
        const char *word;
        PlanStop stop;
    } kStops[] = {{"-help", kStopUsage}, {"-h", kStopUsage}, {"-?", kStopUsage}, {"-X", kStopXUsage},
                  {"-fullversion", kStopFullVersion}};
    Parse parse;
    int i = 0;
    for (; words[i] != nullptr && words[i][0] == '-'; i++) {
        const char *word = words[i];
        const char *oldSpelling = nullptr;
        for (const auto &pair : kOldSpellings)
            if (strcmp(word, pair[0]) == 0) oldSpelling = pair[1];
        for (const auto &stop : kStops) {
            if (strcmp(word, stop.word) == 0) {
                parse.stop = stop.stop;
                parse.stopIndex = i;
                return parse;
            }
        }
        if (strcmp(word, "-version") == 0) {
            parse.printVersion = true;
            return parse;
        } else if (OneOf(word, {"-classpath", "-cp"})) {
            if (words[i + 1] == nullptr) {
                parse.stop = kStopMissingClassPath;
                parse.stopIndex = i;
                return parse;
            }
            parse.options.push_back(kClassPathOption + ExpectedClassPath(words[++i]));
        } else if (strcmp(word, "-jar") == 0) {
            parse.jarMode = true;
        } else if (strcmp(word, "-showversion") == 0) {
            parse.showVersion = true;
        } else if (oldSpelling != nullptr) {
            parse.options.push_back(oldSpelling);
        } else if (strcmp(word, "-XXsuppressExitMessage") == 0) {
            parse.noExitErrorMessage = 1;
        } else if (strcmp(word, "-XXclassDataArchive") == 0) {
            parse.classDataArchiveSwitch = 1;
        } else if (strcmp(word, "-XXnoClassDataArchive") == 0) {
            parse.classDataArchiveSwitch = -1;
        } else if (Begins(word, "-prof")) {
            parse.options.push_back(std::string("-Xruntallix:cpu=old,file=") +
                                    (strcmp(word, "-prof") == 0 ? "java.prof" : word + 6));
        } else if (Begins(word, "-ss") || Begins(word, "-oss") || Begins(word, "-ms") || Begins(word, "-mx")) {
            parse.options.push_back(std::string("-X") + (word + 1));
        } else if (OneOf(word, {"-checksource", "-cs", "-noasyncgc"})) {
            // a warning only
        } else if (!(Begins(word, "-version:") || Begins(word, "-splash:") ||
                     // The flavour stage has taken every such word, but those after "--module=...", where its
                     // walk ends whatever the VM's release; on a VM before 9 the parser goes on past that word.
                     Begins(word, "-XXaltjvm=") ||
                     OneOf(word, {"-no-orva-restrict-search", "-orva-no-restrict-search", "-orva-restrict-search",
                                  "-d32", "-d64"}))) {
            parse.options.push_back(word);
        }
    }
    if (words[i] != nullptr) parse.operand = i;
    return parse;
}

// The plan after the parse, against the model; `before` are the options the plan held before it.
void CheckParse(const std::vector<const char *> &words, const std::vector<std::string> &before,
                const LaunchPlan &plan, const Parse &expected) {
    FUZZ_CHECK(plan.stop == expected.stop);
    FUZZ_CHECK(plan.stopOption == (expected.stopIndex >= 0 ? words[expected.stopIndex] : nullptr));
    FUZZ_CHECK(plan.printVersion == expected.printVersion && plan.showVersion == expected.showVersion &&
               plan.noExitErrorMessage == expected.noExitErrorMessage &&
               plan.classDataArchiveSwitch == expected.classDataArchiveSwitch);
    FUZZ_CHECK(plan.numOptions <= plan.maxOptions);
    FUZZ_CHECK(plan.numOptions == static_cast<int>(before.size() + expected.options.size()));
    for (int i = 0; i < plan.numOptions; i++) {
        size_t at = static_cast<size_t>(i);
        const std::string &text = at < before.size() ? before[at] : expected.options[at - before.size()];
        FUZZ_CHECK(text == plan.options[i].optionString);
    }

    const char *operand = expected.operand >= 0 ? words[expected.operand] : nullptr;
    FUZZ_CHECK(plan.jarfile == (expected.jarMode ? operand : nullptr));
    FUZZ_CHECK(plan.classname == (expected.jarMode ? nullptr : operand));
    std::vector<const char *> program;
    for (int i = 0; i < plan.programWordCount; i++)
        if (Counts(plan.programWords[i])) program.push_back(plan.programWords[i].text);
    FUZZ_CHECK(plan.appArgc == static_cast<int>(program.size()));
    if (operand != nullptr) {
        FUZZ_CHECK(program == std::vector<const char *>(words.begin() + expected.operand + 1, words.end()));
    } else {
        FUZZ_CHECK(program.empty());
    }
}

// The VM takes the last stack size and class path given, whoever gave them: the plan must hold those.
void CheckLastWins(const LaunchPlan &plan) {
    jlong stackSize = 0;
    const char *classPath = nullptr;
    for (int i = 0; i < plan.numOptions; i++) {
        const char *text = plan.options[i].optionString;
        jlong size;
        if (Begins(text, "-Xss") && parse_stack_size(text + 4, &size)) stackSize = size;
        if (Begins(text, kClassPathOption)) classPath = text + strlen(kClassPathOption);
    }
    FUZZ_CHECK(plan.threadStackSize == stackSize);
    FUZZ_CHECK(plan.classPath == classPath);
}

// Frees the texts the stages made for the option list; the record's words and the fixed texts are not its own.
void ReleaseOptions(const CommandLine &line, LaunchPlan *plan) {
    std::set<const char *> words;
    for (int i = 0; i < line.count; i++) words.insert(line.words[i].text);
    for (int i = 0; i < plan->numOptions; i++) {
        const char *text = plan->options[i].optionString;
        if (words.count(text) == 0 && __sanitizer_get_ownership(text)) STROV_MemFree(const_cast<char *>(text));
    }
    STROV_MemFree(plan->options);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Quiet();
    unsetenv("KRAD_ALTERNATE_VM");
    unsetenv("CLASSPATH");
    // The model knows no argument files: the general launcher's '@' words stay as they are.
    setenv("KRAD_JAVA_OPTIONS", "--disable-@files", 1);
    for (const char *line : kTable) {
        std::string copy = line;
        ReadKnownVMLine(&Table(), copy.data());
    }
    static fuzz::ScratchDirectory directory;

    // What wildcards take, and what they leave: JARs in either case, a link to one, a hidden JAR, a directory
    // named like a JAR, a link to nothing and another file.
    directory.Directory("lib");
    static const uint8_t text[] = "PK";
    for (const char *name : {"lib/a.jar", "lib/B.JAR", "lib/.h.jar", "lib/n.txt", "top.jar"}) {
        std::string path = directory.File(name);
        fuzz::WriteFile(path, text, 2);
    }
    if (symlink("a.jar", directory.File("lib/l.jar").c_str()) != 0 ||
        symlink("missing.jar", directory.File("lib/m.jar").c_str()) != 0) {
        perror("fixture");
        abort();
    }
    directory.Directory("lib/d.jar");
    FixtureDirectory() = directory.path();
    return 0;
}

// The words the stages read of main's command line: the general launcher's first word, when it is a script's
// line of options ("--source" and a blank, or "--source=" with a blank later), is split as a line of an argument
// file is (the argument-file target checks that split against a model of its own).
std::vector<std::string> ModelWords(const LauncherDefinition &definition, const std::vector<char *> &typed) {
    std::vector<std::string> words;
    for (size_t i = 0; i + 1 < typed.size(); i++) {
        std::string word = typed[i];
        bool script = i == 1 && !definition.toolWrapper &&
                      (Begins(typed[1], "--source ") || Begins(typed[1], "--source\t") ||
                       (Begins(typed[1], "--source=") && word.find_first_of(" \t") != std::string::npos));
        if (!script) {
            words.push_back(word);
            continue;
        }
        std::vector<char> split(word.size() + 1);
        int line = 0;
        int count = ParseArgumentText(word.data(), word.size(), split.data(), &line);
        for (const char *w = split.data(); count > 0; count--, w += strlen(w) + 1) words.push_back(w);
    }
    return words;
}

// Takes one command line apart, in the fixture directory, as the launcher of `definition` does.
static void TakeApart(const LauncherDefinition &definition, const uint8_t *data, size_t size) {
    const KnownVMTable &table = Table();
    fuzz::Arguments words(data, size, kMaxWords - 1);
    // The program name in front, as main receives it.
    std::vector<char *> typed;
    static char program[] = "launcher";
    typed.push_back(program);
    for (int i = 0; i < words.count(); i++) typed.push_back(words.vector()[i]);
    typed.push_back(nullptr);
    int argc = static_cast<int>(typed.size()) - 1;

    // A script's line of options with an open quote ends the process with a message; such a command line stops
    // here.
    if (!definition.toolWrapper && argc > 1 && Begins(typed[1], "--source")) {
        std::string first = typed[1];
        std::vector<char> split(first.size() + 1);
        int errorLine = 0;
        if (ParseArgumentText(first.data(), first.size(), split.data(), &errorLine) < 0) return;
    }
    CommandLine line;
    HandOverFiles handOver;
    BuildCommandLine(definition, argc, typed.data(), &line, &handOver);
    const char *type = CheckJvmType(table, &line);
    std::vector<std::string> modelWords = ModelWords(definition, typed);
    std::vector<char *> model;
    for (std::string &word : modelWords) model.push_back(word.data());
    CheckVmType(table, static_cast<int>(model.size()), model.data(), definition.toolWrapper, line, type);

    if (definition.toolWrapper) {
        // A bare "-J" ends the process with a message; such a command line stops here.
        for (const char *word : CountingTexts(line)) {
            if (strcmp(word, "-J") == 0) {
                STROV_MemFree(line.words);
                return;
            }
        }
        std::vector<const char *> user = CountingTexts(line);
        TranslateToolWords(definition, &line);
        CheckTranslation(definition, user, CountingTexts(line));
    }
    // A VM of release 8: the old words only, which the model knows.
    ReleaseGate known = KnownByRelease(8, definition.toolWrapper);
    ClassifyCommandLine(&line, known);
    std::vector<const char *> parsed = CountingTexts(line);

    LaunchPlan plan;
    const std::string &home = FixtureDirectory();
    AddApplicationOptions(definition, home.c_str(), &plan);
    std::vector<std::string> before = ExpectedApplicationOptions(definition, home);
    Parse expected = ExpectedParse(parsed);
    ParseCommandLine(line, known, &plan);
    CheckParse(parsed, before, plan, expected);

    // As the start-up goes on when nothing stopped it: the JAR on the class path and the command property.
    const char *operand = expected.operand >= 0 ? parsed[expected.operand] : nullptr;
    if (plan.stop == kStopNone) {
        int count = plan.numOptions;
        if (plan.jarfile != nullptr) SetClassPath(&plan, plan.jarfile);
        SetJavaCommandLineProp(&plan);
        if (plan.jarfile != nullptr) FUZZ_CHECK(strcmp(plan.classPath, plan.jarfile) == 0);
        if (operand == nullptr) {
            FUZZ_CHECK(plan.numOptions == count);
        } else {
            std::string command = std::string("-Dzarn.java.command=") + operand;
            for (size_t i = expected.operand + 1; i < parsed.size(); i++) command += std::string(" ") + parsed[i];
            FUZZ_CHECK(plan.numOptions > 0 && command == plan.options[plan.numOptions - 1].optionString);
        }
    }
    CheckLastWins(plan);

    ReleaseOptions(line, &plan);
    // A script line's words are one block of their own, which its first word begins.
    if (!definition.toolWrapper && modelWords.size() > 1 && modelWords[1] != typed[1] && line.count > 0)
        STROV_MemFree(const_cast<char *>(line.words[0].typed));
    STROV_MemFree(line.words);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int started = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (started < 0 || chdir(FixtureDirectory().c_str()) != 0) abort();
    bool general = size > 0 && (data[0] & 1) != 0;
    TakeApart(general ? kGeneralLauncher : kToolWrapper, size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    if (fchdir(started) != 0) abort();
    return 0;
}
