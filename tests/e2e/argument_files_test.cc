// Argument files of the general launcher end to end: what the VM receives for arguments read from files, the
// errors that name the file, every stage of the start-up reading the arguments, the re-executions passing the
// command line as typed, and a program started from an argument file on every real VM.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "installation.h"
#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;
using test_support::CaseName;
using test_support::Installation;
using test_support::ProcessResult;
using test_support::ProcessSpec;

const std::string kScript = "FAKE_JVM_SCRIPT=class=app/Main:public;class=@app:public;class=@inner:public;"
                            "class=com/zarn/java/util/jar/pack/Driver:public;jar=app.Main";

using Files = std::vector<std::pair<std::string, std::string>>;

// An installation with the general launcher, run in the directory above its home where the argument files
// are written. In arguments, file texts and expectations "%" stands for that directory and "^" for the home.
class ArgumentFileRun {
 public:
  ArgumentFileRun() {
    rt.add_launcher("java", test_support::GeneralLauncher());
    rt.write("../app.jar", strov_test::jar_with_manifest("Manifest-Version: 1.0\nMain-Class: app.Main\n\n"));
  }
  std::string Expand(const std::string& text) const {
    return test_support::Substitute(test_support::Substitute(text, '%', rt.root()), '^', rt.home());
  }
  void Write(const Files& files) const {
    for (const auto& [name, text] : files) rt.write("../" + name, Expand(text));
  }
  ProcessResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                    const std::string& launcher = "java") const {
    ProcessSpec spec;
    spec.argv = {rt.path("bin/" + launcher)};
    for (const std::string& arg : args) spec.argv.push_back(Expand(arg));
    std::vector<std::string> environment = {kScript};
    for (const std::string& entry : env) environment.push_back(Expand(entry));
    spec.env = rt.environment(environment);
    spec.cwd = rt.root();
    return rt.run_spec(spec);
  }
  // The VM's options without the application home, the launcher property and the process id, which every run
  // has.
  std::vector<std::string> Options() const { return rt.recorded_user_options(); }
  std::vector<std::string> Expanded(const std::vector<std::string>& texts) const {
    std::vector<std::string> expanded;
    for (const std::string& text : texts) expanded.push_back(Expand(text));
    return expanded;
  }

  Installation rt;
};

struct ReadCase {
  const char* name;
  Files files;
  std::vector<std::string> args;
  std::vector<std::string> options;  // what the VM receives, as Options() shows it
  std::string launcher = "java";
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ArgumentFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ArgumentFile, ArgumentsReachTheVm) {
  const ReadCase& c = GetParam();
  ArgumentFileRun run;
  run.Write(c.files);
  ProcessResult r = run.Run(c.args, {}, c.launcher);
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(run.Options(), run.Expanded(c.options)) << r.describe();
}

const std::string kQuoted = R"(-Dq="two words" -Dr='single "quoted"' "-Ds=back\\slash \"q\"" -Dt=C:\dir 'app.Main')";

INSTANTIATE_TEST_SUITE_P(
    Reading, ArgumentFile,
    ::testing::Values(
        ReadCase{"OptionsAndClassFromAFile", {{"opts", "-Dx=1\n-cp /a\napp.Main first\n"}}, {"@%/opts", "second"},
                 {"-Djava.class.path=.", "-Dx=1", "-Djava.class.path=/a", "-Dzarn.java.command=app.Main first second"}},
        ReadCase{"RelativeToTheWorkingDirectory", {{"opts", "-Dx=1"}}, {"@opts", "app.Main"},
                 {"-Djava.class.path=.", "-Dx=1", "-Dzarn.java.command=app.Main"}},
        ReadCase{"Quoting", {{"q", kQuoted}}, {"@q"},
                 {"-Djava.class.path=.", "-Dq=two words", "-Dr=single \"quoted\"", "-Ds=back\\slash \"q\"",
                  "-Dt=C:\\dir", "-Dzarn.java.command=app.Main"}},
        ReadCase{"CommentsAndLineEnds", {{"c", "# options\r\n-Da=1\r\n   # indented\n-Db=#1 -D#=2\rapp.Main\n# end"}},
                 {"@c"}, {"-Djava.class.path=.", "-Da=1", "-Db=#1", "-D#=2", "-Dzarn.java.command=app.Main"}},
        ReadCase{"EmptyFile", {{"empty", ""}}, {"@empty", "app.Main"},
                 {"-Djava.class.path=.", "-Dzarn.java.command=app.Main"}},
        ReadCase{"DeviceFile", {}, {"@/dev/null", "app.Main"}, {"-Djava.class.path=.", "-Dzarn.java.command=app.Main"}},
        // "@inner" inside a file is not read again although the file exists: it names the main class.
        ReadCase{"NoExpansionInsideAFile", {{"outer", "-Dx=1 @inner"}, {"inner", "-Dy=2 app.Main"}}, {"@outer", "b"},
                 {"-Djava.class.path=.", "-Dx=1", "-Dzarn.java.command=@inner b"}},
        ReadCase{"DoubleAtStandsForAt", {{"app", "app.Main"}}, {"@@app", "@app"},
                 {"-Djava.class.path=.", "-Dzarn.java.command=@app @app"}},
        ReadCase{"AfterTheMainClassNothingIsRead", {{"opts", "-Dx=1"}}, {"app.Main", "@opts", "@@y", "@missing"},
                 {"-Djava.class.path=.", "-Dzarn.java.command=app.Main @opts @@y @missing"}},
        ReadCase{"ClassNamedInAFileMakesTheRestApplicationArguments", {{"main", "app.Main a1"}, {"opts", "-Dx=1"}},
                 {"@main", "@opts", "-Dz"}, {"-Djava.class.path=.", "-Dzarn.java.command=app.Main a1 @opts -Dz"}},
        ReadCase{"ClassPathValueIsNoFile", {{"opts", "-Dx=1"}}, {"-cp", "@opts", "app.Main"},
                 {"-Djava.class.path=.", "-Djava.class.path=@opts", "-Dzarn.java.command=app.Main"}},
        ReadCase{"ClassPathOptionAtTheEndOfAFileTakesTheNextArgument", {{"cp", "-cp"}, {"opts", "-Dx=1"}},
                 {"@cp", "@opts", "app.Main"},
                 {"-Djava.class.path=.", "-Djava.class.path=@opts", "-Dzarn.java.command=app.Main"}},
        ReadCase{"JarFromAFile", {{"run-jar", "-jar %/app.jar"}}, {"@run-jar", "a"},
                 {"-Djava.class.path=.", "-Djava.class.path=%/app.jar", "-Dzarn.java.command=%/app.jar a"}},
        ReadCase{"ToolWrapperLeavesItToTheTool", {{"opts", "-Dx=1"}}, {"@opts"},
                 {"-Djava.class.path=^/lib/tools.jar:^/classes", "-Xms64m",
                  "-Dzarn.java.command=com.zarn.java.util.jar.pack.Driver --pack @opts"},
                 "launcher"}),
    CaseName<ReadCase>);

struct ErrorCase {
  const char* name;
  Files files;
  std::vector<std::string> args;
  std::string err;
  uintmax_t sparseSize = 0;  // the size of the file "big", when the case has one
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ArgumentFileError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ArgumentFileError, EndsTheRunNamingTheFile) {
  const ErrorCase& c = GetParam();
  ArgumentFileRun run;
  run.Write(c.files);
  if (c.sparseSize > 0) {
    run.rt.write("../big", "");
    fs::resize_file(run.rt.root() + "/big", c.sparseSize);
  }
  ProcessResult r = run.Run(c.args);
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, run.Expand(c.err)) << r.describe();
  EXPECT_TRUE(run.rt.record().empty()) << "no VM is created";
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ArgumentFileError,
    ::testing::Values(
        ErrorCase{"MissingFile", {}, {"@%/missing", "app.Main"},
                  "Error: could not open argument file %/missing: No such file or directory\n"},
        ErrorCase{"SecondFileMissing", {{"opts", "-Dx=1"}}, {"@opts", "@missing", "app.Main"},
                  "Error: could not open argument file missing: No such file or directory\n"},
        ErrorCase{"Directory", {}, {"@%", "app.Main"}, "Error: could not read argument file %: Is a directory\n"},
        ErrorCase{"QuoteLeftOpen", {{"quote", "-Da=1\n-Db=\"x y\n-Dc=1\n"}}, {"@quote"},
                  "Error: unterminated quote in argument file quote, line 2\n"},
        ErrorCase{"NulByte", {{"nul", std::string("-Da=1\n-Db\0", 10)}}, {"@nul", "app.Main"},
                  "Error: NUL byte in argument file nul, line 2\n"},
        ErrorCase{"ByteOrderMark", {{"bom", "\xef\xbb\xbf-cp lib app.Main"}}, {"@bom"},
                  "Error: argument file bom begins with a UTF-8 byte-order mark; write it without one\n"},
        ErrorCase{"LargerThanSixteenMiB", {}, {"@big", "app.Main"},
                  "Error: argument file big is larger than 16 MiB\n", (uintmax_t{16} << 20) + 1}),
    CaseName<ErrorCase>);

TEST(ArgumentFileLimit, SixteenMiBAreRead) {
  ArgumentFileRun run;
  run.Write({{"big", "app.Main" + std::string((size_t{16} << 20) - 10, ' ') + "a"}});
  ProcessResult r = run.Run({"@big"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(run.Options(), (std::vector<std::string>{"-Djava.class.path=.", "-Dzarn.java.command=app.Main a"}));
}

struct StageCase {
  const char* name;
  std::string file;  // the argument file, given before app.Main
  int status;
  std::string out;   // a prefix of standard output
  std::string err;
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class ArgumentFileStage : public ::testing::TestWithParam<StageCase> {};

// Every stage that reads the command line reads the arguments of the file: each case ends in the stage that
// acts on what the file says.
TEST_P(ArgumentFileStage, ReadsTheArgumentsOfTheFile) {
  const StageCase& c = GetParam();
  ArgumentFileRun run;
  run.Write({{"stage", c.file}});
  ProcessResult r = run.Run({"@stage", "app.Main"}, {"JAVA_VERSION_PATH=%/nowhere"});
  EXPECT_EQ(r.status(), c.status) << r.describe();
  EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << r.describe();
  EXPECT_EQ(r.err, run.Expand(c.err)) << r.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Stages, ArgumentFileStage,
    ::testing::Values(
        StageCase{"VersionRequirement", "-version:9.9", 1, "", "Unable to locate ORVA meeting specification \"9.9\"\n"},
        StageCase{"JarManifest", "-jar %/missing.jar", 1, "", "Unable to access jarfile %/missing.jar\n"},
        StageCase{"DataModel", "-Dx=1 -d32", 1, "", "Running a 32-bit JVM is not supported on this platform.\n"},
        StageCase{"VmDirectory", "-XXaltjvm=%/nowhere", 4, "", "Error: no `%/nowhere' JVM at `%/nowhere/libjvm.so'.\n"},
        StageCase{"OptionParser", "-Dx=1\n-fullversion", 0, "", "java full version \"" LAUNCHER_RELEASE "\"\n"}),
    CaseName<StageCase>);

TEST(ArgumentFileStages, SplashScreenNamedInAFileIsShown) {
  ArgumentFileRun run;
  run.rt.link("lib/amd64/libsplashscreen.so", test_support::FakeSplash());
  run.Write({{"splash", "-splash:s.png"}});
  ProcessResult r = run.Run({"@splash", "app.Main"}, {"FAKE_SPLASH_RECORD=%/splash.record"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  std::vector<std::string> calls;
  std::istringstream in(test_support::ReadFile(run.rt.root() + "/splash.record"));
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  EXPECT_EQ(calls, (std::vector<std::string>{"loaded", "init", "file s.png", "names s.png (null)"}));
}

// The library-path re-execution passes the command line as typed (less its data-model options), and the new
// image reads the file again.
TEST(ArgumentFileReexecution, NewImageGetsTheTypedArguments) {
  ArgumentFileRun run;
  run.Write({{"dm", "-d64 -Dx=1 app.Main"}});
  ProcessResult r = run.Run({"-d64", "@dm", "a", "@dm"}, {"_JAVA_LAUNCHER_DEBUG=1", "LD_LIBRARY_PATH"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  size_t images = 0;
  for (size_t at = 0; (at = r.out.find("ORVA path is", at)) != std::string::npos; at++) images++;
  EXPECT_EQ(images, 2u) << r.describe();
  EXPECT_EQ(run.rt.recorded("cmdline "), (std::vector<std::string>{run.rt.path("bin/java"), "@dm", "a", "@dm"}));
  EXPECT_EQ(run.Options(), (std::vector<std::string>{"-Djava.class.path=.", "-Dx=1", "-Dzarn.java.command=app.Main a @dm"}));
}

// The version selection executes the other installation's launcher with the command line as typed, less the
// version options typed in front; that launcher reads the files again.
TEST(ArgumentFileReexecution, OtherInstallationGetsTheTypedArguments) {
  ArgumentFileRun run;
  const std::string installs = run.rt.root() + "/installs";
  fs::create_directories(installs + "/orva4.3.0/bin");
  fs::copy_file(test_support::RecordingLauncher(), installs + "/orva4.3.0/bin/java");
  run.Write({{"ver", "-version:4.3+ -Dx=1"}, {"plain", "-Dy=1"}});
  const std::string recording = run.rt.root() + "/exec.record";
  struct {
    std::vector<std::string> typed;
    std::vector<std::string> received;
  } cases[] = {
      {{"-Dt=1", "@ver", "app.Main", "a"}, {"java", "-Dt=1", "@ver", "app.Main", "a"}},
      {{"-version:4.3+", "@plain", "app.Main"}, {"java", "@plain", "app.Main"}},
      // A file that cannot be read again is handed over with its text.
      {{"-version:4.3+", "@/dev/stdin", "app.Main"}, {"java", "@/proc/self/fd/*", "app.Main"}},
  };
  for (const auto& c : cases) {
    fs::remove(recording);
    ProcessSpec spec;
    spec.argv = {"/bin/bash", "-c", "printf -- '-Dpiped=1' | \"$@\"", "bash", run.rt.path("bin/java")};
    for (const std::string& arg : c.typed) spec.argv.push_back(run.Expand(arg));
    spec.env = run.rt.environment({kScript, "JAVA_VERSION_PATH=" + installs, "RECORDING_LAUNCHER_FILE=" + recording});
    spec.cwd = run.rt.root();
    ProcessResult r = run.rt.run_spec(spec);
    ASSERT_EQ(r.status(), 0) << r.describe();
    std::vector<std::string> exe, args, handed;
    std::istringstream in(test_support::ReadFile(recording));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("exe ", 0) == 0) exe.push_back(line.substr(4));
      if (line.rfind("arg @/proc/self/fd/", 0) == 0) line = "arg @/proc/self/fd/*";
      if (line.rfind("arg ", 0) == 0) args.push_back(line.substr(4));
      if (line.rfind("argfile ", 0) == 0) handed.push_back(line.substr(8));
    }
    EXPECT_EQ(exe, std::vector<std::string>{installs + "/orva4.3.0/bin/java"}) << r.describe();
    EXPECT_EQ(args, c.received) << r.describe();
    bool piped = std::find(c.typed.begin(), c.typed.end(), "@/dev/stdin") != c.typed.end();
    EXPECT_EQ(handed, piped ? std::vector<std::string>{"-Dpiped=1"} : std::vector<std::string>{}) << r.describe();
  }
}

// An argument file that cannot be read twice (a pipe, a FIFO, a process substitution) reaches the new image
// of the re-execution whole: the first image keeps its text for it.
TEST(ArgumentFileReexecution, FileThatCanBeReadOnceReachesTheNewImage) {
  struct Case {
    const char* name;
    std::string shell;  // run by bash in the fixture's directory; J is the launcher
  };
  const Case cases[] = {
      {"Pipe", "printf -- '-Dx=1 app.Main a' | J @/dev/stdin b"},
      {"ProcessSubstitution", "J @<(printf -- '-Dx=1 app.Main a') b"},
      {"Fifo", "rm -f fifo && mkfifo fifo && { printf -- '-Dx=1 app.Main a' > fifo & } && J @fifo b"},
  };
  for (const Case& c : cases) {
    ArgumentFileRun run;
    ProcessSpec spec;
    std::string command = c.shell;
    command.replace(command.find('J'), 1, run.rt.path("bin/java"));
    spec.argv = {"/bin/bash", "-c", command};
    spec.env = run.rt.environment({kScript, "_JAVA_LAUNCHER_DEBUG=1", "LD_LIBRARY_PATH"});
    spec.cwd = run.rt.root();
    spec.timeout_seconds = 20;
    ProcessResult r = run.rt.run_spec(spec);
    ASSERT_EQ(r.status(), 0) << c.name << "\n" << r.describe();
    size_t images = 0;
    for (size_t at = 0; (at = r.out.find("ORVA path is", at)) != std::string::npos; at++) images++;
    EXPECT_EQ(images, 2u) << c.name << "\n" << r.describe();
    EXPECT_EQ(run.Options(), (std::vector<std::string>{"-Djava.class.path=.", "-Dx=1", "-Dzarn.java.command=app.Main a b"}))
        << c.name << "\n" << r.describe();
  }
}

}  // namespace
