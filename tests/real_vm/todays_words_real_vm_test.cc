// Today's command line on every real VM of the machine, through the general launcher: a modular program of two
// modules started as a main module, module options seen by programs that need them, the information options,
// the settings, source files and the options variable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "installation.h"
#include "real_vms.h"
#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;
using test_support::Installation;
using test_support::ProcessResult;

const char kHello[] =
    "import java.util.*;\n\nclass Hello {\n    public static void main(String[] args) {\n"
    "        System.out.println(\"Hello \" + String.join(\"+\", args) + Other.MARK);\n    }\n}\n\n"
    "class Other {\n    static final String MARK = \"!\";\n}\n";

// Lays out an installation of the real VM `vm` with the general launcher, the installation's classes, the test
// modules in <root>/mods (the application module's descriptor records app.Main as its main class), a JAR whose
// main class calls the library module, and a source file.
void LayOut(Installation& rt, const std::string& vm) {
  rt.add_launcher("java", test_support::GeneralLauncher());
  rt.use_real_vm(vm);
  fs::copy(RUNTIME_CLASSES, rt.path("classes"), fs::copy_options::recursive);
  fs::copy(TEST_MODULES, rt.root() + "/mods", fs::copy_options::recursive);
  // The VM's own class library writes the descriptor; the blank form of --add-exports is today's too.
  ProcessResult r = rt.run_as("java", {"--add-exports", "java.base/jdk.internal.module=ALL-UNNAMED", "-cp",
                                       TEST_CLASSES, "fixtures.RecordMainClass",
                                       rt.root() + "/mods/app/module-info.class", "app.Main"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  strov_test::ZipWriter jar;
  jar.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: fixtures.CallsGreeter\n\n");
  jar.add("fixtures/CallsGreeter.class", test_support::ReadFile(TEST_CLASSES "/fixtures/CallsGreeter.class"));
  jar.finish();
  jar.write_to(rt.root() + "/greeter.jar");
  rt.write("../Hello.java", kHello);
  rt.write("../Bad.java", "class Bad {\n    int x = \"s\";\n}\n");
  rt.write("../Latin.java", "class Latin {\n    public static void main(String[] a) {\n"
                            "        System.out.println(\"caf\xe9\".length());\n    }\n}\n");
  rt.write("../Empty.java", "");
  rt.write("../Comments.java", "// nothing to run\nimport java.util.List;\n");
  rt.write("../ScriptLineOnly", "#!/usr/bin/java --source 17\n");
  // A class of the same name as the source file's, compiled before, on the class path.
  fs::create_directories(rt.root() + "/stale/fixtures");
  fs::copy_file(TEST_CLASSES "/fixtures/ExitWith.class", rt.root() + "/stale/fixtures/ExitWith.class");
  rt.write("../ExitWith.java", "package fixtures;\nclass ExitWith {\n    public static void main(String[] a) {}\n}\n");
}

struct RealCase {
  const char* name;
  std::vector<std::string> args;  // "#" stands for the fixture's root directory, "%" for the test classes
  int status;
  std::string out;  // exact standard output
  std::string err;  // found in standard error
};

std::vector<std::string> Expanded(const std::vector<std::string>& args, const Installation& rt) {
  std::vector<std::string> expanded;
  for (const std::string& arg : args)
    expanded.push_back(test_support::Substitute(test_support::Substitute(arg, '#', rt.root()), '%', TEST_CLASSES));
  return expanded;
}

// One case of the table on one VM.
class TodaysCommandLine : public ::testing::TestWithParam<std::tuple<std::string, RealCase>> {
 protected:
  void SetUp() override { LayOut(rt, std::get<0>(GetParam())); }
  Installation rt;
};

// A message of the launcher's own ("Error: ..." and a line end) is all the run writes on standard error.
TEST_P(TodaysCommandLine, RunsAsTheVmTakesIt) {
  const RealCase& c = std::get<1>(GetParam());
  ProcessResult r = rt.run_as("java", Expanded(c.args, rt));
  const std::string err = test_support::Substitute(c.err, '#', rt.root());
  EXPECT_EQ(r.status(), c.status) << r.describe();
  EXPECT_EQ(r.out, c.out) << r.describe();
  if (err.rfind("Error: ", 0) == 0 && err.back() == '\n') {
    EXPECT_EQ(r.err, err) << r.describe();
  } else {
    EXPECT_NE(r.err.find(err), std::string::npos) << r.describe();
  }
}

const RealCase kRealCases[] = {
    {"MainModuleAndClass", {"-p", "#/mods", "-m", "app/app.Main", "a", "b"}, 0, "hello a b from app\n", ""},
    {"MainModuleFromItsDescriptor", {"--module-path", "#/mods", "--module", "app", "c"}, 0, "hello c from app\n", ""},
    {"JoinedForms", {"--module-path=#/mods", "--module=app"}, 0, "hello  from app\n", ""},
    // The VM itself refuses a main module it cannot find, on standard output.
    {"NoSuchModule", {"-p", "#/mods", "-m", "nowhere"}, 1,
     "Error occurred during initialization of boot layer\n"
     "java.lang.module.FindException: Module nowhere not found\n", ""},
    {"NoMainClassRecorded", {"-p", "#/mods", "-m", "lib"}, 1, "",
     "Error: module lib does not record a main class; name one with -m lib/<class>\n"},
    {"NoSuchClassInTheModule", {"-p", "#/mods", "-m", "app/app.Missing"}, 1, "",
     "Error: module app has no class app.Missing\n"},
    {"DryRunLoadsTheModulesClass", {"--dry-run", "-p", "#/mods", "-m", "app", "a"}, 0, "", ""},
    // A main module resolves what it requires, and what --add-modules adds.
    {"ModuleWithoutJavaSql", {"-p", "#/mods", "-m", "app/app.NeedsSql"}, 1, "", "ClassNotFoundException: java.sql"},
    {"AddModulesJavaSql", {"-p", "#/mods", "--add-modules", "java.sql", "-m", "app/app.NeedsSql"}, 0,
     "java.sql\n", ""},
    // The class path reaches a module of the module path only when it is added.
    {"ClassPathWithoutTheModule", {"-p", "#/mods", "-cp", "%", "fixtures.CallsGreeter"}, 1, "",
     "ClassNotFoundException: lib.Greeter"},
    {"JarWithModulePathAndAddModules", {"--module-path", "#/mods", "--add-modules", "lib", "-jar", "#/greeter.jar"},
     0, "hello jar\n", ""},
    {"WithoutAddOpens", {"--class-path", "%", "fixtures.OpensJavaLang"}, 1, "",
     "does not \"opens java.lang\" to unnamed module"},
    {"AddOpens", {"--add-opens", "java.base/java.lang=ALL-UNNAMED", "--class-path", "%", "fixtures.OpensJavaLang"},
     0, "opened value\n", ""},
    {"AddOpensJoined", {"--add-opens=java.base/java.lang=ALL-UNNAMED", "--class-path=%", "fixtures.OpensJavaLang"},
     0, "opened value\n", ""},
    // Source files: compiled in memory, the first top-level class runs; the compiler's own refusal.
    {"SourceFile", {"#/Hello.java", "a", "b"}, 0, "Hello a+b!\n", ""},
    {"SourceFileOfARelease", {"--source", "17", "#/Hello.java"}, 0, "Hello !\n", ""},
    {"DryRunCompilesOnly", {"--dry-run", "#/Hello.java"}, 0, "", ""},
    {"CompileError", {"#/Bad.java"}, 1, "", "#/Bad.java:2: error: incompatible types"},
    // A runtime without the compiler (as VM 17 of Debian's runtime package): the same as a VM limited to the
    // compiler's interfaces or to java.base.
    {"NoCompiler", {"--limit-modules", "java.compiler", "#/Hello.java"}, 1, "",
     "Error: running a source file needs a VM with the Java compiler; this VM has none\n"},
    {"NoCompilerModules", {"--limit-modules", "java.base", "#/Hello.java"}, 1, "",
     "Error: running a source file needs a VM with the Java compiler; this VM has none\n"},
    // What a source file cannot be, each in one line of the launcher's.
    {"SourceReleaseUnknown", {"--source", "99", "#/Hello.java"}, 1, "",
     "Error: --source 99: this VM's compiler knows releases up to "},
    {"SourceReleaseNotANumber", {"--source", "abc", "#/Hello.java"}, 1, "",
     "Error: --source abc is not a release number\n"},
    {"SourceReleaseEmpty", {"--source", "", "#/Hello.java"}, 1, "", "Error: --source needs a release number, such as "},
    {"SourceIsADirectory", {"--source", "17", "#"}, 1, "", "Error: source file # is a directory\n"},
    {"SourceNotInItsEncoding", {"#/Latin.java"}, 1, "",
     "Error: #/Latin.java is not valid UTF-8 text (at byte 87); name its encoding with -Dfile.encoding=<encoding>\n"},
    {"SourceInTheEncodingNamed", {"-Dfile.encoding=ISO-8859-1", "#/Latin.java"}, 0, "4\n", ""},
    {"EmptySourceFile", {"#/Empty.java"}, 1, "", "Error: #/Empty.java declares no class: nothing to run\n"},
    {"SourceOfCommentsAndImports", {"#/Comments.java"}, 1, "",
     "Error: #/Comments.java declares no class: nothing to run\n"},
    {"ScriptOfItsFirstLineOnly", {"--source", "17", "#/ScriptLineOnly"}, 1, "",
     "Error: #/ScriptLineOnly declares no class: nothing to run\n"},
    // The class path comes first: a class compiled from another version of the file would run instead.
    {"SourceClassAlsoOnTheClassPath", {"-cp", "#/stale", "#/ExitWith.java"}, 1, "",
     "Error: class fixtures.ExitWith of #/ExitWith.java is also on the class path, at file:#/stale/fixtures/"
     "ExitWith.class: the program would run that one; delete it or take its directory off the class path\n"},
    // A release is a source file's.
    {"SourceReleaseWithJar", {"--source", "17", "-jar", "#/greeter.jar"}, 1, "",
     "Error: --source names the release of a source file; it cannot be given with -jar\n"},
    {"SourceReleaseWithMainModule", {"--source", "17", "-p", "#/mods", "-m", "app"}, 1, "",
     "Error: --source names the release of a source file; it cannot be given with -m\n"},
    {"MainModuleWithoutItsClass", {"-p", "#/mods", "-m", "app/"}, 1, "",
     "Error: -m app/ names no class after the '/'\n"},
};

INSTANTIATE_TEST_SUITE_P(Machine, TodaysCommandLine,
                         ::testing::Combine(::testing::ValuesIn(test_support::RealVms()),
                                            ::testing::ValuesIn(kRealCases)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, RealCase>>& param) {
                           ::testing::TestParamInfo<std::string> vm(std::get<0>(param.param), param.index);
                           return test_support::VmTestName(vm) + "_" + std::get<1>(param.param).name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TodaysCommandLine);

// What the information options and the settings show of each VM.
class TodaysInformation : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { LayOut(rt, GetParam()); }
  ProcessResult Java(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const {
    return rt.run_as("java", args, env);
  }
  Installation rt;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_P(TodaysInformation, VersionOnStandardOutputAndTheLineScriptsRead) {
  ProcessResult r = Java({"--version"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out.rfind(test_support::VersionLineStart(GetParam()) + " ", 0), 0u) << r.describe();
  EXPECT_EQ(r.err, "");
  ProcessResult old = Java({"-version"});
  EXPECT_EQ(old.out, "");
  EXPECT_EQ(old.err, r.out);
  ProcessResult shown = Java({"--show-version", "-cp", TEST_CLASSES, "fixtures.PrintArgs"});
  EXPECT_EQ(shown.out, r.out + "argc=0\n") << shown.describe();
}

TEST_P(TodaysInformation, ModulesTheVmCanSee) {
  ProcessResult list = Java({"-p", rt.root() + "/mods", "--list-modules"});
  EXPECT_EQ(list.status(), 0) << list.describe();
  EXPECT_EQ(list.out.rfind("app\njava.base@" + test_support::VmJavaVersion(GetParam()) + "\n", 0), 0u)
      << list.describe();
  EXPECT_TRUE(Has(list.out, "\nlib\n")) << list.describe();

  ProcessResult base = Java({"--describe-module", "java.base"});
  EXPECT_EQ(base.status(), 0) << base.describe();
  EXPECT_EQ(base.out.rfind("java.base@" + test_support::VmJavaVersion(GetParam()) + "\n", 0), 0u) << base.describe();
  EXPECT_TRUE(Has(base.out, "\nexports java.lang\n") && Has(base.out, "\nuses ")) << base.describe();

  ProcessResult app = Java({"-p", rt.root() + "/mods", "-d", "app"});
  EXPECT_EQ(app.out.substr(app.out.find('\n') + 1),
            "requires java.base@17\nrequires lib\ncontains app\nmain-class app.Main\n")
      << app.describe();

  ProcessResult none = Java({"-d", "nowhere"});
  EXPECT_EQ(none.status(), 1) << none.describe();
  EXPECT_EQ(none.err, "Error: module nowhere not found\n");
}

TEST_P(TodaysInformation, SettingsBeforeTheVersionOrTheApplication) {
  // How scripts find the VM's home.
  ProcessResult r = Java({"-XshowSettings:properties", "-version"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err.rfind("Property settings:\n", 0), 0u) << r.describe();
  EXPECT_TRUE(Has(r.err, "\n    java.home = " + test_support::VmHome(GetParam()) + "\n")) << r.describe();
  EXPECT_TRUE(Has(r.err, "\n\n" + test_support::VersionLineStart(GetParam()))) << r.describe();

  ProcessResult path = Java({"-XshowSettings:properties", "-cp", "/a:/b", "-version"});
  EXPECT_TRUE(Has(path.err, "\n    java.class.path = /a\n        /b\n")) << path.describe();

  ProcessResult all = Java({"-XshowSettings", "-cp", TEST_CLASSES, "fixtures.PrintArgs"});
  EXPECT_EQ(all.status(), 0) << all.describe();
  EXPECT_EQ(all.out, "argc=0\n");
  EXPECT_EQ(all.err.rfind("VM settings:\n    Max. Heap Size (Estimated): ", 0), 0u) << all.describe();
  EXPECT_TRUE(Has(all.err, "\nProperty settings:\n") && Has(all.err, "\nLocale settings:\n")) << all.describe();

  ProcessResult alone = Java({"-XshowSettings:locale"});
  EXPECT_EQ(alone.status(), 0) << alone.describe();
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err.rfind("Locale settings:\n    default locale = ", 0), 0u) << alone.describe();
}

// An executable script whose first line names the launcher with "--source": the kernel passes "--source 17" as
// one word.
TEST_P(TodaysInformation, ScriptRunsAsAnExecutable) {
  std::string script = rt.root() + "/greet";
  rt.write("../greet", "#!" + rt.path("bin/java") + " --source 17\n" + kHello, 0755);
  test_support::ProcessSpec executable;
  executable.argv = {script, "x", "y"};
  executable.env = rt.environment({});
  ProcessResult r = test_support::run_process(executable);
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, "Hello x+y!\n") << r.describe();
}

TEST_P(TodaysInformation, OptionsVariable) {
  const std::string value = "--add-opens java.base/java.lang=ALL-UNNAMED";
  ProcessResult r = Java({"-cp", TEST_CLASSES, "fixtures.OpensJavaLang"}, {"KRAD_JAVA_OPTIONS=" + value});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, "opened value\n");
  EXPECT_EQ(r.err, "NOTE: Picked up KRAD_JAVA_OPTIONS: " + value + "\n");

  ProcessResult refused = Java({"-version"}, {"KRAD_JAVA_OPTIONS=-Da=1 fixtures.OpensJavaLang"});
  EXPECT_EQ(refused.status(), 1) << refused.describe();
  EXPECT_TRUE(Has(refused.err, "Error: KRAD_JAVA_OPTIONS may hold options only: fixtures.OpensJavaLang names what "
                               "runs\n")) << refused.describe();
}

// The modules the run's own options let it see: --limit-modules keeps the modules it names and what they require;
// several modules are described in their order; the list is sorted by name.
TEST_P(TodaysInformation, ModulesAsTheRunsOptionsLetItSee) {
  ProcessResult limited = Java({"--limit-modules", "java.sql", "--list-modules"});
  EXPECT_EQ(limited.status(), 0) << limited.describe();
  std::vector<std::string> names;
  for (size_t at = 0; at < limited.out.size();) {
    size_t end = limited.out.find('\n', at);
    names.push_back(limited.out.substr(at, limited.out.find('@', at) - at));
    at = end + 1;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"java.base", "java.logging", "java.sql", "java.transaction.xa",
                                             "java.xml"})) << limited.describe();

  ProcessResult all = Java({"--list-modules"});
  EXPECT_LT(all.out.find("\njava.sql@"), all.out.find("\njava.sql.rowset@")) << all.describe();

  ProcessResult two = Java({"-d", "java.logging", "--describe-module", "java.sql"});
  EXPECT_EQ(two.status(), 0) << two.describe();
  EXPECT_EQ(two.out.rfind("java.logging@", 0), 0u) << two.describe();
  EXPECT_TRUE(Has(two.out, "\njava.sql@")) << two.describe();
  ProcessResult unseen = Java({"--limit-modules", "java.logging", "-d", "java.logging", "-d", "java.sql"});
  EXPECT_EQ(unseen.status(), 1) << unseen.describe();
  EXPECT_EQ(unseen.err, "Error: module java.sql not found\n");
}

// A write to standard output that fails ends the run with status 1 and a message, whoever wrote: the launcher's
// usage text, the VM's version or the module list. A reader that went away ends it as it ends any writer.
TEST_P(TodaysInformation, FailedWritesEndWithStatusOne) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--version"}, {"--list-modules"}}) {
    test_support::ProcessSpec full;
    full.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", rt.path("bin/java")};
    full.argv.insert(full.argv.end(), args.begin(), args.end());
    full.env = rt.environment({});
    ProcessResult r = test_support::run_process(full);
    EXPECT_EQ(r.status(), 1) << r.describe();
    EXPECT_EQ(r.err.rfind("Error: could not write to standard output", 0), 0u) << r.describe();

    // Standard output a pipe whose reader is gone already: the first write meets it, whatever the text's size.
    test_support::ProcessSpec piped;
    piped.argv = {"/usr/bin/python3", "-c",
                  "import os, subprocess, sys\nr, w = os.pipe()\nos.close(r)\n"
                  "print(subprocess.run(sys.argv[1:], stdout=w).returncode)",
                  rt.path("bin/java")};
    piped.argv.insert(piped.argv.end(), args.begin(), args.end());
    piped.env = rt.environment({});
    ProcessResult p = test_support::run_process(piped);
    EXPECT_EQ(p.out, "-13\n") << args[0] << ": ended by SIGPIPE\n" << p.describe();
    EXPECT_EQ(p.err, "") << p.describe();
  }
}

// The settings report what the VM itself was given and uses.
TEST_P(TodaysInformation, SettingsAreTheVmsOwn) {
  ProcessResult vm = Java({"-Xms16m", "-XshowSettings:vm", "-version"});
  EXPECT_EQ(vm.status(), 0) << vm.describe();
  EXPECT_TRUE(Has(vm.err, "\n    Initial Heap Size: 16.00M\n")) << vm.describe();
  ProcessResult locale = Java({"-XshowSettings:locale", "-version"});
  EXPECT_FALSE(Has(locale.err, "= null")) << locale.describe();
  EXPECT_TRUE(Has(locale.err, "\n    standard output encoding = ")) << locale.describe();
}

// A source file read from a pipe (a FIFO, or what a shell's <(...) gives) is read once, and runs.
TEST_P(TodaysInformation, SourceFileFromAPipeRuns) {
  test_support::ProcessSpec spec;
  spec.argv = {"/bin/bash", "-c",
               "mkfifo \"$1\" && { printf '%s' \"$2\" > \"$1\" & } && exec \"$0\" --source 17 \"$1\" a",
               rt.path("bin/java"), rt.root() + "/Fifo.java", kHello};
  spec.env = rt.environment({});
  spec.timeout_seconds = 60;
  ProcessResult r = test_support::run_process(spec);
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, "Hello a!\n") << r.describe();
}

// --source names a release the VM's compiler knows, or ends in one line.
TEST_P(TodaysInformation, SourceReleaseTheCompilerKnows) {
  int feature = std::stoi(test_support::VmJavaVersion(GetParam()));
  ProcessResult r = Java({"--source", "21", rt.root() + "/Hello.java"});
  if (feature >= 21) {
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(r.out, "Hello !\n");
  } else {
    EXPECT_EQ(r.status(), 1) << r.describe();
    EXPECT_EQ(r.err, "Error: --source 21: this VM's compiler knows releases up to " + std::to_string(feature) + "\n");
  }
}

// Arguments reach the program decoded in the locale's character set, as the VM reports it: a Latin-1 locale gives
// é for the byte 0xe9, on every VM.
TEST_P(TodaysInformation, ArgumentsInTheLocalesCharacterSet) {
  const std::string locales = rt.root() + "/locales";
  fs::create_directories(locales);
  test_support::ProcessSpec make;
  make.argv = {"/usr/bin/localedef", "-i", "en_US", "-f", "ISO-8859-1", locales + "/en_US.ISO-8859-1"};
  ProcessResult made = test_support::run_process(make);
  if (!fs::exists("/usr/bin/localedef") || !fs::exists(locales + "/en_US.ISO-8859-1"))
    GTEST_SKIP() << "needs localedef and the en_US locale source (Debian package locales): " << made.describe();
  ProcessResult r = Java({"-cp", TEST_CLASSES, "fixtures.PrintArgs", "caf\xe9"},
                         {"LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, "argc=1\n[636166c3a9]\n") << r.describe();
}

INSTANTIATE_TEST_SUITE_P(Machine, TodaysInformation, ::testing::ValuesIn(test_support::RealVms()),
                         test_support::VmTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TodaysInformation);

}  // namespace
