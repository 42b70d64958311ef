// Today's command line on the fake VM, whose installation's release file says which release it is: the option
// list each new word gives on a VM of release 9 or later, the same words as unknown options on an older VM or one
// without a release file, the old-style command line unchanged on every VM, and the runs that end before the VM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installation.h"

namespace {

using test_support::CaseName;
using test_support::Installation;
using test_support::ProcessResult;

const std::string kVm25 = "JAVA_VERSION=\"25.0.3\"\nJAVA_RUNTIME_VERSION=\"25.0.3+9-LTS\"\n";
const std::string kVm8 = "JAVA_VERSION=\"1.8.0_402\"\n";
const std::string kScript = "FAKE_JVM_SCRIPT=class=Main:public";

// A general launcher on the fake VM of the given release file (none when empty).
struct Fixture {
  explicit Fixture(const std::string& release) {
    rt.add_launcher("java", test_support::GeneralLauncher());
    rt.use_fake_vm_release(release);
    rt.write("lib/amd64/server/Xusage.txt", "    -Xfake  the help on non-standard options\n");
    rt.write("../Hello.java", "class Hello {}\n");
    rt.write("../opts", "-Dfrom=file\n");
  }
  ProcessResult Run(const std::vector<std::string>& args, std::vector<std::string> env = {}) const {
    env.push_back(kScript);
    return rt.run_as("java", args, env);
  }
  std::vector<std::string> Options() const { return rt.recorded_user_options(); }
  Installation rt;
};

struct OptionListCase {
  const char* name;
  std::string release;
  std::vector<std::string> args;
  std::vector<std::string> options;  // after the class path of the current directory
};

void PrintTo(const OptionListCase& c, std::ostream* os) { *os << c.name; }

class TodaysOptionList : public ::testing::TestWithParam<OptionListCase> {};

TEST_P(TodaysOptionList, ReachesTheVm) {
  const OptionListCase& c = GetParam();
  Fixture f(c.release);
  ProcessResult r = f.Run(c.args);
  std::vector<std::string> expected = {"-Djava.class.path=."};
  expected.insert(expected.end(), c.options.begin(), c.options.end());
  EXPECT_EQ(f.Options(), expected) << r.describe();
}

// Each long form with a value, with a blank and with '=', as the VM takes it.
std::vector<OptionListCase> LongForms() {
  static std::vector<std::string> names;  // the cases' names point into it
  names.reserve(32);
  std::vector<OptionListCase> cases;
  for (const char* word : {"--module-path", "--upgrade-module-path", "--add-modules", "--limit-modules",
                           "--add-exports", "--add-opens", "--add-reads", "--patch-module",
                           "--enable-native-access"}) {
    std::string joined = std::string(word) + "=a/b=c";
    std::string name = std::string(word + 2);
    for (char& ch : name)
      if (ch == '-') ch = '_';
    names.push_back(name + "_Blank");
    cases.push_back({names.back().c_str(), kVm25, {word, "a/b=c", "Main"}, {joined, "-Dzarn.java.command=Main"}});
    names.push_back(name + "_Joined");
    cases.push_back({names.back().c_str(), kVm25, {joined, "Main"}, {joined, "-Dzarn.java.command=Main"}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(LongForms, TodaysOptionList, ::testing::ValuesIn(LongForms()), CaseName<OptionListCase>);

INSTANTIATE_TEST_SUITE_P(
    Words, TodaysOptionList,
    ::testing::Values(
        OptionListCase{"ShortModulePath", kVm25, {"-p", "mods", "Main"},
                       {"--module-path=mods", "-Dzarn.java.command=Main"}},
        OptionListCase{"ModulePathRepeats", kVm25, {"-p", "a", "--module-path", "b", "Main"},
                       {"--module-path=a", "--module-path=b", "-Dzarn.java.command=Main"}},
        OptionListCase{"ClassPathBlank", kVm25, {"--class-path", "/a", "Main"},
                       {"-Djava.class.path=/a", "-Dzarn.java.command=Main"}},
        OptionListCase{"ClassPathJoined", kVm25, {"--class-path=/a:/b", "Main"},
                       {"-Djava.class.path=/a:/b", "-Dzarn.java.command=Main"}},
        OptionListCase{"MainModuleAndClass", kVm25, {"-p", "mods", "-m", "app/app.Main", "-p", "x"},
                       {"--module-path=mods", "-Djdk.module.main=app", "-Dzarn.java.command=app/app.Main -p x"}},
        OptionListCase{"LongMainModule", kVm25, {"--module", "app", "a"},
                       {"-Djdk.module.main=app", "-Dzarn.java.command=app a"}},
        OptionListCase{"JoinedMainModule", kVm25, {"--module=app/app.Main", "a"},
                       {"-Djdk.module.main=app", "-Dzarn.java.command=app/app.Main a"}},
        OptionListCase{"ShowSettingsIsTheLaunchers", kVm25, {"-XshowSettings:vm", "--dry-run", "Main"},
                       {"-Dzarn.java.command=Main"}},
        // Before release 9, and without a release file, every new word is an unknown option, as before.
        OptionListCase{"Vm8KeepsModulePathAsAnOption", kVm8, {"--module-path", "mods", "Main"},
                       {"--module-path", "-Dzarn.java.command=mods Main"}},
        OptionListCase{"Vm8KeepsShortWords", kVm8, {"-p", "-m", "-d", "x", "y"},
                       {"-p", "-m", "-d", "-Dzarn.java.command=x y"}},
        OptionListCase{"NoReleaseFileKeepsJoinedForms", "", {"--add-opens=a=b", "--class-path=/a", "Main"},
                       {"--add-opens=a=b", "--class-path=/a", "-Dzarn.java.command=Main"}},
        OptionListCase{"Vm8KeepsInformationWords", kVm8, {"--dry-run", "-XshowSettings", "Main"},
                       {"--dry-run", "-XshowSettings", "-Dzarn.java.command=Main"}}),
    CaseName<OptionListCase>);

// A command line with none of the new words reaches every VM byte for byte as before.
TEST(TodaysWords, OldStyleCommandLineIsTheSameOnEveryVm) {
  const std::vector<std::string> expected = {"-Djava.class.path=.", "-Xmx1g", "-Djava.class.path=/a:/b", "-Dk=v",
                                             "-verbose:gc", "-Xms32m", "-Dzarn.java.command=Main --module-path x -m"};
  for (const std::string& release : {kVm25, kVm8, std::string()}) {
    Fixture f(release);
    ProcessResult r =
        f.Run({"-Xmx1g", "-cp", "/a:/b", "-Dk=v", "-verbosegc", "-ms32m", "Main", "--module-path", "x", "-m"});
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(f.Options(), expected) << release;
  }
}

// A word whose role the VM's release changes takes its role on this VM, and the trace says so; a flavour word the
// flavour stage took before the VM was known stays taken, wherever it stands on this VM.
TEST(TodaysWords, RoleChangedByTheReleaseIsTracedAndTakenFlavourStaysTaken) {
  Fixture f(kVm8);
  f.rt.write("lib/amd64/jvm.cfg", "-server KNOWN\n-client ALIASED_TO -server\n");
  ProcessResult r = f.Run({"--module-path", "mods", "-client", "Main"}, {"_JAVA_LAUNCHER_DEBUG=1"});
  // On this VM "mods" is the class to run.
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_NE(r.err.find("Could not find the main class: mods.  Program will exit.\n"), std::string::npos)
      << r.describe();
  EXPECT_NE(r.out.find("Command line: 'mods' is what runs on this VM, an option's value before the VM was known\n"
                       "Command line: 'Main' is a program argument on this VM, what runs before the VM was known\n"),
            std::string::npos)
      << r.describe();
  EXPECT_EQ(f.Options(),
            (std::vector<std::string>{"-Djava.class.path=.", "--module-path", "-Dzarn.java.command=mods Main"}));
}

struct Ending {
  const char* name;
  std::string release;
  std::vector<std::string> args;  // "@" stands for the fixture's root directory
  int status;
  std::string out;  // found in standard output
  std::string err;  // exact standard error
  bool vmCreated;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class TodaysEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(TodaysEnding, ExitsWithItsStatusAndMessage) {
  const Ending& e = GetParam();
  Fixture f(e.release);
  std::vector<std::string> args;
  for (const std::string& arg : e.args) args.push_back(test_support::Substitute(arg, '@', f.rt.root()));
  ProcessResult r = f.Run(args);
  EXPECT_EQ(r.status(), e.status) << r.describe();
  EXPECT_NE(r.out.find(e.out), std::string::npos) << r.describe();
  EXPECT_EQ(r.err, test_support::Substitute(e.err, '@', f.rt.root())) << r.describe();
  EXPECT_EQ(!f.rt.recorded("create ").empty(), e.vmCreated) << r.describe();
  EXPECT_TRUE(f.rt.recorded("main ").empty() || e.status == 0) << r.describe();
}

const char kNoCompiler[] = "Error: running a source file needs a VM with the Java compiler; this VM has none\n";

INSTANTIATE_TEST_SUITE_P(
    Endings, TodaysEnding,
    ::testing::Values(
        Ending{"MissingModulePath", kVm25, {"--module-path"}, 1, "", "Error: --module-path requires a value\n", false},
        Ending{"MissingMainModule", kVm25, {"-p", "mods", "-m"}, 1, "", "Error: -m requires a value\n", false},
        Ending{"MissingClassPath", kVm25, {"--class-path"}, 1, "", "Error: --class-path requires a value\n", false},
        Ending{"MissingModuleToDescribe", kVm25, {"-d"}, 1, "", "Error: -d requires a value\n", false},
        Ending{"UnknownSettings", kVm25, {"-XshowSettings:every"}, 1, "",
               "Error: -XshowSettings:every: the categories are all, vm, properties, locale, system and "
               "security[:all|properties|providers|tls]\n", false},
        Ending{"Help", kVm25, {"--help"}, 0, "\nand, on this VM (release 9 or later):\n", "", false},
        Ending{"ShortHelp", kVm25, {"-h"}, 0, "    -p <path>, --module-path <path>\n", "", false},
        Ending{"HelpExtra", kVm25, {"--help-extra"}, 0, "    -Xfake  the help on non-standard options\n", "", false},
        Ending{"Version", kVm25, {"--version", "Main"}, 0, "fake VM version 1.0\n", "", true},
        Ending{"ShowVersion", kVm25, {"--show-version", "Main"}, 0, "fake VM version 1.0\n", "", true},
        Ending{"SourceFileNeedsTheCompiler", kVm25, {"@/Hello.java", "a"}, 1, "", kNoCompiler, true},
        Ending{"ScriptLineIsSplit", kVm25, {"--source 21 -Dx", "@/Hello.java"}, 1, "", kNoCompiler, true},
        Ending{"MissingSourceFile", kVm25, {"--source", "21", "@/none"}, 1, "",
               "Error: could not read source file @/none: No such file or directory\n", false},
        Ending{"SourceReleaseWithMainModule", kVm25, {"--source", "17", "-m", "app"}, 1, "",
               "Error: --source names the release of a source file; it cannot be given with -m\n", false},
        Ending{"SourceReleaseWithJoinedMainModule", kVm25, {"--source=17", "--module=app"}, 1, "",
               "Error: --source names the release of a source file; it cannot be given with --module\n", false},
        Ending{"SourceFileIsADirectory", kVm25, {"--source", "17", "@"}, 1, "",
               "Error: source file @ is a directory\n", false},
        Ending{"Vm8SourceFileIsAClassName", kVm8, {"@/Hello.java"}, 1, "",
               "fake exception: java.lang.NoClassDefFoundError: @/Hello/java\n"
               "Could not find the main class: @/Hello.java.  Program will exit.\n", true}),
    CaseName<Ending>);

// The usage text lists today's words only where the VM takes them.
TEST(TodaysWords, UsageListsTheNewWordsFromRelease9) {
  for (const std::string& release : {kVm25, kVm8, std::string()}) {
    Fixture f(release);
    ProcessResult r = f.Run({"-help"});
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(r.out.find("Usage: java [-options] class [args...]\n"), 0u) << r.describe();
    EXPECT_EQ(r.out.find("--module-path") != std::string::npos, release == kVm25) << r.describe();
  }
}

// A dry run loads the main class and stops before its main method.
TEST(TodaysWords, DryRunLoadsTheMainClassOnly) {
  Fixture f(kVm25);
  ProcessResult r = f.Run({"--dry-run", "Main", "a"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(f.rt.recorded("findclass Main"), std::vector<std::string>{""});
  EXPECT_TRUE(f.rt.recorded("main ").empty()) << r.describe();
}

struct VariableCase {
  const char* name;
  std::string release;
  std::string value;  // of KRAD_JAVA_OPTIONS
  std::vector<std::string> args;     // "#" stands for the fixture's root directory
  int status;
  std::string err;                   // "#" too
  std::vector<std::string> options;  // after the class path of the current directory; none when no VM; "#" too
};

void PrintTo(const VariableCase& c, std::ostream* os) { *os << c.name; }

class OptionsVariable : public ::testing::TestWithParam<VariableCase> {};

TEST_P(OptionsVariable, GoesInFrontOfTheCommandLine) {
  const VariableCase& c = GetParam();
  Fixture f(c.release);
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(test_support::Substitute(arg, '#', f.rt.root()));
  ProcessResult r = f.Run(args, {"KRAD_JAVA_OPTIONS=" + c.value});
  EXPECT_EQ(r.status(), c.status) << r.describe();
  EXPECT_EQ(r.err, test_support::Substitute(c.err, '#', f.rt.root())) << r.describe();
  std::vector<std::string> expected;
  if (!c.options.empty()) expected.push_back("-Djava.class.path=.");
  for (const std::string& option : c.options) expected.push_back(test_support::Substitute(option, '#', f.rt.root()));
  EXPECT_EQ(f.Options(), expected) << r.describe();
}

const std::string kPicked = "NOTE: Picked up KRAD_JAVA_OPTIONS: ";
const std::string kOnly = "Error: KRAD_JAVA_OPTIONS may hold options only: ";
// An argument file left as it is names the main class.
const std::string kNotAClass = "fake exception: java.lang.NoClassDefFoundError: @#/opts\n"
                               "Could not find the main class: @#/opts.  Program will exit.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsVariable,
    ::testing::Values(
        VariableCase{"PickedUp", kVm25, "-Da=1 --add-opens 'x=y z'", {"-Db=2", "Main"}, 0,
                     kPicked + "-Da=1 --add-opens 'x=y z'\n",
                     {"-Da=1", "--add-opens=x=y z", "-Db=2", "-Dzarn.java.command=Main"}},
        VariableCase{"IgnoredBeforeRelease9", kVm8, "-Da=1", {"Main"}, 0, "", {"-Dzarn.java.command=Main"}},
        VariableCase{"MainClassRefused", kVm25, "-Da=1 Other", {"Main"}, 1,
                     kPicked + "-Da=1 Other\n" + kOnly + "Other names what runs\n", {}},
        VariableCase{"JarRefused", kVm25, "-jar", {"Main"}, 1,
                     kPicked + "-jar\n" + kOnly + "-jar names what runs\n", {}},
        VariableCase{"MainModuleRefused", kVm25, "--module=app", {"Main"}, 1,
                     kPicked + "--module=app\n" + kOnly + "--module=app names what runs\n", {}},
        VariableCase{"ArgumentFileRefused", kVm25, "@opts", {"Main"}, 1,
                     kPicked + "@opts\n" + kOnly + "@opts is an argument file\n", {}},
        VariableCase{"ValueMissing", kVm25, "-p", {"Main"}, 1,
                     kPicked + "-p\nError: KRAD_JAVA_OPTIONS: -p requires a value\n", {}},
        VariableCase{"EarlyWordRefused", kVm25, "-d64", {"Main"}, 1,
                     kPicked + "-d64\nError: KRAD_JAVA_OPTIONS: -d64 is read before this variable; give it on the "
                               "command line\n", {}},
        // "--disable-@files" leaves the '@' words after it as they are, on the command line or in the variable.
        VariableCase{"DisableArgumentFiles", kVm25, "-Da=1", {"@#/opts", "--disable-@files", "@#/opts"}, 1,
                     kPicked + "-Da=1\n" + kNotAClass, {"-Da=1", "-Dfrom=file", "-Dzarn.java.command=@#/opts"}},
        VariableCase{"DisabledByTheVariable", kVm25, "--disable-@files", {"@#/opts"}, 1,
                     kPicked + "--disable-@files\n" + kNotAClass, {"-Dzarn.java.command=@#/opts"}},
        // The variable is read as words: the text inside a value switches nothing off.
        VariableCase{"DisableWordInsideAValue", kVm25, "-Dx=\"a --disable-@files b\"", {"@#/opts", "Main"}, 0,
                     kPicked + "-Dx=\"a --disable-@files b\"\n",
                     {"-Dx=a --disable-@files b", "-Dfrom=file", "-Dzarn.java.command=Main"}},
        // A VM before 9 takes no variable: an argument file it left unread is not run as the main class.
        VariableCase{"DisabledByTheVariableOnVm8", kVm8, "--disable-@files", {"@#/opts", "Main"}, 1,
                     "Error: KRAD_JAVA_OPTIONS switches argument files off with --disable-@files, but this VM takes "
                     "no KRAD_JAVA_OPTIONS: @#/opts was not read; unset the variable or give --disable-@files on "
                     "the command line\n", {}},
        VariableCase{"EmptyWord", kVm25, "-Da=1 \"\"", {"Main"}, 1,
                     kPicked + "-Da=1 \"\"\n" + kOnly + "it holds an empty word\n", {}},
        VariableCase{"ByteOrderMark", kVm25, "\xef\xbb\xbf-Da=1", {"Main"}, 1,
                     "Error: KRAD_JAVA_OPTIONS begins with a UTF-8 byte-order mark\n", {}},
        VariableCase{"UnterminatedQuote", kVm25, "-Da='1", {"Main"}, 1,
                     "Error: unterminated quote in KRAD_JAVA_OPTIONS\n", {}}),
    CaseName<VariableCase>);

}  // namespace
