// Class-path wildcards end to end: the exact class path the VM receives for each kind of wildcard entry, from
// each place a class path comes from, and a program split over the JARs of a directory on every real VM.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installation.h"
#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;
using test_support::CaseName;
using test_support::Installation;
using test_support::ProcessResult;
using test_support::ProcessSpec;

const std::string kMain =
    "FAKE_JVM_SCRIPT=class=app/Main:public;class=com/zarn/java/util/jar/pack/Driver:public;jar=app.Main";

// What lib/* of the fixture takes: its JAR files in byte order of their names (capitals first), the link to a
// JAR among them; neither the hidden JAR, nor the directories (one named like a JAR), nor the JAR inside a
// subdirectory, nor a link to nothing, nor names ending otherwise.
const std::string kLib = "%/lib/B.JAR:%/lib/a.jar:%/lib/link.jar:%/lib/z.jar";

// The 1,000 JARs of many/*.
std::string ManyJars() {
  std::string path;
  for (int i = 0; i < 1000; i++) {
    char name[32];
    snprintf(name, sizeof name, "%s%%/many/j%04d.jar", i == 0 ? "" : ":", i);
    path += name;
  }
  return path;
}

// An installation of the general launcher with directories of JARs and other files beside its own lib/amd64.
class Wildcards {
 public:
  explicit Wildcards(bool many) {
    rt.add_launcher("java", test_support::GeneralLauncher());
    rt.add_launcher("wildcard-tool", test_support::WildcardToolLauncher());
    for (const char* file : {"lib/a.jar", "lib/B.JAR", "lib/z.jar", "lib/c.Jar", "lib/.hidden.jar", "lib/notes.txt",
                             "lib/jar", "lib/dir.jar/x.class", "lib/sub/inner.jar", "other/real.jar",
                             "other/readme.txt", "none/readme.txt", "none/.x.jar", "colon/x:evil.jar", "colon/good.jar"})
      rt.write(file, "PK");
    rt.link("lib/link.jar", rt.path("other/real.jar"));
    rt.link("lib/dangling.jar", rt.path("lib/missing.jar"));
    rt.link("linked", rt.path("other"));
    fs::create_directories(rt.path("empty"));
    // A JAR named "*", for -jar, which takes its operand as written.
    rt.write("jars/*", strov_test::jar_with_manifest("Manifest-Version: 1.0\nMain-Class: app.Main\n\n"));
    if (many)
      for (int i = 0; i < 1000; i++) {
        char name[32];
        snprintf(name, sizeof name, "many/j%04d.jar", i);
        rt.write(name, "PK");
      }
  }
  std::string Expand(const std::string& text) const { return test_support::Substitute(text, '%', rt.home()); }
  // Runs bin/`launcher` in the directory `cwd` (relative to the home; the home when empty).
  ProcessResult Run(const std::string& launcher, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}, const std::string& cwd = "") const {
    ProcessSpec spec;
    spec.argv = {rt.path("bin/" + launcher)};
    for (const std::string& arg : args) spec.argv.push_back(Expand(arg));
    std::vector<std::string> expanded = {kMain};
    for (const std::string& entry : env) expanded.push_back(Expand(entry));
    spec.env = rt.environment(expanded);
    spec.cwd = cwd.empty() ? rt.home() : rt.path(cwd);
    return rt.run_spec(spec);
  }
  // The values of the VM's options that begin with `prefix`, in order.
  std::vector<std::string> Options(const std::string& prefix) const {
    std::vector<std::string> values;
    for (const std::string& option : rt.recorded("option "))
      if (option.rfind(prefix, 0) == 0) values.push_back(option.substr(prefix.size()));
    return values;
  }

  Installation rt;
};

struct EntryCase {
  const char* name;
  std::string path;      // the -cp value; "%" stands for the installation's home
  std::string cwd;       // relative to the home
  std::string expanded;  // the class path the VM receives
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class WildcardEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(WildcardEntry, ReachesTheVmExpanded) {
  const EntryCase& c = GetParam();
  Wildcards fixture(c.path.find("many") != std::string::npos);
  ProcessResult r = fixture.Run("java", {"-cp", c.path, "app.Main"}, {}, c.cwd);
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(fixture.Options("-Djava.class.path="), (std::vector<std::string>{".", fixture.Expand(c.expanded)}));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WildcardEntry,
    ::testing::Values(
        EntryCase{"JarFilesOfTheDirectoryInByteOrder", "%/lib/*", "", kLib},
        EntryCase{"LinkedDirectory", "%/linked/*", "", "%/linked/real.jar"},
        EntryCase{"CurrentDirectory", "*", "other", "real.jar"},
        EntryCase{"RelativeDirectory", "other/*", "", "other/real.jar"},
        EntryCase{"DotDirectory", "./*", "other", "./real.jar"},
        EntryCase{"EmptyDirectoryLeavesNoEmptyEntry", "/a:%/empty/*:/b", "", "/a:/b"},
        EntryCase{"DirectoryWithoutJars", "%/none/*:/b", "", "/b"},
        EntryCase{"MissingDirectory", "/a:%/missing/*", "", "/a"},
        EntryCase{"NothingLeft", "%/missing/*:%/empty/*", "", ""},
        EntryCase{"FileInsteadOfDirectory", "%/other/real.jar/*", "", ""},
        EntryCase{"OtherStarsStayAsWritten", "%/lib/*.jar:a*b:%/lib/x*:%/lib/**:*/lib", "",
                  "%/lib/*.jar:a*b:%/lib/x*:%/lib/**:*/lib"},
        EntryCase{"SeveralWildcards", "%/other/*:/plain:%/lib/*", "", "%/other/real.jar:/plain:" + kLib},
        EntryCase{"EmptyEntriesStay", "a::%/empty/*:", "", "a::"},
        EntryCase{"ThousandJars", "%/many/*:/after", "", ManyJars() + ":/after"},
        // The VM would read "x:evil.jar" as "x" and "evil.jar", the second in the current directory.
        EntryCase{"NameWithAColonIsLeftOut", "%/colon/*", "", "%/colon/good.jar"}),
    CaseName<EntryCase>);

struct SourceCase {
  const char* name;
  std::string launcher;
  std::vector<std::string> args;  // "%" stands for the installation's home
  std::vector<std::string> env;
  std::vector<std::string> classPaths;  // every class-path option the VM receives, in order
  std::vector<std::string> envClassPath = {};
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class WildcardSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(WildcardSource, ExpandsWhereTheLauncherBuildsAClassPath) {
  const SourceCase& c = GetParam();
  Wildcards fixture(false);
  fixture.rt.write("cp-file", fixture.Expand("-cp %/other/*"));
  ProcessResult r = fixture.Run(c.launcher, c.args, c.env);
  ASSERT_EQ(r.status(), 0) << r.describe();
  std::vector<std::string> expected;
  for (const std::string& path : c.classPaths) expected.push_back(fixture.Expand(path));
  EXPECT_EQ(fixture.Options("-Djava.class.path="), expected);
  std::vector<std::string> envExpected;
  for (const std::string& path : c.envClassPath) envExpected.push_back(fixture.Expand(path));
  EXPECT_EQ(fixture.Options("-Denv.class.path="), envExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, WildcardSource,
    ::testing::Values(
        SourceCase{"CpOption", "java", {"-cp", "%/lib/*", "app.Main"}, {}, {".", kLib}},
        SourceCase{"ClasspathOption", "java", {"-classpath", "%/other/*", "app.Main"}, {}, {".", "%/other/real.jar"}},
        // The variable's own value stays what it is in env.class.path.
        SourceCase{"ClassPathVariable", "java", {"app.Main"}, {"CLASSPATH=%/lib/*:%/other/*"},
                   {kLib + ":%/other/real.jar"}, {"%/lib/*:%/other/*"}},
        // Only the class path that is used is expanded: an overridden variable stays as it is.
        SourceCase{"ClassPathVariableOverridden", "java", {"-cp", "%/other/*", "app.Main"}, {"CLASSPATH=%/lib/*"},
                   {"%/lib/*", "%/other/real.jar"}, {"%/lib/*"}},
        SourceCase{"ClassPathVariableOverriddenByAJar", "java", {"-jar", "%/jars/*"}, {"CLASSPATH=%/lib/*"},
                   {"%/lib/*", "%/jars/*"}, {"%/lib/*"}},
        SourceCase{"ArgumentFile", "java", {"@%/cp-file", "app.Main"}, {}, {".", "%/other/real.jar"}},
        SourceCase{"CompiledInEntriesOfAToolLauncher", "wildcard-tool", {}, {}, {kLib + ":%/classes"}},
        SourceCase{"ToolWrapperOption", "launcher", {"-J-cp", "-J%/other/*"}, {},
                   {"%/lib/tools.jar:%/classes", "%/other/real.jar"}},
        // The JAR file of -jar is taken as named, even when that name is "*".
        SourceCase{"JarFileIsNoWildcard", "java", {"-jar", "%/jars/*"}, {}, {".", "%/jars/*"}},
        SourceCase{"NoWildcardNoChange", "java", {"-cp", "%/lib/a.jar:%/other", "app.Main"}, {},
                   {".", "%/lib/a.jar:%/other"}}),
    CaseName<SourceCase>);

TEST(WildcardTrace, SaysWhichNameWasLeftOut) {
  Wildcards fixture(false);
  ProcessResult r = fixture.Run("java", {"-cp", "%/colon/*", "app.Main"}, {"_JAVA_LAUNCHER_DEBUG=1"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_NE(r.out.find(fixture.Expand("Class-path wildcard: left out %/colon/x:evil.jar: a ':' in its name would "
                                      "split the class path\n")),
            std::string::npos)
      << r.describe();
}

TEST(JarFile, WithAColonInItsNameIsRefused) {
  Wildcards fixture(false);
  fixture.rt.write("jars/app:v2.jar", strov_test::jar_with_manifest("Manifest-Version: 1.0\nMain-Class: app.Main\n\n"));
  ProcessResult r = fixture.Run("java", {"-jar", "%/jars/app:v2.jar"});
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_EQ(r.err, fixture.Expand("Error: the JAR file %/jars/app:v2.jar cannot be the class path: the ':' in its "
                                  "name separates class-path entries\n"));
  EXPECT_TRUE(fixture.rt.record().empty()) << "no VM is created";
}

}  // namespace
