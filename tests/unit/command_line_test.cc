#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_options.h"
#include "jvm_cfg.h"
#include "known_vm_table.h"
#include "launcher.h"
#include "option_list.h"
#include "option_parser.h"
#include "tool_args.h"
#include "usage.h"

namespace {

// An argument vector that stays valid while the functions under test keep pointers into it.
struct Argv {
  explicit Argv(std::vector<std::string> args) : texts(std::move(args)) {
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(texts.size()); }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

std::vector<std::string> Texts(int argc, char** argv) {
  std::vector<std::string> texts;
  for (int i = 0; i < argc; i++) texts.push_back(argv[i]);
  EXPECT_EQ(argv[argc], nullptr);
  return texts;
}

std::vector<std::string> VmOptions() {
  std::vector<std::string> texts;
  for (int i = 0; i < numOptions; i++) texts.push_back(options[i].optionString);
  return texts;
}

void ResetOptions() {
  options = nullptr;
  numOptions = maxOptions = 0;
  threadStackSize = 0;
  printVersion = showVersion = false;
  noExitErrorMessage = 0;
  classDataArchiveSwitch = 0;
}

const std::string kTool = "com.zarn.java.util.jar.pack.Driver";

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
    Argv user(c.user);
    int argc = user.argc();
    char** argv = user.pointers.data();
    TranslateApplicationArgs(&argc, &argv);
    EXPECT_EQ(Texts(argc, argv), c.translated);
  }
}

TEST(ToolArguments, BareJEndsTheRunWhereverItStands) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-J"}, {"a", "-J", "b"}}) {
    Argv user(args);
    int argc = user.argc();
    char** argv = user.pointers.data();
    EXPECT_EXIT(TranslateApplicationArgs(&argc, &argv), ::testing::ExitedWithCode(1),
                "^Error: the -J option should not be followed by a space.\n$");
  }
}

// One parse of a translated command line and everything it decides.
struct Parse {
  const char* name;
  std::vector<std::string> args;
  bool result;
  int status;                      // meaningful when the result is false
  std::string jar, klass;          // "-" when not written
  std::vector<std::string> appArgs;
  std::vector<std::string> vmOptions;
  std::string err;
  bool usage;                      // the usage text went to standard output
};

void PrintTo(const Parse& p, std::ostream* os) { *os << p.name; }

class OptionParser : public ::testing::TestWithParam<Parse> {
 protected:
  void SetUp() override {
    ResetOptions();
    LoadTable({"-server KNOWN"});
    progname = "java";
    dir = std::filesystem::temp_directory_path() / ("parser-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "server");
    std::ofstream(dir / "server/Xusage.txt") << "help on -X options\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_P(OptionParser, DecidesWhatEachOptionDoes) {
  const Parse& p = GetParam();
  Argv args(p.args);
  int argc = args.argc();
  char** argv = args.pointers.data();
  char* jar = const_cast<char*>("-");
  char* klass = const_cast<char*>("-");
  int status = -1;
  const std::string jvmpath = (dir / "server/libjvm.so").string();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  bool result = ParseArguments(&argc, &argv, &jar, &klass, &status, jvmpath.c_str());
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(result, p.result);
  if (!result) {
    EXPECT_EQ(status, p.status);
  }
  EXPECT_EQ(jar != nullptr ? jar : "(null)", p.jar);
  EXPECT_EQ(klass != nullptr ? klass : "(null)", p.klass);
  if (p.klass != "-") {
    EXPECT_EQ(Texts(argc, argv), p.appArgs);
  }
  EXPECT_EQ(VmOptions(), p.vmOptions);
  EXPECT_EQ(err, p.err);
  EXPECT_EQ(out.rfind("Usage: java [-options] class [args...]\n", 0) == 0, p.usage) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionParser,
    ::testing::Values(
        Parse{"ClassAndArguments", {"-ms64m", "Tool", "--pack", "a"}, true, 0, "(null)", "Tool", {"--pack", "a"},
              {"-Xms64m"}, "", false},
        Parse{"JarThenOptionsThenJarFile", {"-jar", "-verbose", "app.jar", "a", "b"}, true, 0, "app.jar", "(null)",
              {"a", "b"}, {"-verbose"}, "", false},
        Parse{"JarWithNothingAfterIt", {"-jar"}, true, 0, "-", "-", {}, {}, "", false},
        Parse{"ClassPathConsumesTheNextArgument", {"-cp", "-jar", "x.jar"}, true, 0, "(null)", "x.jar", {},
              {"-Djava.class.path=-jar"}, "", false},
        Parse{"ClasspathSpelling", {"-classpath", "/a:/b", "C"}, true, 0, "(null)", "C", {},
              {"-Djava.class.path=/a:/b"}, "", false},
        Parse{"ClassPathWithoutValue", {"-Da=1", "-cp"}, false, 1, "-", "-", {}, {"-Da=1"},
              "-cp requires class path specification\n", true},
        Parse{"ClasspathWithoutValue", {"-classpath"}, false, 1, "-", "-", {}, {},
              "-classpath requires class path specification\n", true},
        Parse{"HelpAfterClassPath", {"-cp", "lib", "-help", "C"}, false, 0, "-", "-", {}, {"-Djava.class.path=lib"},
              "", true},
        Parse{"ShortHelp", {"-h"}, false, 0, "-", "-", {}, {}, "", true},
        Parse{"QuestionHelp", {"-?"}, false, 0, "-", "-", {}, {}, "", true},
        Parse{"VersionStopsTheParse", {"-Xmx1g", "-version", "-Xms1g", "C"}, true, 0, "-", "-", {}, {"-Xmx1g"}, "",
              false},
        Parse{"ShowVersionGoesOn", {"-showversion", "C"}, true, 0, "(null)", "C", {}, {}, "", false},
        Parse{"FullVersion", {"-fullversion", "C"}, false, 0, "-", "-", {}, {}, "java full version \"" LAUNCHER_RELEASE "\"\n",
              false},
        Parse{"OldSpellings",
              {"-verbosegc", "-t", "-tm", "-debug", "-noclassgc", "-Xfuture", "-verify", "-verifyremote", "-noverify",
               "C"},
              true, 0, "(null)", "C", {},
              {"-verbose:gc", "-Xt", "-Xtm", "-Xdebug", "-Xnoclassgc", "-Xverify:all", "-Xverify:all",
               "-Xverify:remote", "-Xverify:none"},
              "", false},
        Parse{"SizeSpellings", {"-ss512k", "-oss1m", "-ms", "-msx", "-mx1g", "C"}, true, 0, "(null)", "C", {},
              {"-Xss512k", "-Xoss1m", "-Xms", "-Xmsx", "-Xmx1g"}, "", false},
        Parse{"Profiler", {"-prof", "-prof:run.out", "-profXlog", "C"}, true, 0, "(null)", "C", {},
              {"-Xruntallix:cpu=old,file=java.prof", "-Xruntallix:cpu=old,file=run.out",
               "-Xruntallix:cpu=old,file=log"},
              "", false},
        Parse{"NoLongerSupported", {"-checksource", "-cs", "-noasyncgc", "C"}, true, 0, "(null)", "C", {}, {},
              "Warning: -checksource option is no longer supported.\n"
              "Warning: -cs option is no longer supported.\n"
              "Warning: -noasyncgc option is no longer supported.\n",
              false},
        Parse{"EarlierStagesOptionsArePassedOver",
              {"-version:4.2", "-orva-restrict-search", "-no-orva-restrict-search", "-orva-no-restrict-search",
               "-splash:s.png", "-d32", "-d64", "C"},
              true, 0, "(null)", "C", {}, {}, "", false},
        Parse{"SuppressExitMessage", {"-XXsuppressExitMessage", "C"}, true, 0, "(null)", "C", {}, {}, "", false},
        Parse{"ClassDataArchiveSwitches", {"-XXclassDataArchive", "-XXnoClassDataArchive", "C"}, true, 0, "(null)",
              "C", {}, {}, "", false},
        Parse{"OthersGoToTheVmUnchanged",
              {"-versionx", "-Xint", "-", "-J-x", "-d64x", "-XX:+UseG1GC", "-splash", "C", "-verbosegc"}, true, 0,
              "(null)", "C", {"-verbosegc"}, {"-versionx", "-Xint", "-", "-J-x", "-d64x", "-XX:+UseG1GC", "-splash"},
              "", false},
        Parse{"EmptyArgumentIsTheClass", {"", "a"}, true, 0, "(null)", "", {"a"}, {}, "", false},
        Parse{"ArgumentsRunOut", {"-Da=1"}, true, 0, "-", "-", {}, {"-Da=1"}, "", false}),
    [](const ::testing::TestParamInfo<Parse>& param) { return std::string(param.param.name); });

// Parses "option C" and tells whether start-up goes on.
bool ParseOneOption(const char* option) {
  Argv args({option, "C"});
  int argc = args.argc();
  char** argv = args.pointers.data();
  char* jar = nullptr;
  char* klass = nullptr;
  int status;
  return ParseArguments(&argc, &argv, &jar, &klass, &status, "/x/libjvm.so");
}

TEST_F(OptionParser, FlagsAreSet) {
  for (const char* flag : {"-version", "-showversion", "-XXsuppressExitMessage"}) {
    ResetOptions();
    ASSERT_TRUE(ParseOneOption(flag));
    EXPECT_EQ(printVersion, std::string(flag) == "-version");
    EXPECT_EQ(showVersion, std::string(flag) == "-showversion");
    EXPECT_EQ(noExitErrorMessage, std::string(flag) == "-XXsuppressExitMessage" ? 1 : 0);
  }
}

TEST_F(OptionParser, LastClassDataArchiveSwitchWins) {
  for (const auto& [words, expected] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{"C"}, 0},
           {{"-XXclassDataArchive", "C"}, 1},
           {{"-XXnoClassDataArchive", "C"}, -1},
           {{"-XXnoClassDataArchive", "-XXclassDataArchive", "C"}, 1},
           {{"-XXclassDataArchive", "-XXnoClassDataArchive", "C"}, -1}}) {
    ResetOptions();
    Argv args(words);
    int argc = args.argc();
    char** argv = args.pointers.data();
    char* jar = nullptr;
    char* klass = nullptr;
    int status;
    ASSERT_TRUE(ParseArguments(&argc, &argv, &jar, &klass, &status, "/x/libjvm.so"));
    EXPECT_EQ(classDataArchiveSwitch, expected) << words.size();
  }
}

TEST_F(OptionParser, StackSizeFromTheOldSpellingSetsTheThreadStack) {
  ASSERT_TRUE(ParseOneOption("-ss2m"));
  EXPECT_EQ(threadStackSize, 2 << 20);
}

TEST_F(OptionParser, XCopiesTheHelpFileBesideTheVmLibrary) {
  std::string help;
  for (int i = 0; i < 300; i++) help += static_cast<char>(i % 7 == 0 ? '\n' : 0x80 + i % 100);
  std::ofstream(dir / "server/Xusage.txt", std::ios::binary) << help;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(PrintXUsage((dir / "server/libjvm.so").c_str()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), help);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PrintXUsage((dir / "nowhere/libjvm.so").c_str()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Can't open " + (dir / "nowhere/Xusage.txt").string() + "\n");
}

TEST(Usage, ListsSelectableFlavoursSynonymsAndTheDefault) {
  struct Case {
    const char* name;
    std::vector<std::string> table;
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
  progname = "java";
  for (const Case& c : cases) {
    LoadTable(c.table);
    ::testing::internal::CaptureStdout();
    PrintUsage();
    std::string out = ::testing::internal::GetCapturedStdout();
    const std::string before = "if available\n";
    size_t start = out.rfind(before, out.find("    -cp <class")) + before.size();
    size_t end = out.find("    -cp <class");
    EXPECT_EQ(out.substr(start, end - start), c.flavours) << c.name;
  }
}

TEST(Usage, DataModelTextIsExactly111Bytes) {
  ::testing::internal::CaptureStdout();
  PrintMachineDependentOptions();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.size(), 111u);
  EXPECT_EQ(out, "    -d32          use a 32-bit data model if available\n\n"
                 "    -d64          use a 64-bit data model if available\n");
  EXPECT_TRUE(RemovableMachineDependentOption("-d32"));
  EXPECT_TRUE(RemovableMachineDependentOption("-d64"));
  EXPECT_FALSE(RemovableMachineDependentOption("-d64x"));
  EXPECT_FALSE(RemovableMachineDependentOption("-J-d64"));
}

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
    ResetOptions();
    Argv args(c.args);
    SetJavaCommandLineProp(c.klass, c.jar, args.argc(), args.pointers.data());
    EXPECT_EQ(VmOptions(), c.options);
  }
  ResetOptions();
  SetJavaLauncherProp();
  SetJavaLauncherPlatformProps();
  EXPECT_EQ(VmOptions(), (std::vector<std::string>{"-Dzarn.java.launcher=ZARN_STANDARD",
                                                   "-Dzarn.java.launcher.pid=" + std::to_string(getpid())}));
}

}  // namespace
