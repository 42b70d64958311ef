/*
 * Tests how the launcher turns typed words into a launch plan and into options for the VM. Each
 * case builds a command-line record with test::Record for a launcher definition. A tool wrapper's
 * record first goes through TranslateToolWords. test::ParseWords then fills a LaunchPlan, whose VM
 * options are read back with VmOptions. Usage and help printing, the command and launcher
 * properties, the application class path and the options file are checked against captured stdout
 * and stderr. Cases that touch the process environment or the file system use fixtures that reset
 * CLASSPATH and remove a per-process temporary directory.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher_properties.h"
#include "jvm_cfg.h"
#include "launcher_test_support.h"
#include "option_list.h"
#include "option_parser.h"
#include "options_file.h"
#include "tool_translation.h"
#include "usage.h"

namespace {

using test::VmOptions;

// The tool class named by the tool wrapper's compiled-in words; every expected translation puts it
// right after the launcher's options and before --pack.
const std::string kTool = "com.zarn.java.util.jar.pack.Driver";

// Expected order after translation: the compiled-in -ms64m, then each -J word with one -J prefix
// stripped, then the tool class and --pack, then the other user words in their typed order. For
// example {"-J-cp", "-J/opt/lib", "a"} gives -ms64m -cp /opt/lib kTool --pack a. "-J-J-x" loses
// only one prefix, and "-j" is not a -J word.
TEST(ToolArguments, LauncherArgumentsMoveInFrontOfTheToolClass) {
  struct Case {
    std::vector<std::string> user;
    std::vector<std::string> translated;
  };
  const Case cases[] = {
      {{}, {"-ms64m", kTool, "--pack"}},
      {{"x.pack.gz", "x.jar", "-J-Xmx1g", "-v"}, {"-ms64m", "-Xmx1g", kTool, "--pack", "x.pack.gz", "x.jar", "-v"}},
      {{"-J-cp", "-J/opt/lib", "a"}, {"-ms64m", "-cp", "/opt/lib", kTool, "--pack", "a"}},
      {{"-Jfoo"}, {"-ms64m", "foo", kTool, "--pack"}},
      {{"-J-J-x"}, {"-ms64m", "-J-x", kTool, "--pack"}},
      {{"-version", "-j", "-", ""}, {"-ms64m", kTool, "--pack", "-version", "-j", "-", ""}},
  };
  for (const Case& c : cases) {
    test::Record record(c.user, test::kToolWrapper);
    TranslateToolWords(test::kToolWrapper, &record.line);
    EXPECT_EQ(record.Texts(), c.translated);
    // Only -ms64m counts as a compiled-in launcher word; the -J words moved in front of the tool
    // class do not raise the count.
    EXPECT_EQ(record.line.compiledLauncherWords, 1);
  }
}

// A -J with nothing joined to it stops the launcher with exit code 1, whether it comes first or
// between other words.
TEST(ToolArguments, BareJEndsTheRunWhereverItStands) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-J"}, {"a", "-J", "b"}}) {
    test::Record record(args, test::kToolWrapper);
    EXPECT_EXIT(TranslateToolWords(test::kToolWrapper, &record.line), ::testing::ExitedWithCode(1),
                "^Error: the -J option should not be followed by a space.\n$");
  }
}

// One parse of a translated command line and everything it decides into the plan.
struct Parse {
  // Names the case in gtest's output, both as the parameter's name and through PrintTo.
  const char* name;
  std::vector<std::string> args;
  PlanStop stop;
  // "-" stands for no jar or class, so an empty class name (EmptyArgumentIsTheClass) stays
  // distinct from none.
  std::string jar, klass;          // "-" when none is named
  std::vector<std::string> appArgs;
  std::vector<std::string> vmOptions;
  // The exact text expected on stderr, such as the warnings for options that are no longer
  // supported.
  std::string err;
};

// Prints only the case name, so a failure message names the row instead of dumping every vector.
void PrintTo(const Parse& p, std::ostream* os) { *os << p.name; }

class OptionParser : public ::testing::TestWithParam<Parse> {};

// stdout and stderr are captured around the parse alone. Parsing must print nothing on stdout, and
// its stderr must match the row's err exactly.
TEST_P(OptionParser, DecidesWhatEachOptionDoes) {
  const Parse& p = GetParam();
  LaunchPlan plan;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  test::ParseWords(p.args, &plan);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "parsing prints nothing";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), p.err);

  EXPECT_EQ(plan.stop, p.stop);
  EXPECT_EQ(plan.jarfile != nullptr ? plan.jarfile : "-", p.jar);
  EXPECT_EQ(plan.classname != nullptr ? plan.classname : "-", p.klass);
  EXPECT_EQ(test::ProgramArguments(plan), p.appArgs);
  // appArgc is checked on its own, so the count must agree with the argument list the plan
  // exposes.
  EXPECT_EQ(plan.appArgc, static_cast<int>(p.appArgs.size()));
  EXPECT_EQ(VmOptions(plan), p.vmOptions);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionParser,
    ::testing::Values(
        Parse{"ClassAndArguments", {"-ms64m", "Tool", "--pack", "a"}, kStopNone, "-", "Tool", {"--pack", "a"},
              {"-Xms64m"}, ""},
        Parse{"JarThenOptionsThenJarFile", {"-jar", "-verbose", "app.jar", "a", "b"}, kStopNone, "app.jar", "-",
              {"a", "b"}, {"-verbose"}, ""},
        Parse{"JarWithNothingAfterIt", {"-jar"}, kStopNone, "-", "-", {}, {}, ""},
        Parse{"ClassPathConsumesTheNextArgument", {"-cp", "-jar", "x.jar"}, kStopNone, "-", "x.jar", {},
              {"-Djava.class.path=-jar"}, ""},
        Parse{"ClasspathSpelling", {"-classpath", "/a:/b", "C"}, kStopNone, "-", "C", {},
              {"-Djava.class.path=/a:/b"}, ""},
        Parse{"ClassPathWithoutValue", {"-Da=1", "-cp"}, kStopMissingClassPath, "-", "-", {}, {"-Da=1"}, ""},
        Parse{"ClasspathWithoutValue", {"-classpath"}, kStopMissingClassPath, "-", "-", {}, {}, ""},
        Parse{"HelpAfterClassPath", {"-cp", "lib", "-help", "C"}, kStopUsage, "-", "-", {},
              {"-Djava.class.path=lib"}, ""},
        Parse{"ShortHelp", {"-h"}, kStopUsage, "-", "-", {}, {}, ""},
        Parse{"QuestionHelp", {"-?"}, kStopUsage, "-", "-", {}, {}, ""},
        Parse{"NonStandardHelp", {"-Da=1", "-X", "C"}, kStopXUsage, "-", "-", {}, {"-Da=1"}, ""},
        Parse{"VersionStopsTheParse", {"-Xmx1g", "-version", "-Xms1g", "C"}, kStopNone, "-", "-", {}, {"-Xmx1g"},
              ""},
        Parse{"ShowVersionGoesOn", {"-showversion", "C"}, kStopNone, "-", "C", {}, {}, ""},
        Parse{"FullVersion", {"-fullversion", "C"}, kStopFullVersion, "-", "-", {}, {}, ""},
        Parse{"OldSpellings",
              {"-verbosegc", "-t", "-tm", "-debug", "-noclassgc", "-Xfuture", "-verify", "-verifyremote", "-noverify",
               "C"},
              kStopNone, "-", "C", {},
              {"-verbose:gc", "-Xt", "-Xtm", "-Xdebug", "-Xnoclassgc", "-Xverify:all", "-Xverify:all",
               "-Xverify:remote", "-Xverify:none"},
              ""},
        Parse{"SizeSpellings", {"-ss512k", "-oss1m", "-ms", "-msx", "-mx1g", "C"}, kStopNone, "-", "C", {},
              {"-Xss512k", "-Xoss1m", "-Xms", "-Xmsx", "-Xmx1g"}, ""},
        Parse{"Profiler", {"-prof", "-prof:run.out", "-profXlog", "C"}, kStopNone, "-", "C", {},
              {"-Xruntallix:cpu=old,file=java.prof", "-Xruntallix:cpu=old,file=run.out",
               "-Xruntallix:cpu=old,file=log"},
              ""},
        Parse{"NoLongerSupported", {"-checksource", "-cs", "-noasyncgc", "C"}, kStopNone, "-", "C", {}, {},
              "Warning: -checksource option is no longer supported.\n"
              "Warning: -cs option is no longer supported.\n"
              "Warning: -noasyncgc option is no longer supported.\n"},
        Parse{"EarlierStagesOptionsArePassedOver",
              {"-version:4.2", "-orva-restrict-search", "-no-orva-restrict-search", "-orva-no-restrict-search",
               "-splash:s.png", "-d32", "-d64", "-XXaltjvm=/vm", "C"},
              kStopNone, "-", "C", {}, {}, ""},
        Parse{"SuppressExitMessage", {"-XXsuppressExitMessage", "C"}, kStopNone, "-", "C", {}, {}, ""},
        Parse{"ClassDataArchiveSwitches", {"-XXclassDataArchive", "-XXnoClassDataArchive", "C"}, kStopNone, "-",
              "C", {}, {}, ""},
        Parse{"OthersGoToTheVmUnchanged",
              {"-versionx", "-Xint", "-", "-J-x", "-d64x", "-XX:+UseG1GC", "-splash", "-Djava.awt.headless=true",
               "C", "-verbosegc"},
              kStopNone, "-", "C", {"-verbosegc"},
              {"-versionx", "-Xint", "-", "-J-x", "-d64x", "-XX:+UseG1GC", "-splash", "-Djava.awt.headless=true"}, ""},
        Parse{"EmptyArgumentIsTheClass", {"", "a"}, kStopNone, "-", "", {"a"}, {}, ""},
        Parse{"ArgumentsRunOut", {"-Da=1"}, kStopNone, "-", "-", {}, {"-Da=1"}, ""}),
    [](const ::testing::TestParamInfo<Parse>& param) { return std::string(param.param.name); });

// Parses the words and gives the plan.
LaunchPlan ParseWords(const std::vector<std::string>& words) {
  // Parses with test::ParseWords' default release gate.
  LaunchPlan plan;
  test::ParseWords(words, &plan);
  return plan;
}

// Each flag sets only its own field. noExitErrorMessage is an int, so it is compared with 1 or 0.
TEST(OptionParserFlags, AreSetByTheirOptions) {
  for (const char* flag : {"-version", "-showversion", "-XXsuppressExitMessage"}) {
    LaunchPlan plan = ParseWords({flag, "C"});
    EXPECT_EQ(plan.printVersion, std::string(flag) == "-version");
    EXPECT_EQ(plan.showVersion, std::string(flag) == "-showversion");
    EXPECT_EQ(plan.noExitErrorMessage, std::string(flag) == "-XXsuppressExitMessage" ? 1 : 0);
  }
}

// classDataArchiveSwitch is 0 when neither switch appears, 1 for -XXclassDataArchive and -1 for
// -XXnoClassDataArchive. When both appear the later one decides, so noClassDataArchive followed by
// classDataArchive gives 1.
TEST(OptionParserFlags, LastClassDataArchiveSwitchWins) {
  for (const auto& [words, expected] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{"C"}, 0},
           {{"-XXclassDataArchive", "C"}, 1},
           {{"-XXnoClassDataArchive", "C"}, -1},
           {{"-XXnoClassDataArchive", "-XXclassDataArchive", "C"}, 1},
           {{"-XXclassDataArchive", "-XXnoClassDataArchive", "C"}, -1}}) {
    // The word count is printed to tell the failing row apart.
    EXPECT_EQ(ParseWords(words).classDataArchiveSwitch, expected) << words.size();
  }
}

// What today's words decide on a VM of release 25, in the plan's own terms.
std::string TodaysChoices(const std::vector<std::string>& words) {
  LaunchPlan plan;
  // A gate for release 25 makes today's words count; release 8 would treat them as VM options.
  test::ParseWords(words, &plan, KnownByRelease(25, false));
  // Null fields print as "-" so that unset choices stay visible in the compared text.
  auto text = [](const char* value) { return std::string(value != nullptr ? value : "-"); };
  std::string choices = "module=" + text(plan.mainModule) + " source=" + text(plan.sourceFile) + "@" +
                        text(plan.sourceRelease) + " describe=" + text(plan.describeModule) +
                        " settings=" + text(plan.showSettings) + " stop=" + std::to_string(plan.stop);
  if (plan.listModules) choices += " list";
  if (plan.dryRun) choices += " dry";
  // versionToStandardOutput is set by both --version and --show-version; printVersion tells them
  // apart.
  if (plan.versionToStandardOutput) choices += plan.printVersion ? " version" : " show-version";
  // Module options are collected in --name=value form, so "-p m" appears as --module-path=m.
  for (int i = 0; i < plan.numModuleOptions; i++) choices += std::string(" ") + plan.moduleOptions[i];
  return choices + " args=" + std::to_string(plan.appArgc);
}

// Rows show edge cases. After a module, -version is a program argument (args=1). A missing
// missing.java falls back to a class name and sets no source file. A malformed -XshowSettings
// suffix such as "security:" or "systems" sets no settings and a nonzero stop. --help still stops
// the parse when -m follows it.
TEST(OptionParserFlags, TodaysWordsDecideWhatRuns) {
  // The shared prefix for rows where today's words choose nothing to run.
  const std::string none = "module=- source=-@- describe=- settings=- stop=0";
  for (const auto& [words, expected] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-m", "app/a.Main", "x"}, "module=app/a.Main source=-@- describe=- settings=- stop=0 args=1"},
           {{"--module=app", "-version"}, "module=app source=-@- describe=- settings=- stop=0 args=1"},
           {{"--source", "21", "prog", "x"}, "module=- source=prog@21 describe=- settings=- stop=0 args=1"},
           {{"--source=17", "prog.txt"}, "module=- source=prog.txt@17 describe=- settings=- stop=0 args=0"},
           {{"missing.java"}, none + " args=0"},
           {{"-d", "java.base", "C"}, "module=- source=-@- describe=java.base settings=- stop=0 args=0"},
           {{"--list-modules", "C"}, none + " list args=0"},
           {{"--dry-run", "-XshowSettings", "C"}, "module=- source=-@- describe=- settings=all stop=0 dry args=0"},
           {{"-XshowSettings:locale", "--version", "C"},
            "module=- source=-@- describe=- settings=locale stop=0 version args=0"},
           {{"-XshowSettings:security:providers", "C"},
            "module=- source=-@- describe=- settings=security:providers stop=0 args=0"},
           {{"-XshowSettings:system", "C"}, "module=- source=-@- describe=- settings=system stop=0 args=0"},
           {{"-XshowSettings:security:"}, "module=- source=-@- describe=- settings=- stop=6 args=0"},
           {{"-XshowSettings:systems"}, "module=- source=-@- describe=- settings=- stop=6 args=0"},
           {{"--show-version", "C"}, none + " show-version args=0"},
           {{"-p", "m", "--add-modules=a,b", "--add-opens", "x=y", "C"},
            none + " --module-path=m --add-modules=a,b --add-opens=x=y args=0"},
           {{"--help", "-m"}, "module=- source=-@- describe=- settings=- stop=1 args=0"},
           {{"--help-extra"}, "module=- source=-@- describe=- settings=- stop=2 args=0"},
           {{"--limit-modules"}, "module=- source=-@- describe=- settings=- stop=5 args=0"},
       }) {
    EXPECT_EQ(TodaysChoices(words), expected) << ::testing::PrintToString(words);
  }
}

TEST(OptionParserFlags, StackSizeFromTheOldSpellingSetsTheThreadStack) {
  // The m suffix scales by 1 << 20, so -ss2m gives 2 << 20 = 2097152 bytes.
  EXPECT_EQ(ParseWords({"-ss2m", "C"}).threadStackSize, 2 << 20);
}

// Gives each test a temporary directory with a server subdirectory, standing where a VM library
// would be; TearDown deletes it.
class XUsage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time from sharing a
    // directory.
    dir = std::filesystem::temp_directory_path() / ("xusage-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "server");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(XUsage, CopiesTheHelpFileBesideTheVmLibrary) {
  std::string help;
  // 300 bytes with a newline at every seventh and high bytes elsewhere, so only a byte-exact copy
  // can match.
  for (int i = 0; i < 300; i++) help += static_cast<char>(i % 7 == 0 ? '\n' : 0x80 + i % 100);
  // Written in binary mode so that the file holds exactly these bytes.
  std::ofstream(dir / "server/Xusage.txt", std::ios::binary) << help;
  ::testing::internal::CaptureStdout();
  // Given the VM library's path, PrintXUsage prints Xusage.txt from that library's directory and
  // returns 0.
  EXPECT_EQ(PrintXUsage((dir / "server/libjvm.so").c_str()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), help);

  ::testing::internal::CaptureStderr();
  // If that directory has no help file, it returns 1 and names the path it tried on stderr.
  EXPECT_EQ(PrintXUsage((dir / "nowhere/libjvm.so").c_str()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Can't open " + (dir / "nowhere/Xusage.txt").string() + "\n");
}

// Table entries marked KNOWN are listed as selectable, and ALIASED_TO entries are listed as
// deprecated synonyms. WARN, ERROR and IGNORE entries are not listed. The default named is the
// first entry without its dash, even when that entry is aliased. Of the IF_SERVER_CLASS entries,
// only the first is listed.
TEST(Usage, ListsSelectableFlavoursSynonymsAndTheDefault) {
  struct Case {
    const char* name;
    std::vector<std::string> table;
    // The slice of usage text checked for each table.
    std::string flavours;  // what stands between the data-model text and the standard options
  };
  const Case cases[] = {
      {"Mixed",
       {"-client KNOWN", "-server KNOWN", "-turbo ALIASED_TO -client", "-classic WARN"},
       "    -client\t  to select the \"client\" VM\n"
       "    -server\t  to select the \"server\" VM\n"
       "    -turbo\t  is a synonym for the \"client\" VM  [deprecated]\n"
       "                  The default VM is client.\n"
       "                  \n"},
      {"FirstEntryAliased",
       {"-first ALIASED_TO -server", "-server KNOWN", "-gone ERROR", "-quiet IGNORE"},
       "    -server\t  to select the \"server\" VM\n"
       "                  The default VM is first.\n"
       "                  \n"},
      {"ServerClassDefaultIsListedOnlyFirst",
       {"-client IF_SERVER_CLASS -server", "-server KNOWN", "-other IF_SERVER_CLASS -server"},
       "    -client\t  to select the \"client\" VM\n"
       "    -server\t  to select the \"server\" VM\n"
       "                  The default VM is client.\n"
       "                  \n"},
  };
  for (const Case& c : cases) {
    KnownVMTable table = test::Table(c.table);
    ::testing::internal::CaptureStdout();
    PrintUsage(table);
    std::string out = ::testing::internal::GetCapturedStdout();
    const std::string before = "if available\n";
    // The slice starts after the last "if available\n" before the -cp line, which ends the
    // data-model text, and stops at the -cp line.
    size_t start = out.rfind(before, out.find("    -cp <class")) + before.size();
    size_t end = out.find("    -cp <class");
    EXPECT_EQ(out.substr(start, end - start), c.flavours) << c.name;
  }
}

// Each data-model line is 4 spaces, 4 option bytes, 10 spaces, 36 bytes of text and a newline,
// which is 55 bytes. The blank line between them adds 1, so 55 + 1 + 55 = 111.
TEST(Usage, DataModelTextIsExactly111Bytes) {
  ::testing::internal::CaptureStdout();
  PrintMachineDependentOptions();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.size(), 111u);
  EXPECT_EQ(out, "    -d32          use a 32-bit data model if available\n\n"
                 "    -d64          use a 64-bit data model if available\n");
}

// The command property holds the class if one is named, otherwise the jar. The arguments follow,
// each after one space, so an empty argument leaves a trailing space. With neither a class nor a
// jar, no property is added.
TEST(CommandProperty, JoinsTheNameAndTheArgumentsAsTheyAre) {
  struct Case {
    const char* klass;
    const char* jar;
    std::vector<std::string> args;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"C", nullptr, {"a", "b c", ""}, {"-Dzarn.java.command=C a b c "}},
      {nullptr, "app.jar", {}, {"-Dzarn.java.command=app.jar"}},
      {"C", "app.jar", {"x"}, {"-Dzarn.java.command=C x"}},
      {nullptr, nullptr, {"x"}, {}},
  };
  for (const Case& c : cases) {
    test::Record args(c.args);
    LaunchPlan plan;
    plan.classname = const_cast<char*>(c.klass);
    plan.jarfile = const_cast<char*>(c.jar);
    // The plan points at the record's words, so args must live as long as plan is used.
    plan.programWords = args.line.words;
    plan.programWordCount = args.line.count;
    SetJavaCommandLineProp(&plan);
    EXPECT_EQ(VmOptions(plan), c.options);
  }
  LaunchPlan plan;
  // The launcher's name and the pid properties are added in this call order.
  SetJavaLauncherProp(&plan);
  SetJavaLauncherPlatformProps(&plan);
  EXPECT_EQ(VmOptions(plan), (std::vector<std::string>{"-Dzarn.java.launcher=ZARN_STANDARD",
                                                   "-Dzarn.java.launcher.pid=" + std::to_string(getpid())}));
}

}  // namespace

namespace {

// The general launcher and a tool wrapper side by side, where their definitions make them differ.
class ByDefinition : public ::testing::Test {
 protected:
  // CLASSPATH is cleared before and after each test so that neither the outer environment nor a
  // case's setting reaches another test.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("definition-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "lib");
    unsetenv("CLASSPATH");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    unsetenv("CLASSPATH");
  }
  std::filesystem::path dir;
};

// A tool wrapper builds its class path from the home's lib/tools.jar and classes, and keeps any
// CLASSPATH only as env.class.path. The general launcher uses CLASSPATH as the class path, or "."
// without it. env.class.path always comes first, then application.home.
TEST_F(ByDefinition, ClassPathOfTheApplicationOptions) {
  struct Case {
    const char* name;
    const LauncherDefinition* definition;
    const char* classpath;  // the variable CLASSPATH, or null
    std::vector<std::string> options;
  };
  const std::string home = "/opt/rt";
  const Case cases[] = {
      {"ToolWrapperTakesItsOwn", &test::kToolWrapper, nullptr,
       {"-Dapplication.home=" + home, "-Djava.class.path=" + home + "/lib/tools.jar:" + home + "/classes"}},
      {"ToolWrapperKeepsTheVariableAsAProperty", &test::kToolWrapper, "/x.jar",
       {"-Denv.class.path=/x.jar", "-Dapplication.home=" + home,
        "-Djava.class.path=" + home + "/lib/tools.jar:" + home + "/classes"}},
      {"GeneralLauncherTakesTheVariable", &test::kGeneralLauncher, "/x.jar:lib",
       {"-Denv.class.path=/x.jar:lib", "-Dapplication.home=" + home, "-Djava.class.path=/x.jar:lib"}},
      {"GeneralLauncherWithoutItTakesTheCurrentDirectory", &test::kGeneralLauncher, nullptr,
       {"-Dapplication.home=" + home, "-Djava.class.path=."}},
  };
  for (const Case& c : cases) {
    // Each case sets or clears the variable itself, because all cases share one process
    // environment.
    if (c.classpath != nullptr) setenv("CLASSPATH", c.classpath, 1);
    else unsetenv("CLASSPATH");
    LaunchPlan plan;
    AddApplicationOptions(*c.definition, home.c_str(), &plan);
    EXPECT_EQ(VmOptions(plan), c.options) << c.name;
  }
  LaunchPlan plan;
  // An empty home exits with code 1 before any option is added.
  EXPECT_EXIT(AddApplicationOptions(test::kGeneralLauncher, "", &plan), ::testing::ExitedWithCode(1),
              "^Can't determine application home\n$");
}

// The file's comment and blank lines give no words. For a tool wrapper its words follow the
// compiled-in -ms64m; for the general launcher they go in front of the typed words.
TEST_F(ByDefinition, OptionsFileGoesAfterTheCompiledInLauncherWordsOrInFront) {
  struct Case {
    const char* name;
    const LauncherDefinition* definition;
    std::vector<std::string> typed;  // the command line the options file joins
    std::vector<std::string> merged;
  };
  const Case cases[] = {
      {"ToolWrapper", &test::kToolWrapper, {"-J-Xmx1g", "in.jar"},
       {"-ms64m", "-Da=1", "-Xss2m", "-Xmx1g", kTool, "--pack", "in.jar"}},
      {"GeneralLauncher", &test::kGeneralLauncher, {"-Xmx1g", "-cp", "app.jar", "Main"},
       {"-Da=1", "-Xss2m", "-Xmx1g", "-cp", "app.jar", "Main"}},
  };
  // The file goes under dir/lib with the executable's base name, and the executable's path below
  // is in dir/bin.
  std::ofstream(dir / "lib/tool.options") << "# site options\n-Da=1\n\n-Xss2m\n";
  const std::string executable = (dir / "bin/tool").string();
  for (const Case& c : cases) {
    test::Record record(c.typed, *c.definition);
    // The tool wrapper is translated first, so the compiled-in launcher words are in place when
    // the options file is merged.
    if (c.definition->toolWrapper) TranslateToolWords(*c.definition, &record.line);
    AddOptionsFile(&record.line, executable.c_str(), dir.c_str(), FlavourWords{});
    EXPECT_EQ(record.Texts(), c.merged) << c.name;
  }
}

}  // namespace
