// The files that add options or define a tool are read only when nobody but root, the user or the owner of the
// installation may write them or a directory on their way: a tool's definition lib/<tool>.tool, its options file
// lib/<tool>.options and the general launcher's lib/java.options, each under the same rule and in messages of
// one form.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "installation.h"

namespace {

namespace fs = std::filesystem;
using test_support::Installation;
using test_support::ProcessResult;

// Users that exist nowhere on the machine: what another user's file looks like.
constexpr uid_t kServiceAccount = 64000;
constexpr uid_t kThirdUser = 64001;

// The file under test and the launcher that reads it.
struct Kind {
  const char* name;
  std::string launcher;  // bin/<launcher> runs
  std::string file;      // below the home
  std::string what;      // the kind of file in the message
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

const Kind kKinds[] = {
    {"ToolDefinition", "mvn", "lib/mvn.tool", "a tool's definition"},
    {"ToolOptions", "mvn", "lib/mvn.options", "an options file"},
    {"GeneralOptions", "java", "lib/java.options", "an options file"},
};

// What is done to the fixture before the run. In paths, '@' stands for the home and '#' for the temporary tree
// above it.
struct Change {
  enum Op { kMode, kOwner, kOwnerOfAll, kLinkTo, kLinkOwner } op;
  std::string path;
  unsigned value = 0;      // the mode, or the owner
  std::string target = "";  // of a link: the file is moved there and linked
};

struct TrustCase {
  const char* name;
  std::vector<Change> changes;  // 'F' in a path stands for the file under test
  std::string err;              // empty: the file is read; else '%' stands for the file and '?' for the kind
  // The fault lies on the way to the tool's definition too, which the tool-launcher reads first.
  bool definitionFirst = false;
};

std::string Expand(std::string text, const Installation& rt, const Kind& kind) {
  text = test_support::Substitute(text, 'F', rt.path(kind.file));
  text = test_support::Substitute(text, '@', rt.home());
  return test_support::Substitute(text, '#', rt.root());
}

bool NeedsRoot(const TrustCase& c) {
  return std::any_of(c.changes.begin(), c.changes.end(), [](const Change& change) {
    return change.op == Change::kOwner || change.op == Change::kOwnerOfAll || change.op == Change::kLinkOwner;
  });
}

void Apply(const Change& change, const Installation& rt, const Kind& kind) {
  const std::string path = Expand(change.path, rt, kind);
  switch (change.op) {
    case Change::kMode:
      ASSERT_EQ(chmod(path.c_str(), change.value), 0) << path;
      return;
    case Change::kOwner:
    case Change::kLinkOwner:
      ASSERT_EQ(lchown(path.c_str(), change.value, change.value), 0) << path;
      return;
    case Change::kOwnerOfAll:
      for (const auto& entry : fs::recursive_directory_iterator(path))
        ASSERT_EQ(lchown(entry.path().c_str(), change.value, change.value), 0) << entry.path();
      ASSERT_EQ(lchown(path.c_str(), change.value, change.value), 0) << path;
      return;
    case Change::kLinkTo: {
      const std::string target = Expand(change.target, rt, kind);
      fs::create_directories(fs::path(target).parent_path());
      fs::rename(path, target);
      fs::create_symlink(target, path);
      return;
    }
  }
}

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class TrustedFiles : public ::testing::TestWithParam<std::tuple<Kind, TrustCase>> {};

TEST_P(TrustedFiles, AreReadOnlyWhenNobodyElseMayWriteThem) {
  const auto& [kind, c] = GetParam();
  if (NeedsRoot(c) && geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  Installation rt;
  rt.add_launcher("mvn", test_support::ToolLauncher());
  rt.add_launcher("java", test_support::GeneralLauncher());
  rt.write("lib/mvn.tool", "JAVA_ARGS app.Main\nCLASSPATH /lib/app.jar\n");
  if (kind.file != "lib/mvn.tool") rt.write(kind.file, "-Dsite=1\n");
  for (const Change& change : c.changes) {
    ASSERT_NO_FATAL_FAILURE(Apply(change, rt, kind));
  }
  ProcessResult r = rt.run_as(kind.launcher, {"app.Main"}, {"FAKE_JVM_SCRIPT=class=app/Main:public"});
  // The temporary tree goes whatever the test left in it.
  chmod(rt.root().c_str(), 0700);
  if (c.err.empty()) {
    EXPECT_TRUE(test_support::ExitedWith(r, 0));
    std::vector<std::string> options = rt.recorded("option ");
    if (kind.file != "lib/mvn.tool") {
      EXPECT_NE(std::find(options.begin(), options.end(), "-Dsite=1"), options.end()) << r.describe();
    }
    return;
  }
  EXPECT_TRUE(test_support::ExitedWith(r, 1));
  const std::string named = c.definitionFirst && kind.launcher == "mvn" ? "lib/mvn.tool" : kind.file;
  std::string expected = test_support::Substitute(Expand(c.err, rt, kind), '%', rt.path(named));
  EXPECT_EQ(r.err, test_support::Substitute(expected, '?', kind.what) + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(rt.record().empty()) << "no VM is created";
}

const std::string kFileMessage =
    "Error: % may be written by another user: ? belongs to root or to the user who runs it, and only its owner may "
    "write it";
std::string DirectoryMessage(const std::string& directory) {
  return "Error: % may be written by another user: its directory " + directory +
         " may be written by others than root or the user who runs it";
}
std::string OnItsPathMessage(const std::string& directory) {
  return "Error: % may be written by another user: the directory " + directory +
         " on its path may be written by others than root or the user who runs it";
}

const TrustCase kCases[] = {
    {"OnlyTheOwnerWrites", {}, ""},
    {"GroupMayWrite", {{Change::kMode, "F", 0664}}, kFileMessage},
    {"OthersMayWrite", {{Change::kMode, "F", 0646}}, kFileMessage},
    {"DirectoryOthersMayWrite", {{Change::kMode, "@/lib", 0777}}, DirectoryMessage("@/lib"), true},
    {"DirectoryTheGroupMayWrite", {{Change::kMode, "@/lib", 0775}}, DirectoryMessage("@/lib"), true},
    {"AncestorOthersMayWrite", {{Change::kMode, "#", 0777}}, OnItsPathMessage("#"), true},
    {"FileOfAnotherUser", {{Change::kOwner, "F", kThirdUser}}, kFileMessage},
    {"DirectoryOfAnotherUser", {{Change::kOwner, "@/lib", kThirdUser}}, DirectoryMessage("@/lib"), true},
    // The package's way: lib/<name>.options links to a file elsewhere, which is then the file checked.
    {"LinkToATrustedFile", {{Change::kLinkTo, "F", 0, "#/etc/site"}}, ""},
    {"LinkToAFileOthersMayWrite", {{Change::kLinkTo, "F", 0, "#/etc/site"}, {Change::kMode, "#/etc/site", 0666}},
     kFileMessage},
    {"LinkIntoADirectoryOthersMayWrite", {{Change::kLinkTo, "F", 0, "#/etc/site"}, {Change::kMode, "#/etc", 0777}},
     OnItsPathMessage("#/etc")},
    {"LinkOfAnotherUser", {{Change::kLinkTo, "F", 0, "#/etc/site"}, {Change::kLinkOwner, "F", kThirdUser}},
     "Error: % may be written by another user: the link F on its path belongs to another user than root or the "
     "user who runs it"},
    // An installation that a service account owns, file by file and directory by directory: the account may write
    // what is its own, and nobody else.
    {"InstallationOfAServiceAccount", {{Change::kOwnerOfAll, "@", kServiceAccount}}, ""},
    {"ServiceAccountsFileOfAThirdUser",
     {{Change::kOwnerOfAll, "@", kServiceAccount}, {Change::kOwner, "F", kThirdUser}},
     kFileMessage},
    {"ServiceAccountsFileTheGroupMayWrite",
     {{Change::kOwnerOfAll, "@", kServiceAccount}, {Change::kMode, "F", 0664}},
     kFileMessage},
};

INSTANTIATE_TEST_SUITE_P(Table, TrustedFiles,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, TrustCase>>& param) {
                           return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

}  // namespace
