// The general launcher (bin/java) and tool launchers of the family on the fake VM: the command line reaches
// the option parser as typed, the class path comes from the command line, "CLASSPATH" or the current directory,
// and every launcher of an installation shows the installation's version class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installation.h"
#include "zip_writer.h"

namespace {

using test_support::CaseName;
using test_support::Installation;
using test_support::ProcessResult;

std::string Script(const std::string& words) { return "FAKE_JVM_SCRIPT=" + words; }

std::vector<std::string> Expand(const std::vector<std::string>& texts, const Installation& rt) {
  std::vector<std::string> expanded;
  for (const std::string& text : texts) expanded.push_back(test_support::Substitute(text, '@', rt.root()));
  return expanded;
}

// The class-path options the VM received, in order; the VM uses the last one.
std::vector<std::string> ClassPathOptions(const Installation& rt) {
  std::vector<std::string> paths;
  for (const std::string& option : rt.recorded("option "))
    if (option.rfind("-Djava.class.path=", 0) == 0) paths.push_back(option.substr(18));
  return paths;
}

struct ClassPathCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the fixture's root directory
  std::vector<std::string> env;
  std::vector<std::string> classPaths;
};

void PrintTo(const ClassPathCase& c, std::ostream* os) { *os << c.name; }

class GeneralClassPath : public ::testing::TestWithParam<ClassPathCase> {};

TEST_P(GeneralClassPath, LastOneWins) {
  const ClassPathCase& c = GetParam();
  Installation rt;
  rt.add_launcher("java", test_support::GeneralLauncher());
  rt.write("../app.jar", strov_test::jar_with_manifest("Manifest-Version: 1.0\nMain-Class: app.Main\n\n"));
  ProcessResult r = rt.run_as("java", Expand(c.args, rt), c.env);
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(ClassPathOptions(rt), Expand(c.classPaths, rt)) << r.describe();
}

const std::string kMain = "class=app/Main:public;jar=app.Main";

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralClassPath,
    ::testing::Values(
        ClassPathCase{"CurrentDirectoryByDefault", {"app.Main"}, {Script(kMain)}, {"."}},
        ClassPathCase{"ClassPathVariable", {"app.Main"}, {Script(kMain), "CLASSPATH=/env:/more"}, {"/env:/more"}},
        ClassPathCase{"EmptyClassPathVariable", {"app.Main"}, {Script(kMain), "CLASSPATH="}, {""}},
        ClassPathCase{"OptionOverVariable", {"-cp", "/a", "app.Main"}, {Script(kMain), "CLASSPATH=/env"},
                      {"/env", "/a"}},
        ClassPathCase{"LastOptionWins", {"-cp", "/a", "-classpath", "/b", "app.Main"}, {Script(kMain)},
                      {".", "/a", "/b"}},
        ClassPathCase{"JarOverEverything", {"-cp", "/a", "-jar", "@/app.jar"}, {Script(kMain), "CLASSPATH=/env"},
                      {"/env", "/a", "@/app.jar"}},
        ClassPathCase{"ClassPathAfterClassBelongsToTheApplication", {"app.Main", "-cp", "/a"}, {Script(kMain)},
                      {"."}}),
    CaseName<ClassPathCase>);

// The whole option list of a general launcher run, and the arguments the application receives.
TEST(GeneralLauncher, CommandLineReachesTheParserAsTyped) {
  Installation rt;
  rt.add_launcher("java", test_support::GeneralLauncher());
  ProcessResult r = rt.run_as("java", {"-Xmx1g", "-J-Xint", "-ms32m", "app.Main", "-J-x", "-version", "b c"},
                              {Script("class=app/Main:public")});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "");
  std::vector<std::string> options = rt.recorded("option ");
  ASSERT_EQ(options.size(), 8u) << r.describe();
  options.pop_back();  // the process id
  EXPECT_EQ(options, (std::vector<std::string>{"-Dapplication.home=" + rt.home(), "-Djava.class.path=.", "-Xmx1g",
                                               "-J-Xint", "-Xms32m", "-Dzarn.java.command=app.Main -J-x -version b c",
                                               "-Dzarn.java.launcher=ZARN_STANDARD"}));
  EXPECT_EQ(rt.recorded("arg["),
            (std::vector<std::string>{"0]=-J-x", "1]=-version", "2]=b c"}));
}

// Words after the main class or JAR file belong to the program, whatever they look like: no stage reads them.
// A tool wrapper's user words all stand after its tool class, and there the flavour and data-model words are
// read wherever they stand.
TEST(GeneralLauncher, WordsAfterTheMainClassReachTheProgramUntouched) {
  const std::vector<std::string> words = {"-server", "-client", "-d64", "-d32", "-XXaltjvm=/nowhere", "-J-d32"};
  for (const std::vector<std::string>& front :
       {std::vector<std::string>{"app.Main"}, {"-cp", "-d64", "app.Main"}, {"-jar", "@/app.jar"}}) {
    Installation rt;
    rt.add_launcher("java", test_support::GeneralLauncher());
    rt.write("../app.jar", strov_test::jar_with_manifest("Manifest-Version: 1.0\nMain-Class: app.Main\n\n"));
    std::vector<std::string> args = Expand(front, rt);
    args.insert(args.end(), words.begin(), words.end());
    ProcessResult r = rt.run_as("java", args, {Script(kMain)});
    ASSERT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(r.err, "") << r.describe();
    EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=-server", "1]=-client", "2]=-d64", "3]=-d32",
                                                            "4]=-XXaltjvm=/nowhere", "5]=-J-d32"}))
        << r.describe();
  }
  Installation rt;
  ProcessResult r = rt.run({"in.jar", "-XXaltjvm=/nowhere"});
  EXPECT_EQ(r.status(), 4) << "a tool wrapper reads the flavour wherever it stands\n" << r.describe();
}

struct Ending {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;  // a prefix of standard output
  std::string err;  // exact standard error; "@" stands for the fixture's root directory
  bool vmCreated;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class GeneralEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(GeneralEnding, ExitsWithItsStatusAndMessage) {
  const Ending& e = GetParam();
  Installation rt;
  rt.add_launcher("java", test_support::GeneralLauncher());
  ProcessResult r = rt.run_as("java", Expand(e.args, rt));
  EXPECT_EQ(r.status(), e.status) << r.describe();
  EXPECT_EQ(r.out.substr(0, e.out.size()), e.out) << r.describe();
  EXPECT_EQ(r.err, test_support::Substitute(e.err, '@', rt.root())) << r.describe();
  EXPECT_EQ(!rt.recorded("create ").empty(), e.vmCreated) << r.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, GeneralEnding,
    ::testing::Values(
        Ending{"NoClassPrintsTheUsage", {}, 0, "Usage: java [-options] class [args...]\n", "", true},
        Ending{"JarWithoutFilePrintsTheUsage", {"-jar"}, 0, "Usage: java [-options] class [args...]\n", "", true},
        Ending{"ClassPathWithoutValue", {"-cp"}, 1, "Usage: java [-options] class [args...]\n",
               "-cp requires class path specification\n", false},
        Ending{"Help", {"-help"}, 0, "Usage: java [-options] class [args...]\n", "", false},
        Ending{"Version", {"-version", "app.Main"}, 0, "", "fake VM version 1.0\n", true},
        Ending{"FullVersion", {"-fullversion"}, 0, "", "java full version \"" LAUNCHER_RELEASE "\"\n", false},
        Ending{"MissingJar", {"-jar", "@/missing.jar"}, 1, "", "Unable to access jarfile @/missing.jar\n", false},
        Ending{"BareJIsAVmOption", {"-J", "app.Main"}, 1, "",
               "fake exception: java.lang.NoClassDefFoundError: app/Main\n"
               "Could not find the main class: app.Main.  Program will exit.\n", true}),
    CaseName<Ending>);

// A tool launcher whose class path does not name classes/ still shows the installation's version class,
// defined from its class file when the class path does not have it; the option list stays as it was.
TEST(FamilyVersion, EveryLauncherShowsTheInstallationsVersionClass) {
  Installation rt;
  rt.add_launcher("java", test_support::GeneralLauncher());
  rt.write("classes/zarn/misc/Version.class", std::string(100, 'v'));
  for (const std::string launcher : {"launcher", "java"}) {
    std::vector<std::string> args = {launcher == "java" ? "-version" : "-J-version"};
    ProcessResult r = rt.run_as(launcher, args, {Script("version=missing")});
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(r.err, "fake VM version 1.0\n") << r.describe();
    EXPECT_EQ(rt.recorded("defineclass "), std::vector<std::string>{"zarn/misc/Version loader=boot bytes=100"});
  }
  // Without the class file the class path's answer stands, as before.
  rt.remove("classes");
  ProcessResult r = rt.run({"-J-version"}, {Script("version=missing")});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "fake exception: java.lang.NoClassDefFoundError: zarn/misc/Version\n");
  EXPECT_TRUE(rt.recorded("defineclass ").empty());
}

}  // namespace
