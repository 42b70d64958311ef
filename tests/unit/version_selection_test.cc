/*
 * These tests cover the launcher's environment editing and its search for a runtime installation.
 * UnsetEnv is driven over a replaced process environment, and what it leaves is read back in
 * order. BelongsToInstallation is checked for whole-directory containment. A fixture builds
 * installation trees under a temporary directory and points JAVA_VERSION_PATH or HOME at them.
 * LocateORVA is then asked for a version requirement, and CheckSanity is checked against a
 * launcher path longer than the limit.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runtime_search.h"
#include "strov.h"
#include "version_selection.h"

// POSIX defines this variable but no included header is required to declare it.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Runs `body` with the process environment replaced by `entries`, and gives back what is left of them.
std::vector<std::string> WithEnvironment(std::vector<std::string> entries, int (*body)(const char*),
                                         const char* name, int* result) {
  std::vector<char*> array;
  // The pointers refer into `entries`, which this function owns by value, so they stay valid while
  // `body` runs.
  for (std::string& entry : entries) array.push_back(entry.data());
  array.push_back(nullptr);
  char** saved = environ;
  environ = array.data();
  *result = body(name);
  // Restored before reading back, so the real environment is in place again even though `array` is
  // what gets inspected.
  environ = saved;
  std::vector<std::string> left;
  // Reads up to the null terminator, so entries that UnsetEnv removed by closing the gap are no
  // longer seen.
  for (char** entry = array.data(); *entry != nullptr; entry++) left.push_back(*entry);
  return left;
}

TEST(UnsetEnv, RemovesEveryEntryOfTheNameAndKeepsTheOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    int result;
    std::vector<std::string> after;
  };
  // A name matches only when '=' follows it directly. So "XY=1", "X" with no '=' and "x=1" survive
  // removing X. A name that is empty or holds '=' gives -1 and leaves every entry as it was.
  const Case cases[] = {
      {"X", {"XY=1", "X=2", "Z=3"}, 0, {"XY=1", "Z=3"}},
      {"X", {"X=1", "X=2"}, 0, {}},                      // a name given twice goes at once
      {"X", {"X=1", "A=1", "X=2", "B=2", "X=3"}, 0, {"A=1", "B=2"}},
      {"X", {"A=1", "X=", "B=2"}, 0, {"A=1", "B=2"}},    // an empty value is an entry too
      {"X", {"X", "XX=1", "x=1"}, 0, {"X", "XX=1", "x=1"}},  // no '=' never matches; names have case
      {"ABSENT", {"A=1"}, 0, {"A=1"}},
      {"A=B", {"A=B=1"}, -1, {"A=B=1"}},
      {"", {"=1"}, -1, {"=1"}},
  };
  for (const Case& c : cases) {
    // Starting at 99 proves UnsetEnv set the result, since no case expects 99.
    int result = 99;
    EXPECT_EQ(WithEnvironment(c.before, UnsetEnv, c.name, &result), c.after) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
  EXPECT_EQ(UnsetEnv(nullptr), -1);
}

TEST(BelongsToInstallation, NeedsTheInstallationAsAWholeDirectory) {
  EXPECT_TRUE(BelongsToInstallation("/opt/rt/bin/java", "/opt/rt"));
  EXPECT_TRUE(BelongsToInstallation("/opt/rt", "/opt/rt"));
  // The installation "/usr/java/orva4.2" ends in the middle of the path's component
  // "orva4.2.1_07", so the path is not inside it.
  EXPECT_FALSE(BelongsToInstallation("/usr/java/orva4.2.1_07/bin/java", "/usr/java/orva4.2"));
  EXPECT_FALSE(BelongsToInstallation("/opt/r/bin/java", "/opt/rt"));
}

// Directories of installations, named with their kind and release, and the search path set for one test.
class RuntimeSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/rtsearch-XXXXXX";
    // Resolved with canonical, so a symbolic link in the temporary path cannot make found paths
    // differ from the expected ones.
    root = fs::canonical(mkdtemp(pattern)).string();
    for (const char* name : {"JAVA_VERSION_PATH", "HOME"}) {
      const char* value = getenv(name);
      // Records whether each variable was unset as well as its value, because the tests set and
      // unset both.
      saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        // A variable that was absent before the test is removed rather than set to an empty value.
        unsetenv(name.c_str());
      }
    }
    fs::remove_all(root);
  }
  // dir/name/bin/java with the given mode.
  void Installation(const std::string& dir, const std::string& name, unsigned mode = 0755) {
    fs::create_directories(root + "/" + dir + "/" + name + "/bin");
    std::string java = root + "/" + dir + "/" + name + "/bin/java";
    std::ofstream(java) << "";
    // The mode decides whether the launcher counts as executable; the default 0755 makes it a
    // candidate.
    chmod(java.c_str(), mode);
  }
  std::string Locate(const char* spec, bool restrict = false) {
    ManifestSummary manifest = {};
    // The field is a non-const char*, hence the cast of the test's literal.
    manifest.orvaVersion = const_cast<char*>(spec);
    manifest.orvaRestrictSearch = restrict ? 1 : 0;
    char* found = LocateORVA(&manifest, "java");
    std::string result = found != nullptr ? found : "(null)";
    STROV_MemFree(found);
    return result;
  }
  std::string root;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Only candidates with a known prefix, a version text the requirement accepts and an executable
// regular bin/java qualify. Among those, the highest version wins, so "4*" picks krad4.2.0 over
// orva4.1.0. quisk4.9, orva4.9 and vemra4.8 are passed over despite their higher numbers.
TEST_F(RuntimeSearchTest, ChoosesTheLatestSaneCandidateOfADirectory) {
  Installation("d", "orva4.1.0");
  Installation("d", "krad4.2.0");
  Installation("d", "quisk4.9", 0644);       // its launcher may not be executed
  fs::create_directories(root + "/d/orva4.9/bin/java");  // its launcher is a directory
  fs::create_directories(root + "/d");
  std::ofstream(root + "/d/vemra4.8") << "";  // a plain file holds no launcher
  Installation("d", "orvaX");                 // a version text the requirement rejects
  Installation("d", "orva");                  // no version text at all
  Installation("d", "other4.9");              // no known prefix
  setenv("JAVA_VERSION_PATH", (root + "/d").c_str(), 1);
  EXPECT_EQ(Locate("4*"), root + "/d/krad4.2.0");
  EXPECT_EQ(Locate("4.1*"), root + "/d/orva4.1.0");
  EXPECT_EQ(Locate("5*"), "(null)");
}

TEST_F(RuntimeSearchTest, FirstDirectoryWithAnyCandidateWins) {
  Installation("a", "orva4.0");
  Installation("b", "orva4.9");
  setenv("JAVA_VERSION_PATH", (root + "/a:" + root + "/b").c_str(), 1);
  // A candidate in the first directory wins even though the second holds a later release.
  EXPECT_EQ(Locate("4+"), root + "/a/orva4.0");
  setenv("JAVA_VERSION_PATH", (root + "/none::" + root + "/b").c_str(), 1);
  EXPECT_EQ(Locate("4+"), root + "/b/orva4.9") << "a missing and an empty entry find nothing";
}

TEST_F(RuntimeSearchTest, SearchPathComesFromTheEnvironmentOrTheHomeDirectory) {
  Installation("home/java", "orva4.5");
  Installation("listed", "orva4.6");
  setenv("HOME", (root + "/home").c_str(), 1);
  unsetenv("JAVA_VERSION_PATH");
  EXPECT_EQ(Locate("4+"), root + "/home/java/orva4.5");
  setenv("JAVA_VERSION_PATH", "", 1);
  // A set but empty JAVA_VERSION_PATH does not fall back to HOME/java.
  EXPECT_EQ(Locate("4+"), "(null)") << "an empty search path is still the search path";
  setenv("JAVA_VERSION_PATH", (root + "/listed").c_str(), 1);
  EXPECT_EQ(Locate("4+"), root + "/listed/orva4.6");
  // Checked only without a system-wide directory, so the expected "(null)" does not depend on the
  // machine.
  if (!fs::exists("/usr/java")) {
    EXPECT_EQ(Locate("4+", true), "(null)") << "restricted: only the system-wide directory";
  }
}

TEST_F(RuntimeSearchTest, CandidateWhoseLauncherPathIsTooLongIsPassedOver) {
  // The directory, '/', "orva4.0", "/bin/java" and the terminating NUL make 4097 bytes.
  std::string dir = "/" + std::string(4096 - 11 - 7, 'd');
  EXPECT_EQ(CheckSanity(dir.c_str(), "orva4.0", "java"), 0);
  Installation("d", "orva4.0");
  EXPECT_EQ(CheckSanity((root + "/d").c_str(), "orva4.0", "java"), 1);
}

}  // namespace
