// The tool-launcher on the fake VM: started as a tool through a copy or a link, it reads lib/<name>.tool and
// gives the VM what the compiled launcher of the same definition gives; the faults of a definition name the file
// and the line; under its own name it explains itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "installation.h"

namespace {

namespace fs = std::filesystem;
using test_support::Installation;
using test_support::ProcessResult;
using test_support::ProcessSpec;

const std::string kMavenTool = "FAKE_JVM_SCRIPT=class=org/codehaus/plexus/classworlds/launcher/Launcher:public";

// What a run did: how it ended, what it wrote and the options its VM got, the process id left out.
struct Outcome {
  int status;
  std::string out;
  std::string err;
  std::vector<std::string> options;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "status " << o.status << "\nout: " << o.out << "\nerr: " << o.err << "options:\n";
  for (const std::string& option : o.options) os << "  " << option << "\n";
  return os;
}

Outcome OutcomeOf(const Installation& rt, const ProcessResult& r) {
  Outcome outcome{r.status(), r.out, r.err, {}};
  for (const std::string& option : rt.recorded("option "))
    if (option.rfind("-Dzarn.java.launcher.pid=", 0) != 0) outcome.options.push_back(option);
  return outcome;
}

// How the tool-launcher is put in place of the compiled bin/<name>.
enum class Placed { kCopy, kLinkInBin, kLinkElsewhere };

struct SameCase {
  const char* name;
  const char* tool;  // "mvn", or "mvn-cds" with the class-data archive
  std::vector<std::string> args;
  std::string optionsFile = "";  // lib/<tool>.options when not empty
  Placed placed = Placed::kCopy;
};

class SameAsCompiled : public ::testing::TestWithParam<SameCase> {};

// Runs the compiled launcher, then the tool-launcher started as the same tool in the same installation, and
// compares everything.
TEST_P(SameAsCompiled, GivesTheVmTheSameOptions) {
  const SameCase& c = GetParam();
  Installation rt;
  rt.use_fake_vm_release("JAVA_VERSION=\"25.0.3\"\n");
  std::string tool = c.tool;
  // The version search looks in a directory without installations, whatever the machine holds.
  std::vector<std::string> env = {kMavenTool, "XDG_CACHE_HOME=" + rt.root() + "/cache",
                                  "JAVA_VERSION_PATH=" + rt.root() + "/installs"};
  if (!c.optionsFile.empty()) rt.write("lib/" + tool + ".options", c.optionsFile);
  rt.add_launcher(tool, tool == "mvn" ? test_support::MavenLauncher() : test_support::MavenLauncherWithArchive());
  Outcome compiled = OutcomeOf(rt, rt.run_as(tool, c.args, env));

  rt.remove("bin/" + tool);
  rt.add_launcher("tool-launcher", test_support::ToolLauncher());
  rt.write("lib/" + tool + ".tool", test_support::MavenToolFile(tool));
  ProcessSpec spec;
  spec.argv = {rt.path("bin/" + tool)};
  if (c.placed == Placed::kCopy) rt.add_launcher(tool, test_support::ToolLauncher());
  if (c.placed == Placed::kLinkInBin) rt.link("bin/" + tool, "tool-launcher");
  if (c.placed == Placed::kLinkElsewhere) {
    fs::create_directories(rt.root() + "/usr/bin");
    fs::create_symlink(rt.path("bin/tool-launcher"), rt.root() + "/usr/bin/" + tool);
    spec.argv = {tool};
    spec.program = rt.root() + "/usr/bin/" + tool;
  }
  spec.argv.insert(spec.argv.end(), c.args.begin(), c.args.end());
  spec.env = rt.environment(env);
  Outcome fromFile = OutcomeOf(rt, rt.run_spec(spec));
  EXPECT_EQ(fromFile, compiled);
  EXPECT_TRUE(!compiled.options.empty() || !compiled.err.empty()) << "the compiled run did something";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SameAsCompiled,
    ::testing::Values(
        SameCase{"Copy", "mvn", {"-o", "-B", "validate"}},
        SameCase{"LinkInBin", "mvn", {"validate"}, "", Placed::kLinkInBin},
        SameCase{"LinkFromAnotherDirectory", "mvn", {"validate"}, "", Placed::kLinkElsewhere},
        SameCase{"LauncherWords", "mvn", {"-J-Xmx1g", "-o", "-J-Dsite=a b", "-J-verbosegc", "validate"}},
        SameCase{"OptionsFile", "mvn", {"-J-Xss2m", "validate"}, "-Xmx512m\n# site\n-Dsite.name=build farm\n"},
        SameCase{"Version", "mvn", {"-J-version"}},
        SameCase{"FullVersion", "mvn", {"-J-fullversion"}},
        // A tool wrapper's version selection reads the words as typed, before the -J translation.
        SameCase{"VersionSelectionMet", "mvn", {"-version:4.2+", "validate"}},
        SameCase{"VersionSelectionUnmet", "mvn", {"-version:99", "validate"}},
        SameCase{"ArchiveOfTheDefinition", "mvn-cds", {"validate"}},
        SameCase{"ArchiveSwitchedOff", "mvn-cds", {"-J-XXnoClassDataArchive", "validate"}, "",
                 Placed::kLinkElsewhere},
        SameCase{"ArchiveSwitchedOn", "mvn", {"-J-XXclassDataArchive", "validate"}}),
    test_support::CaseName<SameCase>);

struct FaultCase {
  const char* name;
  std::string definition;  // lib/mvn.tool
  unsigned mode;
  std::string err;  // "@" stands for the file's path
};

class DefinitionFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DefinitionFaults, EndTheRunNamingTheFileAndLine) {
  const FaultCase& c = GetParam();
  Installation rt;
  rt.add_launcher("mvn", test_support::ToolLauncher());
  if (!c.definition.empty()) rt.write("lib/mvn.tool", c.definition, c.mode);
  ProcessResult r = rt.run_as("mvn", {"validate"}, {kMavenTool});
  EXPECT_TRUE(test_support::ExitedWith(r, 1));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, test_support::Substitute(c.err, '@', rt.path("lib/mvn.tool")));
  EXPECT_TRUE(rt.record().empty()) << "no VM is created";
}

const std::string kGood = "JAVA_ARGS app.Main\nCLASSPATH /lib/app.jar\n";

INSTANTIATE_TEST_SUITE_P(
    Table, DefinitionFaults,
    ::testing::Values(
        FaultCase{"UnknownKey", "JAVA_ARGS app.Main\n\nCLASS_PATH /a.jar\n", 0644,
                  "Error: @, line 3: unknown key \"CLASS_PATH\": a line begins with JAVA_ARGS, CLASSPATH, RELEASE, "
                  "CLASS_DATA_ARCHIVE, CLASS_DATA_ARCHIVES or LINKS\n"},
        FaultCase{"NoToolClass", "# mvn\nJAVA_ARGS -J-Xmx1g\nCLASSPATH /a.jar\n", 0644,
                  "Error: @, line 2: no tool class: JAVA_ARGS needs a word that does not begin with -J, the class "
                  "whose main method runs\n"},
        FaultCase{"EntryLeavesTheInstallation", "JAVA_ARGS app.Main\nCLASSPATH /../x.jar\n", 0644,
                  "Error: @, line 2: class-path entry \"/../x.jar\" leaves the installation: an entry begins with "
                  "'/', is appended to the installation directory and holds no '..'\n"},
        FaultCase{"GroupMayWrite", kGood, 0664,
                  "Error: @ may be written by another user: a tool's definition belongs to root or to the user who "
                  "runs it, and only its owner may write it\n"},
        FaultCase{"OthersMayWrite", kGood, 0606,
                  "Error: @ may be written by another user: a tool's definition belongs to root or to the user who "
                  "runs it, and only its owner may write it\n"},
        FaultCase{"NoDefinition", "", 0, "Error: could not read @: No such file or directory\n"}),
    test_support::CaseName<FaultCase>);

TEST(ToolLauncher, DirectoryOthersMayWriteIsRefused) {
  Installation rt;
  rt.add_launcher("mvn", test_support::ToolLauncher());
  rt.write("lib/mvn.tool", kGood);
  chmod(rt.path("lib").c_str(), 0777);
  ProcessResult r = rt.run_as("mvn", {}, {kMavenTool});
  chmod(rt.path("lib").c_str(), 0755);
  EXPECT_TRUE(test_support::ExitedWith(r, 1));
  EXPECT_EQ(r.err, "Error: " + rt.path("lib/mvn.tool") + " may be written by another user: its directory " +
                       rt.path("lib") + " may be written by others than root or the user who runs it\n");
}

TEST(ToolLauncher, UnderItsOwnNameExplainsItself) {
  Installation rt;
  rt.add_launcher("tool-launcher", test_support::ToolLauncher());
  rt.write("lib/tool-launcher.tool", kGood);
  ProcessResult r = rt.run_as("tool-launcher", {"validate"}, {kMavenTool});
  EXPECT_TRUE(test_support::ExitedWith(r, 1));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("tool-launcher starts a Java tool that a file defines.", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("lib/<name>.tool"), std::string::npos) << r.err;
  EXPECT_TRUE(rt.record().empty());
}

// A requirement that no installation meets is checked against the release of the tool's definition, not that of
// the prebuilt tool-launcher.
TEST(ToolLauncher, VersionSelectionTakesTheDefinitionsRelease) {
  Installation rt;
  rt.add_launcher("mvn", test_support::ToolLauncher());
  rt.write("lib/mvn.tool", test_support::MavenToolFile("mvn") + "RELEASE 9.1.0_01-b02\n");
  const struct {
    const char* spec;
    int status;
    std::string err;
  } cases[] = {
      {"-version:9.1+", 0, ""},
      {"-version:4.2*", 1, "Unable to locate ORVA meeting specification \"4.2*\"\n"},
  };
  for (const auto& c : cases) {
    ProcessResult r = rt.run_as("mvn", {c.spec, "validate"}, {kMavenTool, "JAVA_VERSION_PATH=" + rt.root() + "/none"});
    EXPECT_TRUE(test_support::ExitedWith(r, c.status)) << c.spec;
    EXPECT_EQ(r.err, c.err) << c.spec;
    EXPECT_EQ(rt.record().empty(), c.status != 0) << c.spec << ": the VM is created when the release meets it";
  }
}

// An installation that meets the requirement runs the same tool: its bin/<tool>, started under the tool's name, so
// that a tool-launcher there reads the same definition; an installation without that tool is passed over.
TEST(ToolLauncher, AnotherInstallationRunsTheToolOfTheSameName) {
  Installation rt;
  rt.add_launcher("mvn", test_support::ToolLauncher());
  rt.write("lib/mvn.tool", test_support::MavenToolFile("mvn"));
  const std::string search = rt.root() + "/installs";
  for (const char* program : {"orva9.2.0/bin/mvn", "orva9.2.0/bin/java", "orva9.3.0/bin/java"}) {
    fs::create_directories(fs::path(search + "/" + program).parent_path());
    fs::copy_file(test_support::RecordingLauncher(), search + "/" + program);
  }
  const std::string recording = rt.root() + "/exec.record";
  ProcessResult r = rt.run_as("mvn", {"-version:9+", "-o", "validate"},
                              {kMavenTool, "JAVA_VERSION_PATH=" + search, "RECORDING_LAUNCHER_FILE=" + recording});
  ASSERT_TRUE(test_support::ExitedWith(r, 0));
  std::string executed;
  std::istringstream lines(test_support::ReadFile(recording));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("exe ", 0) == 0 || line.rfind("arg ", 0) == 0) executed += line + "\n";
  EXPECT_EQ(executed, "exe " + search + "/orva9.2.0/bin/mvn\narg mvn\narg -o\narg validate\n");
  EXPECT_TRUE(rt.record().empty()) << "this installation's VM never started";
}

// The definition is read by the image that starts the VM: the trace shows one reading after the re-execution.
TEST(ToolLauncher, ReadsTheDefinitionOnceAfterTheReexecution) {
  Installation rt;
  rt.add_launcher("mvn", test_support::ToolLauncher());
  rt.write("lib/mvn.tool", test_support::MavenToolFile("mvn"));
  ProcessResult r = rt.run_as("mvn", {"validate"}, {kMavenTool, "_JAVA_LAUNCHER_DEBUG=1"});
  ASSERT_TRUE(test_support::ExitedWith(r, 0));
  std::string line = "Tool definition " + rt.path("lib/mvn.tool") + ": 4 arguments, 1 class-path entries\n";
  size_t at = r.out.find(line);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(line, at + 1), std::string::npos) << "read once";
  const std::string header = "----_JAVA_LAUNCHER_DEBUG----\n";
  size_t second = r.out.find(header, r.out.find(header) + 1);
  EXPECT_LT(second, at) << "the second image reads it: " << r.out;
}

}  // namespace
