// The command line, as the launcher takes it apart: the input is its words separated by NUL bytes (at most
// 256 of them). In the launcher's order: the VM flavour options are taken out (against a fixed table of known
// VMs without refusals, so nothing ends the process), the "-J" words are translated, the launcher's options
// are parsed and the command property is built. Each step is checked against a plain model of what it must
// produce. The target works in a directory of its own with a lib/ of JARs and other files, so that class-path
// wildcards ("*", "lib/*") have something to take.
#include <sanitizer/allocator_interface.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app_options.h"
#include "launcher_definition.h"
#include "fuzz_support.h"
#include "jvm_cfg.h"
#include "launcher.h"
#include "option_list.h"
#include "option_parser.h"
#include "strov.h"
#include "tool_args.h"
#include "vm_type.h"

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

// The VM library's path: a directory of its own with a help file on non-standard options.
std::string &VmLibraryPath() {
    static std::string path;
    return path;
}

// The directory each input is taken apart in (libFuzzer's own paths are relative to the one it started in).
std::string &FixtureDirectory() {
    static std::string path;
    return path;
}

bool IsLauncherWord(const char *word) { return word[0] == '-' && word[1] == 'J'; }

bool IsAltJvm(const char *word) {
    return strncmp(word, "-XXaltjvm=", 10) == 0 || strncmp(word, "-J-XXaltjvm=", 12) == 0;
}

// The flavour the words ask for, as CheckJvmType must find it for this table.
const char *ExpectedVmType(int argc, char **argv) {
    const char *request = nullptr;
    int chosen = -1;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-') continue;
        int index = KnownVMIndex(argv[i]);
        if (index >= 0) {
            chosen = index;
            request = knownVMs[index].name + 1;
        } else if (IsAltJvm(argv[i])) {
            chosen = -1;
            request = argv[i] + (argv[i][1] == 'X' ? 10 : 12);
        }
    }
    if (request == nullptr) return knownVMs[0].name + 1;
    if (chosen < 0) return request;
    while (knownVMs[chosen].vmType == VM_ALIASED_TO) chosen = KnownVMIndex(knownVMs[chosen].alias);
    if (knownVMs[chosen].vmType == VM_WARN || knownVMs[chosen].vmType == VM_IGNORE) return knownVMs[0].name + 1;
    return knownVMs[chosen].name + 1;
}

void CheckVmType(int argc, char **argv, int keptCount, char **kept, const char *type) {
    FUZZ_CHECK(type == ExpectedVmType(argc, argv));
    // The kept words are the others, in their order.
    FUZZ_CHECK(kept[keptCount] == nullptr && kept[0] == argv[0]);
    int k = 1;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        bool taken = word[0] == '-' && (KnownVMIndex(word) >= 0 || IsAltJvm(word));
        if (!taken) {
            FUZZ_CHECK(k < keptCount && kept[k] == word);
            k++;
        }
    }
    FUZZ_CHECK(k == keptCount);
}

void CheckTranslation(int argc, char **argv, int translatedCount, char **translated) {
    // The compiled-in texts are compared by content, the user's words by address: they are not copied.
    struct Word {
        const char *text;
        bool compiledIn;
    };
    std::vector<Word> expected;
    for (int i = 0; i < java_args_count; i++)
        if (IsLauncherWord(java_args[i])) expected.push_back({java_args[i] + 2, true});
    for (int i = 0; i < argc; i++)
        if (IsLauncherWord(argv[i])) expected.push_back({argv[i] + 2, false});
    for (int i = 0; i < java_args_count; i++)
        if (!IsLauncherWord(java_args[i])) expected.push_back({java_args[i], true});
    for (int i = 0; i < argc; i++)
        if (!IsLauncherWord(argv[i])) expected.push_back({argv[i], false});
    FUZZ_CHECK(translatedCount == static_cast<int>(expected.size()));
    FUZZ_CHECK(translated[translatedCount] == nullptr);
    for (int i = 0; i < translatedCount; i++) {
        const Word &word = expected[i];
        FUZZ_CHECK(word.compiledIn ? strcmp(translated[i], word.text) == 0 : translated[i] == word.text);
    }
}

bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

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

// What ParseArguments must do with a translated command line.
struct Parse {
    bool goesOn = true;
    int status = 1;
    int operand = -1;  // index of the class or JAR named, or -1
    bool jarMode = false;
    bool printVersion = false;
    bool showVersion = false;
    int noExitErrorMessage = 0;
    int classDataArchiveSwitch = 0;
    std::vector<std::string> options;
};

Parse ExpectedParse(char **words) {
    static const char *const kOldSpellings[][2] = {
        {"-verbosegc", "-verbose:gc"}, {"-t", "-Xt"}, {"-tm", "-Xtm"}, {"-debug", "-Xdebug"},
        {"-noclassgc", "-Xnoclassgc"}, {"-Xfuture", "-Xverify:all"}, {"-verify", "-Xverify:all"},
        {"-verifyremote", "-Xverify:remote"}, {"-noverify", "-Xverify:none"},
    };
    Parse parse;
    int i = 0;
    for (; words[i] != nullptr && words[i][0] == '-'; i++) {
        const char *word = words[i];
        const char *oldSpelling = nullptr;
        for (const auto &pair : kOldSpellings)
            if (strcmp(word, pair[0]) == 0) oldSpelling = pair[1];
        if (strcmp(word, "-version") == 0) {
            parse.printVersion = true;
            return parse;
        } else if (OneOf(word, {"-classpath", "-cp"})) {
            if (words[i + 1] == nullptr) {
                parse.goesOn = false;
                return parse;
            }
            parse.options.push_back(std::string("-Djava.class.path=") + ExpectedClassPath(words[++i]));
        } else if (strcmp(word, "-jar") == 0) {
            parse.jarMode = true;
        } else if (OneOf(word, {"-help", "-h", "-?", "-X", "-fullversion"})) {
            // The help file beside the VM library exists, so "-X" succeeds too.
            parse.goesOn = false;
            parse.status = 0;
            return parse;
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
        } else if (StartsWith(word, "-prof")) {
            parse.options.push_back(std::string("-Xruntallix:cpu=old,file=") +
                                    (strcmp(word, "-prof") == 0 ? "java.prof" : word + 6));
        } else if (StartsWith(word, "-ss") || StartsWith(word, "-oss") || StartsWith(word, "-ms") ||
                   StartsWith(word, "-mx")) {
            parse.options.push_back(std::string("-X") + (word + 1));
        } else if (OneOf(word, {"-checksource", "-cs", "-noasyncgc"})) {
            // a warning only
        } else if (!(StartsWith(word, "-version:") || StartsWith(word, "-splash:") ||
                     OneOf(word, {"-no-orva-restrict-search", "-orva-no-restrict-search", "-orva-restrict-search",
                                  "-d32", "-d64"}))) {
            parse.options.push_back(word);
        }
    }
    if (words[i] != nullptr) parse.operand = i;
    return parse;
}

void CheckParse(char **words, bool goesOn, int status, const char *jarfile, const char *classname) {
    Parse expected = ExpectedParse(words);
    FUZZ_CHECK(goesOn == expected.goesOn);
    if (!goesOn) FUZZ_CHECK(status == expected.status);
    FUZZ_CHECK(printVersion == expected.printVersion && showVersion == expected.showVersion &&
               noExitErrorMessage == expected.noExitErrorMessage &&
               classDataArchiveSwitch == expected.classDataArchiveSwitch);
    FUZZ_CHECK(numOptions == static_cast<int>(expected.options.size()));
    jlong stackSize = 0;
    for (int i = 0; i < numOptions; i++) {
        FUZZ_CHECK(expected.options[i] == options[i].optionString);
        jlong size;
        if (StartsWith(options[i].optionString, "-Xss") && parse_stack_size(options[i].optionString + 4, &size))
            stackSize = size;
    }
    FUZZ_CHECK(threadStackSize == stackSize);
    if (!goesOn) return;
    const char *operand = expected.operand >= 0 ? words[expected.operand] : nullptr;
    FUZZ_CHECK(jarfile == (expected.jarMode ? operand : nullptr));
    FUZZ_CHECK(classname == (expected.jarMode ? nullptr : operand));
}

void ResetOptions(const fuzz::Arguments &words) {
    for (int i = 0; i < numOptions; i++) {
        // Texts made by the parser are freed; the user's words and the fixed texts are not the option list's.
        const char *text = options[i].optionString;
        if (!words.owns(text) && __sanitizer_get_ownership(text)) STROV_MemFree(const_cast<char *>(text));
    }
    STROV_MemFree(options);
    options = nullptr;
    numOptions = maxOptions = 0;
    threadStackSize = 0;
    printVersion = showVersion = false;
    noExitErrorMessage = 0;
    classDataArchiveSwitch = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Quiet();
    unsetenv("KRAD_ALTERNATE_VM");
    progname = "java";
    int number = 0;
    for (const char *line : kTable) {
        std::string copy = line;
        ReadKnownVMLine(copy.data(), ++number, "jvm.cfg");
    }
    static fuzz::ScratchDirectory directory;
    std::string help = directory.File("Xusage.txt");
    static const uint8_t text[] = "    -Xmixed           mixed mode execution (default)\n";
    fuzz::WriteFile(help, text, sizeof text - 1);
    VmLibraryPath() = directory.path() + "/libjvm.so";

    // What wildcards take, and what they leave: JARs in either case, a link to one, a hidden JAR, a directory
    // named like a JAR, a link to nothing and another file.
    directory.Directory("lib");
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

// Takes one command line apart, in the fixture directory.
static void TakeApart(const uint8_t *data, size_t size) {
    fuzz::Arguments words(data, size, kMaxWords - 1);
    // The program name in front, as main receives it.
    std::vector<char *> line;
    static char program[] = "launcher";
    line.push_back(program);
    for (int i = 0; i < words.count(); i++) line.push_back(words.vector()[i]);
    line.push_back(nullptr);

    int argc = static_cast<int>(line.size()) - 1;
    char **argv = line.data();
    const char *type = CheckJvmType(&argc, &argv, false);
    char **kept = argv;
    CheckVmType(static_cast<int>(line.size()) - 1, line.data(), argc, kept, type);

    // A bare "-J" ends the process with a message; such a command line stops here.
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-J") == 0) {
            STROV_MemFree(kept);
            return;
        }
    }

    argc--;
    argv++;
    int userCount = argc;
    char **user = argv;
    TranslateApplicationArgs(&argc, &argv);
    char **translated = argv;
    int translatedCount = argc;
    CheckTranslation(userCount, user, translatedCount, translated);

    char *jarfile = nullptr;
    char *classname = nullptr;
    int status = -1;
    bool goesOn = ParseArguments(&argc, &argv, &jarfile, &classname, &status, VmLibraryPath().c_str());
    FUZZ_CHECK(numOptions <= maxOptions);
    CheckParse(translated, goesOn, status, jarfile, classname);
    if (!goesOn) {
        FUZZ_CHECK(status == 0 || status == 1);
    } else if (jarfile == nullptr && classname == nullptr) {
        // "-version", or options only: the vector is left as it was.
        FUZZ_CHECK(argv == translated && argc == translatedCount);
    } else {
        const char *operand = jarfile != nullptr ? jarfile : classname;
        FUZZ_CHECK(jarfile == nullptr || classname == nullptr);
        FUZZ_CHECK(!printVersion && operand[0] != '-');
        FUZZ_CHECK(argv > translated && argv[-1] == operand);
        FUZZ_CHECK(argc == translatedCount - static_cast<int>(argv - translated) && argv[argc] == nullptr);

        // As main goes on: the JAR on the class path and the command property.
        if (jarfile != nullptr) SetClassPath(jarfile);
        SetJavaCommandLineProp(classname, jarfile, argc, argv);
        std::string expected = std::string("-Dzarn.java.command=") + operand;
        for (int i = 0; i < argc; i++) expected += std::string(" ") + argv[i];
        FUZZ_CHECK(numOptions > 0 && expected == options[numOptions - 1].optionString);
    }

    ResetOptions(words);
    STROV_MemFree(translated);
    STROV_MemFree(kept);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int started = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (started < 0 || chdir(FixtureDirectory().c_str()) != 0) abort();
    TakeApart(data, size);
    if (fchdir(started) != 0) abort();
    return 0;
}
