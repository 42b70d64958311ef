// The launcher's start-up and its VM thread, end to end with the fake VM: what the VM receives, on which
// thread, and every way the run can end.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "installation.h"

namespace {

using test_support::CaseName;
using test_support::Installation;
using test_support::ProcessResult;

// The tool's main class in dotted form, as messages and the command property show it. The slashed
// form below is what the fake VM's script and record use.
const std::string kTool = "com.zarn.java.util.jar.pack.Driver";
const std::string kToolSlashed = "com/zarn/java/util/jar/pack/Driver";

// Wraps script words into the environment entry the fake VM reads its behaviour from.
std::string Script(const std::string& words) { return "FAKE_JVM_SCRIPT=" + words; }

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One way a run of the VM thread ends: the command line, the fake VM's script, and what the user sees.
// A case of a table prints as its name.
template <class Case>
void PrintCase(const Case& c, std::ostream* os) {
  *os << c.name;
}

// One row of the VM-thread ending table. args are passed to the launcher after "@" expansion,
// script goes to the fake VM, and status and err are compared exactly.
struct Ending {
  const char* name;
  std::vector<std::string> args;   // "@" in an argument stands for the fixture's root directory
  std::string script;
  int status;
  std::string err;                 // exact standard error; "@" as in args
  // Whether the fake VM recorded any "main " line, that is, whether the main method was invoked.
  bool mainRuns;
};

void PrintTo(const Ending& e, std::ostream* os) { PrintCase(e, os); }

// Replaces each "@" with the installation's root, which differs on every run, so tables can name
// paths under it.
std::string Expand(const std::string& text, const Installation& rt) {
  return test_support::Substitute(text, '@', rt.root());
}

class VmThreadEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(VmThreadEnding, ExitsWithItsStatusAndMessage) {
  const Ending& e = GetParam();
  Installation rt;
  std::vector<std::string> args;
  for (const std::string& arg : e.args) args.push_back(Expand(arg, rt));
  ProcessResult r = rt.run(args, {Script(e.script)});
  EXPECT_EQ(r.status(), e.status) << r.describe();
  EXPECT_EQ(r.err, Expand(e.err, rt)) << r.describe();
  EXPECT_EQ(!rt.recorded("main ").empty(), e.mainRuns) << r.describe();
  // The VM is destroyed on every path that created it.
  bool vmEndsTheProcess = e.script.find("create=fail") != std::string::npos || e.script.find(":exit=") != std::string::npos;
  // A script that fails creation never has a VM, and one whose main exits ends the process from
  // inside the VM. Only in the other cases can a "destroy" line be required.
  if (!vmEndsTheProcess) {
    EXPECT_TRUE(Contains(rt.record(), "destroy"));
  }
}

// Script words under which the tool class exists with a public main. Several cases append further
// words after ";".
const std::string kPublicTool = "class=" + kToolSlashed + ":public";

// -version prints and skips main, while -showversion prints, adds a blank line and then runs main.
// A throwing version call still exits 0. -XXsuppressExitMessage silences only the closing message,
// not the creation failure. A class that is not found is reported under its dotted name, and
// DetachFails turns an otherwise finished run into status 1.
INSTANTIATE_TEST_SUITE_P(
    Endings, VmThreadEnding,
    ::testing::Values(
        Ending{"CreationFails", {}, "create=fail", 1, "Could not create the Java virtual machine.\n", false},
        Ending{"CreationFailureIsNotSuppressed", {"-J-XXsuppressExitMessage"}, "create=fail", 1,
               "Could not create the Java virtual machine.\n", false},
        Ending{"Version", {"-J-version"}, kPublicTool, 0, "fake VM version 1.0\n", false},
        Ending{"ShowVersionThenRun", {"-J-showversion"}, kPublicTool, 0, "fake VM version 1.0\n\n", true},
        Ending{"VersionThrows", {"-J-version"}, kPublicTool + ";version=throws", 0,
               "fake exception: java.lang.RuntimeException: version\n", false},
        Ending{"ShowVersionThrows", {"-J-showversion"}, kPublicTool + ";version=throws", 0,
               "fake exception: java.lang.RuntimeException: version\n", false},
        Ending{"VersionClassMissing", {"-J-version"}, "version=missing", 0,
               "fake exception: java.lang.NoClassDefFoundError: zarn/misc/Version\n", false},
        Ending{"MainReturns", {"a"}, kPublicTool, 0, "", true},
        Ending{"MainThrows", {}, "class=" + kToolSlashed + ":throws", 1,
               "Exception in thread \"main\" java.lang.IllegalStateException: thrown by main\n", true},
        Ending{"MainExits", {}, "class=" + kToolSlashed + ":exit=7", 7, "", true},
        Ending{"ClassNotFound", {}, "", 1,
               "fake exception: java.lang.NoClassDefFoundError: " + kToolSlashed +
                   "\nCould not find the main class: " + kTool + ".  Program will exit.\n",
               false},
        Ending{"ClassNotFoundShowsTheNameAsTyped", {"-J-cp", "-Jx", "-Ja.b.Missing"}, "", 1,
               "fake exception: java.lang.NoClassDefFoundError: a/b/Missing\n"
               "Could not find the main class: a.b.Missing.  Program will exit.\n",
               false},
        Ending{"NoStaticMain", {}, "class=" + kToolSlashed + ":nomain", 1,
               "No main method found in specified class.\n", false},
        Ending{"NoStaticMainWithException", {}, "class=" + kToolSlashed + ":nomain-exc", 1,
               "fake exception: java.lang.NoSuchMethodError: main\n", false},
        Ending{"MainNotPublic", {}, "class=" + kToolSlashed + ":private", 1, "Main method not public.\n", false},
        Ending{"ClosingMessageSuppressed", {"-J-XXsuppressExitMessage"}, "class=" + kToolSlashed + ":private", 1,
               "", false},
        Ending{"ClassNameCannotBeConverted", {}, kPublicTool + ";fail=bytes", 1,
               "Failed to load Main Class: " + kTool + "\n", false},
        Ending{"ClassNameTextFails", {}, kPublicTool + ";fail=utf", 1,
               "fake exception: java.lang.OutOfMemoryError: utf\n", false},
        Ending{"ReflectionFails", {}, kPublicTool + ";fail=reflect", 1,
               "fake exception: java.lang.InternalError: reflection\n", false},
        Ending{"ArgumentArrayFails", {}, kPublicTool + ";fail=array", 1,
               "fake exception: java.lang.OutOfMemoryError: array\n", false},
        Ending{"DetachFails", {}, kPublicTool + ";detach=fail", 1, "Could not detach main thread.\n", true},
        Ending{"NothingToRunPrintsUsage", {"-J-cp"}, "", 0, "", false},
        Ending{"JarWithoutMainClass", {"-J-jar", "-J@/app.jar"}, "jar=no-attribute", 1,
               "Failed to load Main-Class manifest attribute from\n@/app.jar\n", false},
        Ending{"JarWithoutManifest", {"-J-jar", "-J@/app.jar"}, "jar=no-manifest", 1,
               "Failed to load Main-Class manifest attribute from\n@/app.jar\n", false},
        Ending{"JarCannotBeOpened", {"-J-jar", "-J@/app.jar"}, "jar=throws", 1,
               "fake exception: java.io.IOException: cannot open @/app.jar\n", false},
        Ending{"JarMainClassNotFound", {"-J-jar", "-J@/app.jar"}, "jar=Missing", 1,
               "fake exception: java.lang.NoClassDefFoundError: Missing\n"
               "Could not find the main class: Missing. Program will exit.\n",
               false},
        Ending{"JarMainClassRuns", {"-J-jar", "-J@/app.jar"}, "jar=app.Main;class=app/Main:public", 0, "", true}),
    CaseName<Ending>);

// With -cp swallowing the only argument, no class is named: usage goes to standard output and the
// run exits 0.
TEST(VmThread, UsageGoesToStandardOutputWhenNothingIsNamed) {
  Installation rt;
  ProcessResult r = rt.run({"-J-cp"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out.rfind("Usage: java [-options] class [args...]\n", 0), 0u) << r.describe();
}

// Both spellings must lead to the same single recorded main line, whose class appears in slashed
// form.
TEST(VmThread, DottedAndSlashedClassNamesLoadTheSameClass) {
  Installation rt;
  for (const std::string name : {"a.b.C", "a/b/C"}) {
    ProcessResult r = rt.run({"-J-cp", "-Jx", "-J" + name}, {Script("class=a/b/C:public")});
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(rt.recorded("main "), std::vector<std::string>{"a/b/C argc=2"}) << name;
  }
}

// Arguments are checked byte for byte, including an empty one, spaces, tabs and bytes outside
// ASCII. "-version" after the first operand is data, not an option. Each shows up shifted by one
// behind --pack; for example, args[1] = "two words" is expected as "arg[2]=two words".
TEST(VmThread, ArgumentsArriveByteForByte) {
  Installation rt;
  const std::vector<std::string> args = {"", "two words", "h\xc3\xa9llo w\xc3\xb6rld", "\xff\xfe", "-version", "tab\there"};
  ProcessResult r = rt.run(args, {Script(kPublicTool)});
  ASSERT_EQ(r.status(), 0) << r.describe();
  std::vector<std::string> expected = {"arg[0]=--pack"};
  for (size_t i = 0; i < args.size(); i++) expected.push_back("arg[" + std::to_string(i + 1) + "]=" + args[i]);
  std::vector<std::string> got;
  for (const std::string& line : rt.record())
    if (line.rfind("arg[", 0) == 0) got.push_back(line);
  EXPECT_EQ(got, expected);
}

// When the VM reports an encoding, the launcher asks for the property exactly once and checks that
// the encoding is supported. From then on every conversion uses that charset, and never the
// default.
TEST(VmThread, DecodesWithTheVmsEncodingAskedForOnce) {
  Installation rt;
  rt.run({"a", "b"}, {Script(kPublicTool + ";encoding=UTF-8")});
  std::vector<std::string> record = rt.record();
  EXPECT_EQ(std::count(record.begin(), record.end(), "getproperty zarn.jnu.encoding"), 1);
  EXPECT_TRUE(Contains(record, "issupported UTF-8"));
  EXPECT_EQ(rt.recorded("decode default"), std::vector<std::string>{});
  EXPECT_FALSE(rt.recorded("decode charset=UTF-8").empty());
}

// Without a reported encoding, the launcher must never pass a null name to the support check and
// must decode with the default charset.
TEST(VmThread, WithoutAReportedEncodingDecodesWithTheDefaultCharsetAndNeverAsksAboutANullName) {
  Installation rt;
  ProcessResult r = rt.run({"a"}, {Script(kPublicTool)});
  EXPECT_EQ(r.status(), 0) << r.describe();
  std::vector<std::string> record = rt.record();
  EXPECT_FALSE(Contains(record, "issupported null"));
  EXPECT_TRUE(rt.recorded("decode charset=").empty());
  EXPECT_FALSE(rt.recorded("decode default").empty());
  // Without a value nothing is cached: every conversion asks again.
  EXPECT_GT(std::count(record.begin(), record.end(), "getproperty zarn.jnu.encoding"), 1);
}

// An encoding name the VM reports as unsupported is checked, and then no conversion names a
// charset.
TEST(VmThread, UnsupportedEncodingFallsBackToTheDefaultCharset) {
  Installation rt;
  rt.run({}, {Script(kPublicTool + ";encoding=X-UNKNOWN")});
  EXPECT_TRUE(Contains(rt.record(), "issupported X-UNKNOWN"));
  EXPECT_TRUE(rt.recorded("decode charset=").empty());
}

// For an empty name and one with a space, the fake's support check throws. The launcher must
// swallow that exception: status 0, nothing on standard error, and arguments still decoded, only
// with the default charset.
TEST(VmThread, IllegalEncodingNameFallsBackToTheDefaultCharset) {
  for (const std::string name : {"", "two words"}) {
    Installation rt;
    ProcessResult r = rt.run({"a"}, {Script(kPublicTool + ";encoding=" + name)});
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(r.err, "") << r.describe();
    EXPECT_TRUE(Contains(rt.record(), "issupported " + name)) << "the fake throws for '" << name << "'";
    EXPECT_TRUE(rt.recorded("decode charset=").empty());
    EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=--pack", "1]=a"}));
  }
}

// What the VM receives, in order.
std::vector<std::string> OptionsWithoutPid(const Installation& rt) {
  // The pid option changes from run to run. When it is the last option, it becomes the fixed text
  // "(pid)", and an empty list is returned unchanged.
  std::vector<std::string> options = rt.recorded("option ");
  if (!options.empty() && options.back().rfind("-Dzarn.java.launcher.pid=", 0) == 0) options.back() = "(pid)";
  return options;
}

// CLASSPATH comes first as env.class.path, then the home, default class path and -Xms64m. The -J
// options follow in the order given, with -cp becoming java.class.path and -verbosegc becoming
// -verbose:gc. Last come the command, the launcher name and the pid. in.jar and out are
// application arguments, and the ten listed options match nOptions=10.
TEST(VmOptions, ComeInTheFixedOrder) {
  Installation rt;
  const std::string h = rt.home();
  ProcessResult r = rt.run({"-J-Dx=1", "in.jar", "-J-cp", "-J/lib/a", "-J-verbosegc", "out"},
                           {Script(kPublicTool), "CLASSPATH=/env/cp"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(OptionsWithoutPid(rt),
            (std::vector<std::string>{"-Denv.class.path=/env/cp", "-Dapplication.home=" + h,
                                      "-Djava.class.path=" + h + "/lib/tools.jar:" + h + "/classes", "-Xms64m",
                                      "-Dx=1", "-Djava.class.path=/lib/a", "-verbose:gc",
                                      "-Dzarn.java.command=" + kTool + " --pack in.jar out",
                                      "-Dzarn.java.launcher=ZARN_STANDARD", "(pid)"}));
  EXPECT_EQ(rt.recorded("create "), std::vector<std::string>{"version=0x00010002 ignoreUnrecognized=0 nOptions=10"});
}

// Without CLASSPATH there is no env.class.path. The JAR becomes the class path right after the
// options before it. -Db=c, given after the JAR, ends up in the command property after the JAR's
// path instead of among the options.
TEST(VmOptions, JarClassPathFollowsTheCommandLineAndPrecedesTheLauncherProperties) {
  Installation rt;
  const std::string h = rt.home();
  ProcessResult r = rt.run({"-J-Da=b", "-J-jar", "-J/x/app.jar", "-J-Db=c"}, {Script("jar=M;class=M:public")});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(OptionsWithoutPid(rt),
            (std::vector<std::string>{"-Dapplication.home=" + h,
                                      "-Djava.class.path=" + h + "/lib/tools.jar:" + h + "/classes", "-Xms64m",
                                      "-Da=b", "-Djava.class.path=/x/app.jar",
                                      "-Dzarn.java.command=/x/app.jar -Db=c " + kTool + " --pack",
                                      "-Dzarn.java.launcher=ZARN_STANDARD", "(pid)"}));
}

// Exactly one pid option is recorded. Its value must be a real process number above 1; std::stol
// parses the text after the option's "=".
TEST(VmOptions, PidPropertyIsTheLaunchersOwnProcess) {
  Installation rt;
  ProcessResult r = rt.run({}, {Script(kPublicTool)});
  ASSERT_EQ(r.status(), 0) << r.describe();
  std::vector<std::string> options = rt.recorded("option -Dzarn.java.launcher.pid=");
  ASSERT_EQ(options.size(), 1u);
  // The fake VM runs inside the launcher's process; its record of the environment came from there too.
  EXPECT_GT(std::stol(options[0]), 1);
}

// The hand-over variables are set in the launcher's environment, yet none may appear in what the
// VM records.
TEST(VmOptions, HandOverVariablesNeverReachTheVm) {
  Installation rt;
  ProcessResult r = rt.run({}, {Script(kPublicTool), "_JAVA_VERSION_SET=Main", "_JAVA_SPLASH_FILE=s.png",
                                "_JAVA_SPLASH_JAR=" + rt.root() + "/none.jar"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(rt.hand_over_seen_by_vm(), std::vector<std::string>{});
}

TEST(VmOptions, HandOverVariablesGivenTwiceNeverReachTheVm) {
  // Only a raw environment (execve) can hold a name twice; the shell and setenv would keep one.
  Installation rt;
  test_support::ProcessSpec spec;
  spec.argv = {rt.launcher()};
  spec.env = rt.environment({Script(kPublicTool)});
  // Each hand-over variable is pushed twice with different values, so removing only the first copy
  // would leave the second for the VM to see.
  for (const std::string copy : {"1", "2"}) {
    spec.env->push_back("_JAVA_VERSION_SET=Main" + copy);
    spec.env->push_back("_JAVA_SPLASH_FILE=s" + copy + ".png");
    spec.env->push_back("_JAVA_SPLASH_JAR=" + rt.root() + "/none" + copy + ".jar");
  }
  ProcessResult r = rt.run_spec(spec);
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(rt.hand_over_seen_by_vm(), std::vector<std::string>{});
}

// The stack of the VM's thread: from -Xss, else from the VM library's default.
struct StackCase {
  const char* name;
  std::vector<std::string> args;
  std::string script;
  std::string stack;        // expected stack size recorded, or "" for the system's default
  // Whether the launcher asked the VM library for its default creation arguments, which it does
  // only when no usable -Xss value was given.
  bool defaultsAsked;
};

void PrintTo(const StackCase& c, std::ostream* os) { PrintCase(c, os); }

class VmThreadStack : public ::testing::TestWithParam<StackCase> {};

// The fake VM records one "thread " line for the thread it was created on. The test checks that
// this is not the primordial thread, and that its stack size is the one expected.
TEST_P(VmThreadStack, IsTheOneAskedFor) {
  const StackCase& c = GetParam();
  Installation rt;
  ProcessResult r = rt.run(c.args, {Script(kPublicTool + ";" + c.script)});
  ASSERT_EQ(r.status(), 0) << r.describe();
  std::vector<std::string> thread = rt.recorded("thread ");
  ASSERT_EQ(thread.size(), 1u);
  EXPECT_EQ(thread[0].rfind("primordial=0 ", 0), 0u) << "the VM is created on a second thread: " << thread[0];
  // Adding 10 skips the length of "stacksize=", leaving just the number.
  std::string size = thread[0].substr(thread[0].find("stacksize=") + 10);
  if (!c.stack.empty()) {
    EXPECT_EQ(size, c.stack);
  } else {
    // When the system's default stack is expected, the size must differ from the ones refused in
    // the table: 1024 from -Xss1k and 40960 (40 × 1024) from -Xss40k.
    EXPECT_NE(size, "1024");
    EXPECT_NE(size, "40960");
  }
  EXPECT_EQ(rt.recorded("defaults "),
            c.defaultsAsked ? std::vector<std::string>{"version=0x00010001"} : std::vector<std::string>{});
}

// Sizes use 1024-based units: 4m is 4 × 1048576 = 4194304, and the old spelling -ss3m gives
// 3145728. A zero or unparsable -Xss falls back to the VM's default. A default of zero or below
// leaves the system's stack.
INSTANTIATE_TEST_SUITE_P(
    Sizes, VmThreadStack,
    ::testing::Values(StackCase{"FromXss", {"-J-Xss4m"}, "stack=2097152", "4194304", false},
                      StackCase{"FromOldSpelling", {"-J-ss3m"}, "", "3145728", false},
                      StackCase{"FromVmDefault", {}, "stack=2097152", "2097152", true},
                      StackCase{"ZeroMeansVmDefault", {"-J-Xss0"}, "stack=2097152", "2097152", true},
                      StackCase{"InvalidSizeMeansVmDefault", {"-J-Xss1q"}, "stack=2097152", "2097152", true},
                      StackCase{"NoDefaultLeavesSystemStack", {}, "stack=0", "", true},
                      StackCase{"NegativeDefaultLeavesSystemStack", {}, "stack=-5", "", true},
                      StackCase{"RefusedSizeLeavesSystemStack", {"-J-Xss1k"}, "", "", false},
                      StackCase{"TooSmallToCreateAVmLeavesSystemStack", {"-J-Xss40k"}, "", "", false}),
    CaseName<StackCase>);

// A debug variable that is set but empty still turns tracing on, and the trace marker must be the
// first thing on standard output.
TEST(Trace, MarkerComesFirstAndCreationArgumentsAreListed) {
  Installation rt;
  ProcessResult r = rt.run({"x"}, {Script(kPublicTool), "_JAVA_LAUNCHER_DEBUG="});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out.rfind("----_JAVA_LAUNCHER_DEBUG----\n", 0), 0u) << r.describe();
  // Timing figures vary from run to run, so they are compared as "N". The creation block's last
  // expected line stops after "=" because the pid varies.
  const std::string out = test_support::FiguresAsN(r.out);
  const std::string h = rt.home();
  std::string creation =
      "JavaVM args:\n"
      "    version 0x00010002, ignoreUnrecognized is JNI_FALSE, nOptions is 6\n"
      "    option[ 0] = '-Dapplication.home=" + h + "'\n"
      "    option[ 1] = '-Djava.class.path=" + h + "/lib/tools.jar:" + h + "/classes'\n"
      "    option[ 2] = '-Xms64m'\n"
      "    option[ 3] = '-Dzarn.java.command=" + kTool + " --pack x'\n"
      "    option[ 4] = '-Dzarn.java.launcher=ZARN_STANDARD'\n"
      "    option[ 5] = '-Dzarn.java.launcher.pid=";
  EXPECT_NE(out.find(creation), std::string::npos) << r.describe();
  std::string application =
      "N micro seconds to InitializeJVM\n"
      "Main-Class is '" + kTool + "'\n"
      "Apps' argc is 2\n"
      "    argv[ 0] = '--pack'\n"
      "    argv[ 1] = 'x'\n"
      "N micro seconds to load main class\n"
      "----_JAVA_LAUNCHER_DEBUG----\n";
  EXPECT_NE(out.find(application), std::string::npos) << r.describe();
  EXPECT_NE(out.find("JVM path is " + h + "/lib/amd64/server/libjvm.so\nN micro seconds to LoadJavaVM\n"),
            std::string::npos)
      << r.describe();
}

// Each step's reported figure is in microseconds, so a step the fake holds for 20 ms must show at
// least 20000.
TEST(Trace, TimedLinesMeasureTheirSteps) {
  // The fake VM takes at least this many milliseconds over each step, each a different time.
  const std::map<std::string, long> least = {{"LoadJavaVM", 20}, {"InitializeJVM", 40}, {"load main class", 60}};
  Installation rt;
  ProcessResult r = rt.run({"x"}, {Script(kPublicTool + ";load-ms=20;create-ms=40;findclass-ms=60"),
                                   "_JAVA_LAUNCHER_DEBUG=1"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  std::map<std::string, std::vector<long>> figures = test_support::TimedFigures(r.out);
  for (const auto& [step, milliseconds] : least) {
    // Each step must be timed exactly once in the trace.
    ASSERT_EQ(figures[step].size(), 1u) << step << "\n" << r.describe();
    EXPECT_GE(figures[step][0], milliseconds * 1000) << step << "\n" << r.describe();
  }
}

// The main class of a JAR is known once its manifest is read: the trace names it then.
TEST(Trace, JarRunShowsTheManifestsMainClassOnceRead) {
  Installation rt;
  ProcessResult r = rt.run({"-J-jar", "-J/x/app.jar"}, {Script("jar=M;class=M:public"), "_JAVA_LAUNCHER_DEBUG=1"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  // Before the manifest is read, the main class is traced as empty. The manifest's class must be
  // traced only afterwards.
  size_t empty = r.out.find("Main-Class is ''\n");
  size_t named = r.out.find("Main-Class of the JAR's manifest is 'M'\n");
  EXPECT_NE(empty, std::string::npos) << r.describe();
  EXPECT_NE(named, std::string::npos) << r.describe();
  EXPECT_LT(empty, named) << r.describe();
}

// Standard error is joined onto the standard output pipe, so each passage checks that trace lines
// and messages interleave in the order they were produced.
TEST(Trace, LinesKeepTheirPlaceAmongMessagesOnOneStream) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string jvmCfg;
    std::string passage;  // of standard output and standard error on one pipe; "@" as in Expand
  };
  // An unreadable JAR's message must follow the trace marker. A jvm.cfg line without a VM type
  // produces a warning between the two trace lines it separates.
  const Case cases[] = {
      {"UnreadableJar", {"-jar", "/missing.jar"}, "-server KNOWN\n",
       "----_JAVA_LAUNCHER_DEBUG----\nUnable to access jarfile /missing.jar\n"},
      {"JvmCfgWarning", {}, "-server KNOWN\n-x\n",
       "jvm.cfg[0] = ->-server<-\nWarning: missing VM type on line 2 of `@/rt/lib/amd64/jvm.cfg'\n"
       "jvm.cfg[1] = ->-x<-\n"},
  };
  for (const Case& c : cases) {
    Installation rt;
    rt.write_jvm_cfg(c.jvmCfg);
    test_support::ProcessSpec spec;
    spec.argv = {rt.launcher()};
    spec.argv.insert(spec.argv.end(), c.args.begin(), c.args.end());
    spec.env = rt.environment({Script(kPublicTool), "_JAVA_LAUNCHER_DEBUG=1"});
    spec.stderr_to_stdout = true;
    ProcessResult r = rt.run_spec(spec);
    EXPECT_NE(r.out.find(Expand(c.passage, rt)), std::string::npos) << c.name << "\n" << r.describe();
  }
}

// Binding the VM library: status 6 with the loader's reason on one line.
TEST(VmLibrary, MissingFileEndsWithStatusSixAndBothMessagesOnOneLine) {
  // The VM library is replaced by a plain text file, so the dynamic loader refuses it and supplies
  // its own reason.
  Installation rt;
  const std::string jvm = rt.path("lib/amd64/server/libjvm.so");
  rt.remove("lib/amd64/server/libjvm.so");
  rt.write("lib/amd64/server/libjvm.so", "not a library");
  ProcessResult r = rt.run(std::vector<std::string>{});
  EXPECT_EQ(r.status(), 6) << r.describe();
  // The launcher's two messages run together with no newline between them, so the whole error must
  // contain exactly one line break.
  std::string prefix = "dl failure on line 685Error: failed " + jvm + ", because " + jvm + ": ";
  EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.describe();
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.describe();
}

// For each fake library missing one entry point, the run ends with status 6 and a single line
// naming the undefined symbol.
TEST(VmLibrary, EachMissingEntryPointEndsWithStatusSix) {
  for (const auto& [library, symbol] :
       {std::pair{test_support::FakeJvmWithoutDefaults(), "JNI_GetDefaultJavaVMInitArgs"},
        std::pair{test_support::FakeJvmWithoutCreate(), "JNI_CreateJavaVM"}}) {
    Installation rt;
    const std::string jvm = rt.path("lib/amd64/server/libjvm.so");
    rt.remove("lib/amd64/server/libjvm.so");
    rt.link("lib/amd64/server/libjvm.so", library);
    ProcessResult r = rt.run(std::vector<std::string>{});
    EXPECT_EQ(r.status(), 6) << r.describe();
    EXPECT_EQ(r.err, "Error: failed " + jvm + ", because " + jvm + ": undefined symbol: " + symbol + "\n")
        << r.describe();
  }
}

// LAUNCHER_RELEASE is a string macro joined to the literals at compile time. The message must say
// "java" even though the launcher is invoked under another name.
TEST(ProgramName, MessagesSayJavaWhateverTheLaunchersName) {
  Installation rt;
  ProcessResult r = rt.run({"-J-fullversion"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "java full version \"" LAUNCHER_RELEASE "\"\n");
}

}  // namespace
