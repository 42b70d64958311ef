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

// A shell's process substitution names the file /dev/fd/<n>: a compact source file given so runs, its class named
// after the file as far as a class name can be (VM 25; before, a file of a class).
TEST_P(TodaysInformation, SourceFileFromAProcessSubstitutionRuns) {
  int feature = std::stoi(test_support::VmJavaVersion(GetParam()));
  std::string text = feature >= 25 ? "void main() {\n    IO.println(\"hi \" + getClass().getName());\n}\n"
                                   : "class Hi {\n    public static void main(String[] a) {\n"
                                     "        System.out.println(\"hi Hi\");\n    }\n}\n";
  test_support::ProcessSpec spec;
  spec.argv = {"/bin/bash", "-c", "exec \"$0\" --source \"$1\" <(printf '%s' \"$2\")", rt.path("bin/java"),
               std::to_string(feature), text};
  spec.env = rt.environment({});
  spec.timeout_seconds = 60;
  ProcessResult r = test_support::run_process(spec);
  EXPECT_EQ(r.status(), 0) << r.describe();
  if (feature >= 25) {
    EXPECT_EQ(r.out.rfind("hi _", 0), 0u) << "a class named after the descriptor's number\n" << r.describe();
  } else {
    EXPECT_EQ(r.out, "hi Hi\n") << r.describe();
  }
}

// A source file is read in the VM's default charset, as the VM defines it: on 17 the locale's, from 18 UTF-8; and
// -Dfile.encoding=COMPAT is the VM's own (from 18 the locale's; on 17 no charset, so UTF-8 stays).
TEST_P(TodaysInformation, SourceFileInTheVmsDefaultCharset) {
  const std::string locales = rt.root() + "/locales";
  fs::create_directories(locales);
  test_support::ProcessSpec make;
  make.argv = {"/usr/bin/localedef", "-i", "en_US", "-f", "ISO-8859-1", locales + "/en_US.ISO-8859-1"};
  ProcessResult made = test_support::run_process(make);
  if (!fs::exists("/usr/bin/localedef") || !fs::exists(locales + "/en_US.ISO-8859-1"))
    GTEST_SKIP() << "needs localedef and the en_US locale source (Debian package locales): " << made.describe();
  const std::vector<std::string> latin1 = {"LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1"};
  const std::string notUtf8 = "Error: " + rt.root() + "/Latin.java is not valid UTF-8 text (at byte 87)";
  const std::string hint = "; name its encoding with -Dfile.encoding=<encoding>";
  const struct {
    const char* name;
    std::vector<std::string> args;  // before the file
    bool inLatin1;  // else in the tests' UTF-8 locale
    std::string before18, from18;  // standard output, or standard error when it begins with "Error: "
  } cases[] = {
      {"Latin1Locale", {}, true, "4\n", notUtf8 + hint + "\n"},
      {"Utf8Locale", {}, false, notUtf8 + hint + "\n", notUtf8 + hint + "\n"},
      {"CompatInLatin1", {"-Dfile.encoding=COMPAT"}, true, notUtf8 + "\n", "4\n"},
      {"CompatInUtf8", {"-Dfile.encoding=COMPAT"}, false, notUtf8 + "\n", notUtf8 + "\n"},
      {"NamedInUtf8", {"-Dfile.encoding=ISO-8859-1"}, false, "4\n", "4\n"},
  };
  int feature = std::stoi(test_support::VmJavaVersion(GetParam()));
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(rt.root() + "/Latin.java");
    ProcessResult r = Java(args, c.inLatin1 ? latin1 : std::vector<std::string>{});
    const std::string& expected = feature >= 18 ? c.from18 : c.before18;
    bool error = expected.rfind("Error: ", 0) == 0;
    EXPECT_EQ(r.status(), error ? 1 : 0) << c.name << "\n" << r.describe();
    EXPECT_EQ(error ? r.err : r.out, expected) << c.name << "\n" << r.describe();
  }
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

// Classes with more than one main method (fixtures/MainOrder.java): the one release 25 calls, and what a VM before
// 21 says (empty: the VM's NoSuchMethodError for the static main(String[])).
struct MainOrderCase {
  const char* klass;
  const char* chosen;
  const char* before21;
};
const MainOrderCase kMainOrder[] = {
    {"StaticArgsAndStaticNone", "static main(String[])", "Main method not public.\n"},
    {"StaticNoneAndInstanceArgs", "instance main(String[])", ""},
    {"InstanceArgsAndInstanceNone", "instance main(String[])", ""},
    {"PrivateArgsAndStaticNone", "static main()", "Main method not public.\n"},
    {"InheritedArgsAndOwnStaticNone", "instance main(String[])", ""},
    {"DefaultArgsAndInstanceNone", "instance main(String[])", ""},
};

// The forms a main method may take, by the VM's release: from 25 every form (static or of an instance, with or
// without the arguments, not private; a main(String[]) before a main()), through -cp, -jar, -m and source files;
// before 21 the public static main(String[]) alone, with the messages it always had, also with --enable-preview.
TEST_P(TodaysInformation, MainMethodFormsByTheRelease) {
  struct Form {
    std::string klass;
    std::string on25;  // standard output, or standard error when it begins with "Error: "
    std::string before21;  // standard error; empty: the VM's NoSuchMethodError for the static main(String[])
  };
  const std::string kNoMain;
  std::vector<Form> forms = {
      {"StaticNoArgs", "static main()\n", kNoMain},
      {"InstanceArgs", "instance main(String[]) of 2\n", kNoMain},
      {"InstanceNoArgs", "instance main()\n", kNoMain},
      {"InheritedMain", "inherited main() of InheritedMain\n", kNoMain},
      {"PrivateStaticMain", "instance main() after a private static one\n", "Main method not public.\n"},
      {"HiddenMain", "hidden main ran\n", "Main method not public.\n"},
      {"PrivateConstructor",
       "Error: class fixtures.PrivateConstructor has the main method of an instance, but no constructor without "
       "parameters that is not private to make one with\n", kNoMain},
      {"AbstractMain",
       "Error: class fixtures.AbstractMain has the main method of an instance, but is abstract or an interface: no "
       "instance can be made\n", kNoMain},
      {"NoMainAtAll",
       "Error: class fixtures.NoMainAtAll has no main method: looked for void main(String[]) and void main(), "
       "static, or of an instance made with a constructor without parameters; none may be private\n", kNoMain},
  };
  for (const MainOrderCase& order : kMainOrder) forms.push_back({order.klass, order.chosen + std::string("\n"), order.before21});
  int feature = std::stoi(test_support::VmJavaVersion(GetParam()));
  for (const Form& f : forms) {
    for (bool preview : {false, true}) {
      std::vector<std::string> args = {"-cp", TEST_CLASSES, "fixtures." + f.klass, "a", "b"};
      if (preview) args.insert(args.begin(), "--enable-preview");
      ProcessResult r = Java(args);
      bool error = f.on25.rfind("Error: ", 0) == 0;
      if (feature >= 25) {
        EXPECT_EQ(r.status(), error ? 1 : 0) << r.describe();
        EXPECT_EQ(error ? r.err : r.out, f.on25) << r.describe();
      } else if (feature < 21) {
        std::string noStaticMain = std::string("Exception in thread \"main\" java.lang.NoSuchMethodError: static ") +
                                   "Lfixtures/" + f.klass + ";.main([Ljava/lang/String;)V\n";
        EXPECT_EQ(r.status(), 1) << r.describe();
        EXPECT_EQ(r.err, f.before21.empty() ? noStaticMain : f.before21) << r.describe();
      }
    }
  }
  // A dry run checks the form too, and makes no instance.
  ProcessResult dry = Java({"--dry-run", "-cp", TEST_CLASSES, "fixtures.PrivateConstructor"});
  EXPECT_EQ(dry.status(), 1) << dry.describe();
  if (feature < 25) return;
  ProcessResult dryInstance = Java({"--dry-run", "-cp", TEST_CLASSES, "fixtures.InstanceNoArgs"});
  EXPECT_EQ(dryInstance.status(), 0) << dryInstance.describe();
  EXPECT_EQ(dryInstance.out, "") << dryInstance.describe();

  // Through -jar, -m and a source file.
  strov_test::ZipWriter jar;
  jar.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: fixtures.InstanceNoArgs\n\n");
  jar.add("fixtures/InstanceNoArgs.class", test_support::ReadFile(TEST_CLASSES "/fixtures/InstanceNoArgs.class"));
  jar.finish();
  jar.write_to(rt.root() + "/instance.jar");
  ProcessResult fromJar = Java({"-jar", rt.root() + "/instance.jar"});
  EXPECT_EQ(fromJar.out, "instance main()\n") << fromJar.describe();
  ProcessResult fromModule = Java({"-p", rt.root() + "/mods", "-m", "app/app.Instance"});
  EXPECT_EQ(fromModule.out, "instance main of module app\n") << fromModule.describe();
  rt.write("../Greet.java", "class Greet {\n    void main(String[] args) {\n        System.out.println(\"greet \" + "
                            "args[0]);\n    }\n}\n");
  ProcessResult fromSource = Java({rt.root() + "/Greet.java", "you"});
  EXPECT_EQ(fromSource.out, "greet you\n") << fromSource.describe();
}

// Which main method of a class with several release 25 calls is what the VM's own class library would call: its
// finder for the launch protocol (jdk.internal.misc.MethodFinder) answers for each class as the launcher runs it.
TEST_P(TodaysInformation, MainMethodOrderIsTheVmsOwn) {
  int feature = std::stoi(test_support::VmJavaVersion(GetParam()));
  if (feature < 25)
    GTEST_SKIP() << "VM " << feature << " calls the public static main(String[]) alone: there is no order to compare";
  std::vector<std::string> args = {"--add-exports", "java.base/jdk.internal.misc=ALL-UNNAMED", "-cp", TEST_CLASSES,
                                   "fixtures.MainFinder"};
  std::string finderSays, launcherRan;
  for (const MainOrderCase& order : kMainOrder) {
    args.push_back(order.klass);
    finderSays += order.klass + std::string(": ") + order.chosen + "\n";
    ProcessResult r = Java({"-cp", TEST_CLASSES, std::string("fixtures.") + order.klass});
    EXPECT_EQ(r.status(), 0) << r.describe();
    launcherRan += order.klass + std::string(": ") + r.out;
  }
  ProcessResult finder = Java(args);
  ASSERT_EQ(finder.status(), 0) << finder.describe();
  EXPECT_EQ(finder.out, finderSays) << "the VM's finder";
  EXPECT_EQ(launcherRan, finderSays) << "the launcher";
}

// A compact source file, of top-level methods and fields without a class, runs from release 25 on; before, the
// compiler refuses it.
TEST_P(TodaysInformation, CompactSourceFile) {
  rt.write("../Hi.java", "String greeting = \"hi\";\n\nvoid main() {\n    IO.println(greeting);\n}\n");
  int feature = std::stoi(test_support::VmJavaVersion(GetParam()));
  ProcessResult r = Java({rt.root() + "/Hi.java"});
  if (feature >= 25) {
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(r.out, "hi\n") << r.describe();
  } else {
    EXPECT_EQ(r.status(), 1) << r.describe();
    EXPECT_TRUE(Has(r.err, rt.root() + "/Hi.java:1: error: ")) << r.describe();
  }
}

// A program of several source files runs from any directory, whatever the class path: its other classes are
// found beside its file, above it by the file's package; each file keeps its name in the compiler's messages and
// in the launcher's checks. A script stays one file.
TEST_P(TodaysInformation, ProgramOfSeveralSourceFiles) {
  rt.write("../dir/Main.java", "class Main {\n    public static void main(String[] a) {\n"
                               "        System.out.println(Helper.greet() + \" \" + a.length);\n    }\n}\n");
  rt.write("../dir/Helper.java", "class Helper {\n    static String greet() { return \"helped\"; }\n}\n");
  rt.write("../dir/app/App.java", "// the program\npackage app;\n\npublic class App {\n    public static void "
                                  "main(String[] a) {\n        System.out.println(Util.name());\n    }\n}\n");
  rt.write("../dir/app/Util.java", "package app;\n\nclass Util {\n    static String name() { return \"util\"; }\n}\n");
  rt.write("../dir/Broken.java", "class Broken {\n    public static void main(String[] a) { Faulty.run(); }\n}\n");
  rt.write("../dir/Faulty.java", "class Faulty {\n    static void run() { int x = \"s\"; }\n}\n");
  rt.write("../dir/Accented.java", "class Accented {\n    public static void main(String[] a) {\n"
                                   "        System.out.println(Latin.TEXT.length());\n    }\n}\n");
  rt.write("../dir/Latin.java", "class Latin {\n    static final String TEXT = \"caf\xe9\";\n}\n");
  rt.write("../dir/script", "#!/usr/bin/java --source 17\nclass S {\n    public static void main(String[] a) {\n"
                            "        System.out.println(Helper.greet());\n    }\n}\n");
  fs::create_directories(rt.root() + "/old");
  const std::string dir = fs::canonical(rt.root() + "/dir").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // found in standard error
  };
  const Case cases[] = {
      {{"-cp", TEST_CLASSES, rt.root() + "/dir/Main.java", "x"}, 0, "helped 1\n", ""},
      {{rt.root() + "/dir/app/App.java"}, 0, "util\n", ""},
      {{rt.root() + "/dir/Broken.java"}, 1, "", dir + "/Faulty.java:2: error: incompatible types"},
      {{rt.root() + "/dir/Accented.java"}, 1, "",
       "Error: " + dir + "/Latin.java is not valid UTF-8 text (at byte 49); name its encoding with "
       "-Dfile.encoding=<encoding>\n"},
      {{"-Dfile.encoding=ISO-8859-1", rt.root() + "/dir/Accented.java"}, 0, "4\n", ""},
      {{"--source", "17", rt.root() + "/dir/script"}, 1, "", "script:4: error: cannot find symbol"},
  };
  for (const Case& c : cases) {
    ProcessResult r = rt.run_spec({.argv = [&] {
                                     std::vector<std::string> argv = {rt.path("bin/java")};
                                     argv.insert(argv.end(), c.args.begin(), c.args.end());
                                     return argv;
                                   }(),
                                   .env = rt.environment({}),
                                   .cwd = rt.root() + "/old"});
    EXPECT_EQ(r.status(), c.status) << r.describe();
    EXPECT_EQ(r.out, c.out) << r.describe();
    EXPECT_TRUE(Has(r.err, c.err)) << r.describe();
  }

  // A class of the program compiled before, on the class path, would run in place of its source.
  rt.write("../Compile.java", "class Compile {\n    public static void main(String[] a) {\n        System.exit("
                              "javax.tools.ToolProvider.getSystemJavaCompiler().run(null, null, null, a));\n    }\n}\n");
  ProcessResult compiled = Java({rt.root() + "/Compile.java", "-d", rt.root() + "/old", dir + "/Helper.java"});
  ASSERT_EQ(compiled.status(), 0) << compiled.describe();
  ProcessResult stale = Java({"-cp", rt.root() + "/old", rt.root() + "/dir/Main.java"});
  EXPECT_EQ(stale.status(), 1) << stale.describe();
  EXPECT_TRUE(Has(stale.err, "Error: class Helper of " + dir + "/Helper.java is also on the class path, at file:"))
      << stale.describe();
}

// --enable-preview with a source file reaches the compiler, with the release it needs, and the VM; --source must
// then name the VM's own release.
TEST_P(TodaysInformation, PreviewFeaturesOfASourceFile) {
  int feature = std::stoi(test_support::VmJavaVersion(GetParam()));
  // A preview feature of the VM's release: patterns in switch on 17, primitive patterns on 25.
  if (feature == 17) {
    rt.write("../Preview.java", "class Preview {\n    public static void main(String[] a) {\n        Object o = \"x\";\n"
                                "        System.out.println(switch (o) { case String s -> \"preview \" + s; "
                                "default -> \"other\"; });\n    }\n}\n");
  } else if (feature == 25) {
    rt.write("../Preview.java", "class Preview {\n    public static void main(String[] a) {\n        int i = 42;\n"
                                "        if (i instanceof byte b) System.out.println(\"preview \" + b);\n    }\n}\n");
  } else {
    GTEST_SKIP() << "no preview feature known for release " << feature;
  }
  const std::string file = rt.root() + "/Preview.java";
  const std::string own = std::to_string(feature);
  ProcessResult with = Java({"--enable-preview", file});
  EXPECT_EQ(with.status(), 0) << with.describe();
  EXPECT_EQ(with.out, feature == 17 ? "preview x\n" : "preview 42\n") << with.describe();
  ProcessResult named = Java({"--source", own, "--enable-preview", file});
  EXPECT_EQ(named.status(), 0) << named.describe();
  ProcessResult without = Java({file});
  EXPECT_EQ(without.status(), 1) << without.describe();
  EXPECT_TRUE(Has(without.err, file + ":")) << without.describe();
  ProcessResult older = Java({"--enable-preview", "--source", "11", file});
  EXPECT_EQ(older.status(), 1) << older.describe();
  EXPECT_EQ(older.err, "Error: --source 11 with --enable-preview: the preview features are this VM's own "
                       "release's, " + own + "\n") << older.describe();
}

INSTANTIATE_TEST_SUITE_P(Machine, TodaysInformation, ::testing::ValuesIn(test_support::RealVms()),
                         test_support::VmTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TodaysInformation);

}  // namespace
