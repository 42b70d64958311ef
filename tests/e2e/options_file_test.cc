// The site options file lib/<launcher name>.options: its lines reach the option parser as if given with "-J"
// after the compiled-in launcher arguments and before the user's; a line the launcher cannot take, or a file
// it cannot read, ends the run naming the file and the line. Without the file nothing changes at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "installation.h"

namespace {

using test_support::CaseName;
using test_support::Installation;
using test_support::ProcessResult;

const std::string kTool = "com.zarn.java.util.jar.pack.Driver";
const std::string kPublicTool = "FAKE_JVM_SCRIPT=class=com/zarn/java/util/jar/pack/Driver:public;class=app/Main:public";

// What the VM received, in order, without the process-id property at the end.
std::vector<std::string> OptionsWithoutPid(const Installation& rt) {
  std::vector<std::string> options = rt.recorded("option ");
  if (!options.empty() && options.back().rfind("-Dzarn.java.launcher.pid=", 0) == 0) options.pop_back();
  return options;
}

struct OrderCase {
  const char* name;
  std::string launcher;                          // bin/<launcher> runs; "other" is a copy of the tool wrapper
  std::vector<std::pair<std::string, std::string>> files;  // path below the home, content ("->x": a link to x)
  std::vector<std::string> args;
  std::vector<std::string> options;              // "@" stands for the application home
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

void Lay(const Installation& rt, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [path, content] : files) {
    if (content.rfind("->", 0) == 0)
      rt.link(path, content.substr(2));
    else
      rt.write(path, content);
  }
}

class OptionsFileOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OptionsFileOrder, LinesComeAfterTheCompiledInAndBeforeTheUsersOptions) {
  const OrderCase& c = GetParam();
  Installation rt;
  rt.add_launcher("java", test_support::GeneralLauncher());
  rt.add_launcher("other", rt.launcher());
  Lay(rt, c.files);
  ProcessResult r = rt.run_as(c.launcher, c.args, {kPublicTool});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "");
  std::vector<std::string> expected;
  for (const std::string& option : c.options) expected.push_back(test_support::Substitute(option, '@', rt.home()));
  EXPECT_EQ(OptionsWithoutPid(rt), expected) << r.describe();
}

const std::vector<std::string> kToolArgs = {"-J-Xmx2g", "in.jar", "-J-Duser=1"};
const std::string kToolClassPath = "-Djava.class.path=@/lib/tools.jar:@/classes";
const std::string kToolCommand = "-Dzarn.java.command=" + kTool + " --pack in.jar";
const std::string kLauncherProp = "-Dzarn.java.launcher=ZARN_STANDARD";

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsFileOrder,
    ::testing::Values(
        OrderCase{"NoFile", "launcher", {}, kToolArgs,
                  {"-Dapplication.home=@", kToolClassPath, "-Xms64m", "-Xmx2g", "-Duser=1", kToolCommand,
                   kLauncherProp}},
        // The package's link whose configuration file was removed: as if there were no file.
        OrderCase{"DanglingLink", "launcher", {{"lib/launcher.options", "->/nonexistent/launcher.options"}},
                  kToolArgs,
                  {"-Dapplication.home=@", kToolClassPath, "-Xms64m", "-Xmx2g", "-Duser=1", kToolCommand,
                   kLauncherProp}},
        OrderCase{"OnlyComments", "launcher", {{"lib/launcher.options", "# -Xmx1g\n\n#-Dx=1\n"}}, kToolArgs,
                  {"-Dapplication.home=@", kToolClassPath, "-Xms64m", "-Xmx2g", "-Duser=1", kToolCommand,
                   kLauncherProp}},
        OrderCase{"BetweenCompiledInAndUser", "launcher", {{"lib/launcher.options", "-Xmx512m\n-Dsite=1\n"}},
                  kToolArgs,
                  {"-Dapplication.home=@", kToolClassPath, "-Xms64m", "-Xmx512m", "-Dsite=1", "-Xmx2g", "-Duser=1",
                   kToolCommand, kLauncherProp}},
        // Whole lines, blanks inside and at the end included; blank and comment lines anywhere; no final newline.
        OrderCase{"CommentsBlanksAndWholeLines", "launcher",
                  {{"lib/launcher.options", "# heap\n\n  \t\n-Dsite=a b  \n#-Dno=1\n-Dlast=1"}}, {},
                  {"-Dapplication.home=@", kToolClassPath, "-Xms64m", "-Dsite=a b  ", "-Dlast=1",
                   "-Dzarn.java.command=" + kTool + " --pack", kLauncherProp}},
        // Launcher options, as with "-J": translated by the option parser; a "-J" line stays "-J" once.
        OrderCase{"LauncherOptionsAreParsed", "launcher", {{"lib/launcher.options", "-ms128m\n-verbosegc\n-J-x\n"}},
                  {}, {"-Dapplication.home=@", kToolClassPath, "-Xms64m", "-Xms128m", "-verbose:gc", "-J-x",
                       "-Dzarn.java.command=" + kTool + " --pack", kLauncherProp}},
        OrderCase{"GeneralLauncherReadsItsOwnFile", "java",
                  {{"lib/java.options", "-Dsite=1\n"}, {"lib/launcher.options", "-Dwrong=1\n"}},
                  {"-Dsite=2", "app.Main", "x"},
                  {"-Dapplication.home=@", "-Djava.class.path=.", "-Dsite=1", "-Dsite=2",
                   "-Dzarn.java.command=app.Main x", kLauncherProp}},
        // Today's long words with their value joined by '=' are one argument each, and a line holds one.
        OrderCase{"JoinedLongForms", "java",
                  {{"lib/java.options", "--add-opens=java.base/java.lang=ALL-UNNAMED\n--module-path=/m\n"}},
                  {"app.Main", "x"},
                  {"-Dapplication.home=@", "-Djava.class.path=.", "--add-opens=java.base/java.lang=ALL-UNNAMED",
                   "--module-path=/m", "-Dzarn.java.command=app.Main x", kLauncherProp}},
        // A launcher's name is its executable's file name, whichever launcher it was copied from.
        OrderCase{"RenamedLauncherReadsItsOwnFile", "other",
                  {{"lib/other.options", "-Dother=1\n"}, {"lib/launcher.options", "-Dwrong=1\n"}}, {},
                  {"-Dapplication.home=@", kToolClassPath, "-Xms64m", "-Dother=1",
                   "-Dzarn.java.command=" + kTool + " --pack", kLauncherProp}}),
    CaseName<OrderCase>);

// The run with the file absent is the run of a launcher that knows no options file, to the byte: the trace too.
TEST(OptionsFile, AbsentFileLeavesTheTraceAsItWas) {
  Installation rt;
  ProcessResult without = rt.run({"in.jar"}, {kPublicTool, "_JAVA_LAUNCHER_DEBUG="});
  ASSERT_EQ(without.status(), 0) << without.describe();
  EXPECT_EQ(without.out.find("options"), std::string::npos) << without.describe();

  rt.write("lib/launcher.options", "-Dsite=1\n# comment\n-Dsite=2\n");
  ProcessResult with = rt.run({"in.jar"}, {kPublicTool, "_JAVA_LAUNCHER_DEBUG="});
  ASSERT_EQ(with.status(), 0) << with.describe();
  // The run executes itself once for the library search path; only the image that goes on reads the file, and
  // it does not receive the options through its command line, so they come once.
  const std::string line = "Options file " + rt.path("lib/launcher.options") + ": 2 options\n";
  ASSERT_NE(with.out.find(line), std::string::npos) << with.describe();
  EXPECT_EQ(with.out.find(line), with.out.rfind(line)) << with.describe();
  std::vector<std::string> options = OptionsWithoutPid(rt);
  EXPECT_EQ(std::count(options.begin(), options.end(), "-Dsite=1"), 1) << with.describe();
}

struct RefusalCase {
  const char* name;
  std::string launcher;
  std::string file;     // below the home
  std::string content;  // "" with `special` set: the special file is laid out instead
  std::string err;      // "@" stands for the options file's path
  enum { kText, kDirectory, kFifo, kLoop, kUnreadable, kProcFile } special = kText;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class OptionsFileRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(OptionsFileRefusal, EndsTheRunNamingTheFileAndLine) {
  const RefusalCase& c = GetParam();
  Installation rt;
  rt.add_launcher("java", test_support::GeneralLauncher());
  rt.write_jvm_cfg("-server KNOWN\n-tiny ALIASED_TO -server\n");
  const std::string file = rt.path(c.file);
  switch (c.special) {
    case RefusalCase::kText: rt.write(c.file, c.content); break;
    case RefusalCase::kDirectory: std::filesystem::create_directories(file); break;
    case RefusalCase::kFifo: ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); break;
    case RefusalCase::kLoop: rt.link(c.file, file); break;
    // Open succeeds, reading fails: the memory of the launcher's own process at address 0.
    case RefusalCase::kUnreadable: rt.link(c.file, "/proc/self/mem"); break;
    // A file whose size stat gives as 0 although it has text: it is read to its end all the same.
    case RefusalCase::kProcFile: rt.link(c.file, "/proc/version"); break;
  }
  ProcessResult r = rt.run_as(c.launcher, {"-J-Dx=1", "app.Main"}, {kPublicTool});
  EXPECT_EQ(r.status(), 1) << r.describe();
  std::string expected = test_support::Substitute(c.err, '@', file);
  if (c.special == RefusalCase::kProcFile) {
    std::string text = test_support::ReadFile("/proc/version");
    expected = test_support::Substitute(expected, '%', text.substr(0, text.find('\n')));
  }
  EXPECT_EQ(r.err, expected) << r.describe();
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(rt.recorded("create ").empty()) << "the VM was created";
}

// Options the launcher reads before the file, each on line 2 after a comment.
std::vector<RefusalCase> EarlyOptionCases() {
  std::vector<RefusalCase> cases;
  const std::vector<std::pair<const char*, std::string>> early = {
      {"VersionRequirement", "-version:1.5+"},  {"RestrictSearch", "-orva-restrict-search"},
      {"NoRestrictSearch", "-no-orva-restrict-search"}, {"NoRestrictSearchAsTheUsageSpellsIt", "-orva-no-restrict-search"},
      {"Splash", "-splash:/x.png"},             {"FlavourFromJvmCfg", "-server"},
      {"AliasFromJvmCfg", "-tiny"},             {"VmDirectory", "-XXaltjvm=/opt/vm"},
      {"DataModel32", "-d32"},                  {"DataModel64", "-d64"}};
  for (const auto& [name, option] : early)
    cases.push_back({name, "launcher", "lib/launcher.options", "# site\n" + option + "\n",
                     "Error: @, line 2: " + option + " is read before this file; give it on the command line\n"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EarlyOptions, OptionsFileRefusal, ::testing::ValuesIn(EarlyOptionCases()),
                         CaseName<RefusalCase>);

INSTANTIATE_TEST_SUITE_P(
    Lines, OptionsFileRefusal,
    ::testing::Values(
        RefusalCase{"NotAnOption", "launcher", "lib/launcher.options", "-Xmx1g\n\nXmx2g\n",
                    "Error: @, line 3: \"Xmx2g\" does not begin with '-': each line is one launcher option\n"},
        RefusalCase{"IndentedOption", "launcher", "lib/launcher.options", "  -Xmx1g\n",
                    "Error: @, line 1: \"  -Xmx1g\" does not begin with '-': each line is one launcher option\n"},
        RefusalCase{"ClassPathOption", "launcher", "lib/launcher.options", "-cp\n/opt/lib\n",
                    "Error: @, line 1: -cp takes its value from the next argument, and a line is one argument\n"},
        RefusalCase{"ClassPathLongOption", "launcher", "lib/launcher.options", "#\n#\n-classpath\n",
                    "Error: @, line 3: -classpath takes its value from the next argument, and a line is one argument\n"},
        RefusalCase{"CarriageReturn", "launcher", "lib/launcher.options", "-Xmx1g\r\n",
                    "Error: @, line 1: the line ends in a carriage return; write the file with plain line ends\n"},
        RefusalCase{"NulByte", "launcher", "lib/launcher.options", std::string("-Dx=1\n-Da") + '\0' + "b=1\n",
                    "Error: @, line 2: the line holds a NUL byte\n"},
        // The general launcher would take such a word for the main class.
        RefusalCase{"GeneralLauncherMainClass", "java", "lib/java.options", "-Dx=1\napp.Other\n",
                    "Error: @, line 2: \"app.Other\" does not begin with '-': each line is one launcher option\n"},
        RefusalCase{"GeneralLauncherSplash", "java", "lib/java.options", "-splash:x.png",
                    "Error: @, line 1: -splash:x.png is read before this file; give it on the command line\n"},
        // Like the value of -cp, the JAR file would be the user's next word.
        RefusalCase{"JarOption", "java", "lib/java.options", "-Dx=1\n-jar\n",
                    "Error: @, line 2: -jar takes its JAR file from the next argument, and a line is one argument\n"},
        // What runs is the command line's to say: the main module, or a source file's release.
        RefusalCase{"JoinedMainModule", "java", "lib/java.options", "--add-modules=java.sql\n--module=app\n",
                    "Error: @, line 2: --module=app names what runs; give it on the command line\n"},
        RefusalCase{"ModulePathWithABlank", "java", "lib/java.options", "--module-path\n",
                    "Error: @, line 1: --module-path takes its value from the next argument, and a line is one "
                    "argument\n"},
        RefusalCase{"ByteOrderMark", "launcher", "lib/launcher.options", "\xef\xbb\xbf-Xmx1g\n",
                    "Error: @ begins with a UTF-8 byte-order mark; write the file without one\n"}),
    CaseName<RefusalCase>);

INSTANTIATE_TEST_SUITE_P(
    Files, OptionsFileRefusal,
    ::testing::Values(
        RefusalCase{"TooLarge", "launcher", "lib/launcher.options", std::string((1 << 20) + 1, '#'),
                    "Error: @ is larger than 1 MiB\n"},
        RefusalCase{"Directory", "launcher", "lib/launcher.options", "", "Error: @ is not a regular file\n",
                    RefusalCase::kDirectory},
        RefusalCase{"Fifo", "java", "lib/java.options", "", "Error: @ is not a regular file\n", RefusalCase::kFifo},
        RefusalCase{"LinkLoop", "launcher", "lib/launcher.options", "",
                    "Error: could not read @: Too many levels of symbolic links\n", RefusalCase::kLoop},
        RefusalCase{"ReadFails", "launcher", "lib/launcher.options", "",
                    "Error: could not read @: Input/output error\n", RefusalCase::kUnreadable},
        RefusalCase{"ProcFileReadWhole", "launcher", "lib/launcher.options", "",
                    "Error: @, line 1: \"%\" does not begin with '-': each line is one launcher option\n",
                    RefusalCase::kProcFile}),
    CaseName<RefusalCase>);

// 1 MiB is the limit itself: a file of exactly that size is read, to its last line.
TEST(OptionsFile, FileOfExactlyTheLimitIsRead) {
  Installation rt;
  const std::string last = "\n-Dlast=1\n";
  rt.write("lib/launcher.options", std::string((1 << 20) - last.size(), '#') + last);
  ProcessResult r = rt.run({}, {kPublicTool});
  ASSERT_EQ(r.status(), 0) << r.describe();
  std::vector<std::string> options = OptionsWithoutPid(rt);
  EXPECT_NE(std::find(options.begin(), options.end(), "-Dlast=1"), options.end()) << r.describe();
}

}  // namespace
