// Version selection end to end: a required release from the command line or a JAR's manifest, the search
// for an installation that meets it, the execution of that installation's launcher, and the hand-over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "installation.h"
#include "zip_writer.h"

namespace fs = std::filesystem;

namespace {

using test_support::Installation;
using test_support::ProcessResult;

const std::string kRunTool = "FAKE_JVM_SCRIPT=class=com/zarn/java/util/jar/pack/Driver:public";

// A launcher fixture beside a directory of other installations, each of whose bin/java records its start.
class VersionSelection : public ::testing::Test {
 protected:
  // Sets up three installations under <root>/installs, which Run passes as JAVA_VERSION_PATH:
  // orva4.1.0, orva4.2.5 and krad4.3.0. The tests below expect krad4.3.0 to meet 4.2+ and 4.3*, so
  // the prefix before the number does not stop a match. home_name lets subclasses give the
  // launcher's own home a versioned name inside the root.
  explicit VersionSelection(const std::string& home_name = "rt") : rt(home_name) {
    search = rt.root() + "/installs";
    AddInstallation("orva4.1.0");
    AddInstallation("orva4.2.5");
    AddInstallation("krad4.3.0");
  }
  // Builds under whatever `search` holds at the call, so a test that reassigns `search` first adds
  // there. fs::copy_file throws if bin/java already exists, so each name can be added only once
  // per directory.
  void AddInstallation(const std::string& name) {
    fs::create_directories(search + "/" + name + "/bin");
    fs::copy_file(test_support::RecordingLauncher(), search + "/" + name + "/bin/java");
  }
  // The manifest text is written verbatim, so tests choose their own line ends: CRLF at 280, LF at
  // 289.
  std::string Jar(const std::string& manifest, const std::string& name = "app.jar") {
    strov_test::ZipWriter jar;
    jar.add("META-INF/MANIFEST.MF", manifest);
    jar.add("app/Main.class", "not really a class");
    jar.finish();
    jar.write_to(rt.root() + "/" + name);
    return rt.root() + "/" + name;
  }
  // Removing the recording first makes fs::exists(Recording()) mean that this very run executed
  // another installation. `env` is taken by value and extended with the tool script, the search
  // path and the record file.
  ProcessResult Run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    fs::remove(Recording());
    env.push_back(kRunTool);
    env.push_back("JAVA_VERSION_PATH=" + search);
    env.push_back("RECORDING_LAUNCHER_FILE=" + Recording());
    return rt.run(args, env);
  }
  std::string Recording() const { return rt.root() + "/exec.record"; }
  // What the executed launcher recorded under `prefix`.
  std::vector<std::string> Executed(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::istringstream in(test_support::ReadFile(Recording()));
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
  }
  // Only entries beginning with _JAVA_ are kept, so the comparisons ignore the rest of the
  // inherited environment.
  std::vector<std::string> HandOver() const {
    std::vector<std::string> entries;
    for (const std::string& entry : Executed("env "))
      if (entry.rfind("_JAVA_", 0) == 0) entries.push_back(entry);
    return entries;
  }

  Installation rt;
  std::string search;
};

// Both 4.2.5 and 4.3.0 meet 4.2+, and the higher one is expected. The later "-version:9" follows
// the main class, so it is an application argument and passes through unchanged.
TEST_F(VersionSelection, ExecutesTheLatestInstallationThatMeetsTheRequirement) {
  ProcessResult r = Run({"-version:4.2+", "-Dx=1", "Main", "-version:9", "a"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(Executed("exe "), std::vector<std::string>{search + "/krad4.3.0/bin/java"});
  // The program name becomes "java"; only the leading version option is left out.
  EXPECT_EQ(Executed("arg "), (std::vector<std::string>{"java", "-Dx=1", "Main", "-version:9", "a"}));
  // The value is empty because no manifest supplied a main class.
  EXPECT_EQ(HandOver(), std::vector<std::string>{"_JAVA_VERSION_SET="});
  EXPECT_TRUE(rt.record().empty()) << "this launcher's VM never started";
}

// Among the three installations, 4.2* is met only by orva4.2.5. The trace appears on standard
// output, and the re-exec arguments omit the version option.
TEST_F(VersionSelection, TraceShowsTheChoiceAndTheExecution) {
  ProcessResult r = Run({"-version:4.2*", "-Dx=1", "Main", "a"}, {"_JAVA_LAUNCHER_DEBUG="});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, "----_JAVA_LAUNCHER_DEBUG----\n"
                   "ORVA-Version = 4.2*, ORVA-Restrict-Search = false Selected = " + search + "/orva4.2.5\n"
                   "ReExec Command: " + search + "/orva4.2.5/bin/java (java)\n"
                   "ReExec Args: -Dx=1 Main a\n");
}

TEST_F(VersionSelection, ThisLauncherCarriesOnWhenNoInstallationMeetsItsOwnRelease) {
  // The launcher's own release is LAUNCHER_RELEASE, which 4.2.0* takes and no installation here does.
  ProcessResult r = Run({"-version:4.2.0*", "x"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_FALSE(fs::exists(Recording()));
  // The pass leaves the command line as it was, and a word without "-J" belongs to the tool.
  EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=--pack", "1]=-version:4.2.0*", "2]=x"}));
  // When this launcher carries on itself, nothing is handed to its own VM.
  EXPECT_EQ(rt.hand_over_seen_by_vm(), std::vector<std::string>{});
}

TEST_F(VersionSelection, ManifestRequirementAndMainClassAreHandedOver) {
  // The manifest uses CRLF line ends. Its requirement 4.3* selects krad4.3.0, and its Main-Class
  // becomes the hand-over value.
  std::string jar = Jar("Manifest-Version: 1.0\r\nMain-Class: app.Main\r\nORVA-Version: 4.3*\r\n\r\n");
  ProcessResult r = Run({"-jar", jar, "a"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(Executed("exe "), std::vector<std::string>{search + "/krad4.3.0/bin/java"});
  EXPECT_EQ(Executed("arg "), (std::vector<std::string>{"java", "-jar", jar, "a"}));
  EXPECT_EQ(HandOver(), std::vector<std::string>{"_JAVA_VERSION_SET=app.Main"});
}

TEST_F(VersionSelection, CommandLineOverridesTheManifest) {
  // The manifest asks for 4.3* and a restricted search, but the command line's 4.1* and the
  // lifting option win, so orva4.1.0 is found in the installs directory.
  std::string jar = Jar("Manifest-Version: 1.0\nORVA-Version: 4.3*\nORVA-Restrict-Search: TRUE\n");
  ProcessResult r = Run({"-version:4.1*", "-no-orva-restrict-search", "-jar", jar});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(Executed("exe "), std::vector<std::string>{search + "/orva4.1.0/bin/java"});
  EXPECT_EQ(Executed("arg "), (std::vector<std::string>{"java", "-jar", jar}));
}

TEST_F(VersionSelection, RestrictedSearchLooksOnlyInTheSystemDirectory) {
  // A restricted search looks in /usr/java, so an existing one would make the outcome depend on
  // the machine.
  if (fs::exists("/usr/java")) GTEST_SKIP() << "this machine has a /usr/java of its own";
  // With the search restricted, the installs directory is not consulted, so 4.2.5 is not found and
  // nothing is executed.
  ProcessResult restricted = Run({"-version:4.2.5", "-orva-restrict-search", "x"});
  EXPECT_EQ(restricted.status(), 1) << restricted.describe();
  EXPECT_EQ(restricted.err, "Unable to locate ORVA meeting specification \"4.2.5\"\n");
  EXPECT_FALSE(fs::exists(Recording()));
  // The advertised spelling of the option that lifts the restriction lifts it too.
  ProcessResult r = Run({"-orva-restrict-search", "-version:4.2.5", "-orva-no-restrict-search", "x"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(Executed("exe "), std::vector<std::string>{search + "/orva4.2.5/bin/java"});
  EXPECT_EQ(Executed("arg "), (std::vector<std::string>{"java", "x"}));
}

TEST_F(VersionSelection, DoneOnceTheHandOverVariableIsSet) {
  // With the variable already set, no selection takes place. Neither the unmeetable 9 nor the
  // missing JAR produces an error, and nothing is executed.
  ProcessResult r = Run({"-version:9", "-jar", "missing.jar"}, {"_JAVA_VERSION_SET=Main"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_FALSE(fs::exists(Recording()));
  EXPECT_EQ(rt.hand_over_seen_by_vm(), std::vector<std::string>{});
}

TEST_F(VersionSelection, MainClassLengthIsLimitedOnlyWhenHandedOver) {
  // A Main-Class of 4096 characters is handed over whole. One more character fails with status 1
  // before any execution. With 4.2.0*, which only this launcher's own release meets, the same long
  // name does not matter.
  std::string exactly = std::string(4096, 'M');
  Jar("Main-Class: " + exactly + "\nORVA-Version: 4.3*\n", "exact.jar");
  ProcessResult r = Run({"-jar", rt.root() + "/exact.jar"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(HandOver(), std::vector<std::string>{"_JAVA_VERSION_SET=" + exactly});

  Jar("Main-Class: " + exactly + "M\nORVA-Version: 4.3*\n", "long.jar");
  r = Run({"-jar", rt.root() + "/long.jar"});
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_EQ(r.err, "Error: main-class: attribute exceeds system limits\n\n");
  EXPECT_FALSE(fs::exists(Recording()));

  Jar("Main-Class: " + exactly + "M\nORVA-Version: 4.2.0*\n", "own.jar");
  r = Run({"-jar", rt.root() + "/own.jar"});
  EXPECT_EQ(r.status(), 0) << "without an installation to hand over to, the length plays no part\n" << r.describe();
}

TEST_F(VersionSelection, ErrorsEndTheRunWithTheirMessage) {
  // "../" from the home reaches the same file as `corrupt`, and the JarIsNoZip case relies on
  // that.
  std::string corrupt = rt.root() + "/corrupt.jar";
  rt.write("../corrupt.jar", "this is no zip archive at all, not even close to one");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"NoInstallationAndNotThisLauncher", {"-version:9.9"},
       "Unable to locate ORVA meeting specification \"9.9\"\n"},
      {"SyntaxError", {"-version:4..2"}, "Syntax error in version specification \"4..2\"\n"},
      {"EmptySpecification", {"-version:"}, "Syntax error in version specification \"\"\n"},
      {"JarCannotBeOpened", {"-jar", "missing.jar"}, "Unable to access jarfile missing.jar\n"},
      {"JarIsNoZip", {"-jar", corrupt}, "Invalid or corrupt jarfile " + corrupt + "\n"},
  };
  // Every case must end with status 1, print exactly its message on standard error, and execute no
  // other installation.
  for (const Case& c : cases) {
    ProcessResult r = Run(c.args);
    EXPECT_EQ(r.status(), 1) << c.name << r.describe();
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_FALSE(fs::exists(Recording())) << c.name;
  }
}

// An archive without a manifest, -jar without an operand and -cp without a value all leave no
// requirement. This launcher's own VM runs each time with status 0, and nothing is executed.
TEST_F(VersionSelection, JarWithoutManifestOrOperandIsNoRequirement) {
  strov_test::ZipWriter jar;
  jar.add("a.txt", "a");
  jar.finish();
  jar.write_to(rt.root() + "/plain.jar");
  EXPECT_EQ(Run({"-jar", rt.root() + "/plain.jar"}).status(), 0);
  EXPECT_EQ(Run({"-jar"}).status(), 0) << "no operand: no manifest is read";
  EXPECT_EQ(Run({"-cp"}).status(), 0) << "a class path option without its value is kept";
  EXPECT_FALSE(fs::exists(Recording()));
}

// The running launcher's own installation counts only as a whole directory.
class VersionSelectionFromSimilarName : public VersionSelection {
 protected:
  VersionSelectionFromSimilarName() : VersionSelection("orva4.2.1_07") {}
};

TEST_F(VersionSelectionFromSimilarName, InstallationWhoseNameOnlyBeginsTheSameIsStillExecuted) {
  // The launcher lives in <root>/orva4.2.1_07; the installation asked for is <root>/orva4.2.
  search = rt.root();
  AddInstallation("orva4.2");
  ProcessResult r = Run({"-version:4.2", "x"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(Executed("exe "), std::vector<std::string>{search + "/orva4.2/bin/java"});
}

class VersionSelectionInOwnInstallation : public VersionSelection {
 protected:
  VersionSelectionInOwnInstallation() : VersionSelection("orva4.4") {}
};

TEST_F(VersionSelectionInOwnInstallation, LauncherOfTheInstallationFoundCarriesOn) {
  search = rt.root();
  rt.link("bin/java", "launcher");
  // With the root as the search directory, 4.4 is met only by the home itself, so this launcher
  // carries on in its own VM with the command line unchanged.
  ProcessResult r = Run({"-version:4.4", "x"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_FALSE(fs::exists(Recording()));
  EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=--pack", "1]=-version:4.4", "2]=x"}));
  EXPECT_EQ(rt.hand_over_seen_by_vm(), std::vector<std::string>{});
}

TEST_F(VersionSelection, AnotherInstallationOfThisLauncherRunsTheApplication) {
  Installation other;
  // Appears in the search directory as orva4.5.0 through a symbolic link, and only it meets 4.5*.
  fs::create_symlink(other.home(), search + "/orva4.5.0");
  other.link("bin/java", "launcher");
  ProcessResult r = Run({"-version:4.5*", "x"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_FALSE(fs::exists(Recording()));
  // The other installation's launcher skipped the version pass, arranged its own search path and started its VM.
  EXPECT_EQ(rt.recorded("option -Dapplication.home="), std::vector<std::string>{other.home()});
  // The leading version option is gone from what the other launcher passed on, as at 255.
  EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=--pack", "1]=x"}));
  EXPECT_EQ(rt.hand_over_seen_by_vm(), std::vector<std::string>{});
}

}  // namespace
