// The launcher on every real VM of the machine: proof that the start-up, the JNI declarations and the main-class
// invocation work for real.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "installation.h"
#include "real_vms.h"

namespace {

using test_support::Installation;
using test_support::ProcessResult;
using test_support::RealVms;

// An installation of the real VM with the test classes, the tool's version class, and a UTF-8 locale.
class RealVm : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    rt.use_real_vm(GetParam());
    std::filesystem::copy(RUNTIME_CLASSES, rt.path("classes"), std::filesystem::copy_options::recursive);
  }
  // Runs a fixture class: the tool's own arguments come first, then `args`.
  ProcessResult RunClass(const std::string& name, const std::vector<std::string>& args = {}) {
    std::vector<std::string> command = {"-J-cp", "-J" TEST_CLASSES, "-Jfixtures." + name};
    command.insert(command.end(), args.begin(), args.end());
    return rt.run(command);
  }
  Installation rt;
};

std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// What the PrintArgs fixture prints for the tool's own arguments followed by `args`.
std::string PrintedArgs(const std::vector<std::string>& args) {
  std::string printed = "argc=" + std::to_string(args.size() + 2) + "\n[" +
                        Hex("com.zarn.java.util.jar.pack.Driver") + "]\n[" + Hex("--pack") + "]\n";
  for (const std::string& arg : args) printed += "[" + Hex(arg) + "]\n";
  return printed;
}

TEST_P(RealVm, ArgumentsArriveByteForByte) {
  const std::vector<std::string> args = {"", "two words", "h\xc3\xa9llo w\xc3\xb6rld \xe2\x82\xac \xf0\x9f\x98\x80",
                                         "-version", "tab\there"};
  ProcessResult r = RunClass("PrintArgs", args);
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, PrintedArgs(args));
  EXPECT_EQ(r.err, "");
}

TEST_P(RealVm, IllegalEncodingNameDecodesWithTheDefaultCharset) {
  // The class library throws for such names rather than answering that they are not supported.
  const std::vector<std::string> args = {"a", "h\xc3\xa9llo w\xc3\xb6rld"};
  for (const std::string name : {"", "two words"}) {
    ProcessResult r = rt.run({"-J-Dzarn.jnu.encoding=" + name, "-J-cp", "-J" TEST_CLASSES, "-Jfixtures.PrintArgs",
                              args[0], args[1]});
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(r.out, PrintedArgs(args)) << "encoding '" << name << "'";
    EXPECT_EQ(r.err, "") << r.describe();
  }
}

// The CRC-32 the ArgsDigest fixture prints: over each argument's bytes followed by a NUL byte.
std::string Digest(const std::vector<std::string>& args) {
  uLong crc = crc32(0, nullptr, 0);
  for (const std::string& arg : args) crc = crc32(crc, reinterpret_cast<const Bytef*>(arg.c_str()), arg.size() + 1);
  char text[16];
  snprintf(text, sizeof text, "%lx", crc);
  return text;
}

TEST_P(RealVm, HundredThousandArgumentsArriveWhole) {
  std::vector<std::string> args;
  for (int i = 0; i < 100000; i++) args.push_back("a" + std::to_string(i) + (i % 1000 == 0 ? " \xc3\xa9" : ""));
  ProcessResult r = RunClass("ArgsDigest", args);
  ASSERT_EQ(r.status(), 0) << r.err;
  args.insert(args.begin(), {"com.zarn.java.util.jar.pack.Driver", "--pack"});
  EXPECT_EQ(r.out, std::to_string(args.size()) + " " + Digest(args) + "\n");
}

TEST_P(RealVm, LargestSingleArgumentArrivesWhole) {
  // The system takes no single argument of more than 32 pages, its terminating NUL included.
  const std::string largest = std::string(32 * 4096 - 3, 'x') + "\xc3\xa9";
  ProcessResult r = RunClass("ArgsDigest", {largest});
  ASSERT_EQ(r.status(), 0) << r.err;
  EXPECT_EQ(r.out, "3 " + Digest({"com.zarn.java.util.jar.pack.Driver", "--pack", largest}) + "\n");
  ProcessResult mebibyte = RunClass("ArgsDigest", {std::string(1 << 20, 'x')});
  EXPECT_FALSE(mebibyte.started()) << "the system refuses an argument of 1 MiB before the launcher starts";
}

TEST_P(RealVm, InvalidUtf8ArrivesByteForByteInAnEncodingThatKeepsEveryByte) {
  const std::vector<std::string> args = {"\xff\xfe", "a\x80" "b", "\xc3\x28"};
  ProcessResult r = rt.run({"-J-Dzarn.jnu.encoding=ISO-8859-1", "-J-cp", "-J" TEST_CLASSES, "-Jfixtures.PrintArgBytes",
                            args[0], args[1], args[2]});
  ASSERT_EQ(r.status(), 0) << r.describe();
  std::string expected = "[" + Hex("com.zarn.java.util.jar.pack.Driver") + "]\n[" + Hex("--pack") + "]\n";
  for (const std::string& arg : args) expected += "[" + Hex(arg) + "]\n";
  EXPECT_EQ(r.out, expected);
}

TEST_P(RealVm, SystemExitSetsTheStatus) {
  for (const std::string status : {"0", "3", "42"}) {
    ProcessResult r = RunClass("ExitWith", {status});
    EXPECT_EQ(r.status(), std::stoi(status)) << r.describe();
  }
}

TEST_P(RealVm, UncaughtExceptionEndsWithStatusOne) {
  ProcessResult r = RunClass("Thrower");
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_NE(r.err.find("Exception in thread \"main\" java.lang.IllegalStateException: thrown on purpose"),
            std::string::npos)
      << r.describe();
}

TEST_P(RealVm, MissingClassIsDescribedThenNamedAsTyped) {
  ProcessResult r = RunClass("NoSuchClass");
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_NE(r.err.find("java.lang.NoClassDefFoundError: fixtures/NoSuchClass"), std::string::npos) << r.describe();
  EXPECT_TRUE(r.err.ends_with("Could not find the main class: fixtures.NoSuchClass.  Program will exit.\n"))
      << r.describe();
}

TEST_P(RealVm, NonPublicMainIsRefusedAndNotRun) {
  ProcessResult r = RunClass("HiddenMain");
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_EQ(r.err, "Main method not public.\n");
  EXPECT_EQ(r.out, "");
}

TEST_P(RealVm, InstanceMainIsNoStaticMain) {
  ProcessResult r = RunClass("InstanceMain");
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_NE(r.err.find("java.lang.NoSuchMethodError"), std::string::npos) << r.describe();
  EXPECT_EQ(r.out, "");
}

TEST_P(RealVm, ProcessWaitsForNonDaemonThreadsAfterMainReturns) {
  ProcessResult r = RunClass("Lingering");
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, "main returns\nworker done\n");
}

TEST_P(RealVm, ToolRunsWithTheLauncherProperties) {
  std::filesystem::copy(RUNTIME_TOOLS_JAR, rt.path("lib/tools.jar"));
  ProcessResult r = rt.run({"in.jar", "-J-Dextra=1"}, {"CLASSPATH=/from/env"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  for (const std::string& line : std::vector<std::string>
       {"  [0] --pack\n", "  [1] in.jar\n", "  application.home = " + rt.home() + "\n",
        "  java.class.path = " + rt.home() + "/lib/tools.jar:" + rt.home() + "/classes\n",
        "  env.class.path = /from/env\n", "  zarn.java.command = com.zarn.java.util.jar.pack.Driver --pack in.jar\n",
        "  zarn.java.launcher = ZARN_STANDARD\n", "  zarn.java.launcher.pid = "}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.describe();
  }
}

TEST_P(RealVm, VmDirectoryOptionLoadsTheVmFromThatDirectory) {
  // No flavour directory of its own: the VM can only come from the directory the option names.
  rt.remove("lib/amd64/server");
  const std::string vmdir = std::filesystem::path(GetParam()).parent_path().string();
  ProcessResult r = RunClass("PrintLibraryPath", {"-J-XXaltjvm=" + vmdir});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, vmdir + ":" + rt.home() + "/lib/amd64:" + rt.home() + "/../lib/amd64\n");
}

TEST_P(RealVm, TimedTraceLinesShowMeasuredMicroseconds) {
  const auto started = std::chrono::steady_clock::now();
  ProcessResult r = rt.run({"-J-cp", "-J" TEST_CLASSES, "-Jfixtures.PrintArgs"}, {"_JAVA_LAUNCHER_DEBUG=1"});
  const long run = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                       .count();
  ASSERT_EQ(r.status(), 0) << r.describe();
  // jvm.cfg is parsed by both launcher images, before and after the re-execution.
  std::map<std::string, std::vector<long>> figures = test_support::TimedFigures(r.out);
  ASSERT_EQ(figures.size(), 4u) << r.describe();
  for (const std::string step : {"LoadJavaVM", "InitializeJVM", "load main class", "parse jvm.cfg"}) {
    ASSERT_FALSE(figures[step].empty()) << step << "\n" << r.describe();
    for (long figure : figures[step]) {
      EXPECT_GE(figure, 0) << step;
      EXPECT_LE(figure, run) << step << ": a step of the run cannot outlast the whole run, as the test timed it";
    }
  }
  // Loading and starting a real VM cannot take less than a microsecond.
  EXPECT_GT(figures["LoadJavaVM"][0], 0) << r.describe();
  EXPECT_GT(figures["InitializeJVM"][0], 0) << r.describe();
}

// The version text: first the line scripts read, then the runtime, the VM and the launcher's release; on
// standard error for "-version", on standard output for "--version" (a tool wrapper takes it with -J too).
TEST_P(RealVm, VersionIsPrintedByTheVersionClass) {
  ProcessResult r = rt.run({"-J-version"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err.rfind(test_support::VersionLineStart(GetParam()), 0), 0u) << r.describe();
  EXPECT_TRUE(std::regex_search(r.err, std::regex("^java version \"[0-9]+[^\n]*\n.* \\(build [^\n]*\\)\n"
                                                  ".* \\(build .*, .*\\)\nlauncher release " LAUNCHER_RELEASE "\n$")))
      << r.describe();
  EXPECT_EQ(r.out, "");

  ProcessResult out = rt.run({"-J--version"});
  EXPECT_EQ(out.status(), 0) << out.describe();
  EXPECT_EQ(out.out, r.err);
  EXPECT_EQ(out.err, "");
}

TEST_P(RealVm, ThreadStackTooSmallForTheVmIsRefusedByTheVmNotByASignal) {
  // From 16 KiB, the smallest stack the system gives a thread, to 40 KiB creating the VM overflowed its thread.
  for (const std::string size : {"16k", "40k", "100k"}) {
    ProcessResult r = rt.run({"-J-Xss" + size, "-J-version"});
    EXPECT_EQ(r.status(), 1) << size << "\n" << r.describe();
    EXPECT_NE(r.out.find("The Java thread stack size specified is too small"), std::string::npos)
        << size << "\n" << r.describe();
    EXPECT_TRUE(r.err.ends_with("Could not create the Java virtual machine.\n")) << size << "\n" << r.describe();
  }
}

TEST_P(RealVm, UnrecognisedOptionMakesCreationFail) {
  ProcessResult r = rt.run({"-J-XX:NoSuchOptionAnywhere"});
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_TRUE(r.err.ends_with("Could not create the Java virtual machine.\n")) << r.describe();
}

INSTANTIATE_TEST_SUITE_P(Machine, RealVm, ::testing::ValuesIn(RealVms()), test_support::VmTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealVm);

// Every VM installed on the machine is one the cases above run on: a configuration that missed one, or found
// none, would otherwise leave its cases out without a word.
TEST(RealVms, AreThereToTest) {
#ifdef LAUNCHER_SANITIZED
  GTEST_SKIP() << NO_REAL_VM_REASON;
#endif
  namespace fs = std::filesystem;
  // The VM libraries of the installations under the JVM directory: <home>/lib/<flavour>/libjvm.so with a release
  // file in <home>, by their real paths.
  std::set<std::string> installed;
  std::error_code error;
  for (const fs::directory_entry& home : fs::directory_iterator(JAVA_VM_DIR, error)) {
    if (!fs::exists(home.path() / "release")) continue;
    for (const fs::directory_entry& flavour : fs::directory_iterator(home.path() / "lib", error)) {
      fs::path lib = flavour.path() / "libjvm.so";
      if (fs::is_regular_file(lib)) installed.insert(fs::canonical(lib).string());
    }
  }
  const std::vector<std::string> tested = RealVms();
  if (installed.empty() && tested.empty()) GTEST_SKIP() << NO_REAL_VM_REASON;
  std::vector<std::string> untested;
  for (const std::string& lib : installed)
    if (std::find(tested.begin(), tested.end(), lib) == tested.end()) untested.push_back(lib);
  EXPECT_EQ(untested, std::vector<std::string>{})
      << "VMs of this machine that no real-VM case runs on: the build was configured without them (reconfigure "
         "after installing a VM)";
}

}  // namespace
