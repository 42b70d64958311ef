#include "executable_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "file_read.h"
#include "strov.h"

namespace fs = std::filesystem;

namespace {

TEST(ApplicationHome, IsTheDirectoryAboveBin) {
  struct Case {
    const char* executable;
    bool found;
    const char* home;
  };
  const Case cases[] = {
      {"/opt/rt/bin/java", true, "/opt/rt"},
      {"/opt/rt/bin/amd64/java", true, "/opt/rt"},
      {"/opt/rt/orva/bin/java", true, "/opt/rt/orva"},
      {"/bin/java", true, ""},
      {"/opt/rt/java", false, ""},
      {"/opt/rt/lib/java", false, ""},
      {"/opt/rt/bin/a/b/java", false, ""},
      {"/opt/rt/Bin/java", false, ""},
      {"/opt/rt/xbin/java", false, ""},
      {"/java", false, ""},
      {"/ab/java", false, ""},
      {"/a/bin/java", true, "/a"},
  };
  for (const Case& c : cases) {
    char buffer[kPathSize] = "untouched";
    EXPECT_EQ(ApplicationHomeOf(c.executable, buffer, sizeof buffer), c.found) << c.executable;
    EXPECT_STREQ(buffer, c.home) << c.executable;
  }
}

TEST(ApplicationHome, PathThatDoesNotFitIsNotCutIntoAnotherHome) {
  std::string executable = "/opt/" + std::string(kPathSize, 'x') + "/bin/java";
  char buffer[kPathSize];
  EXPECT_FALSE(ApplicationHomeOf(executable.c_str(), buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  std::string fits = "/" + std::string(kPathSize - 11, 'y') + "/bin/java";
  ASSERT_EQ(fits.size(), static_cast<size_t>(kPathSize - 1));
  EXPECT_TRUE(ApplicationHomeOf(fits.c_str(), buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), "/" + std::string(kPathSize - 11, 'y'));
}

// A directory tree of programs, and the current directory and PATH set for one test.
class ExecSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/execsearch-XXXXXX";
    root = fs::canonical(mkdtemp(pattern));
    saved_cwd = fs::current_path();
    fs::current_path(root);
    const char* path = getenv("PATH");
    saved_path = path != nullptr ? path : "";
  }
  void TearDown() override {
    fs::current_path(saved_cwd);
    setenv("PATH", saved_path.c_str(), 1);
    fs::remove_all(root);
  }
  void Program(const std::string& relative, unsigned mode = 0755) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << "#!/bin/sh\n";
    chmod((root / relative).c_str(), mode);
  }
  std::string Found(const char* name) {
    char* found = FindExecName(name);
    std::string result = found != nullptr ? found : "(null)";
    STROV_MemFree(found);
    return result;
  }
  fs::path root, saved_cwd;
  std::string saved_path;
};

TEST_F(ExecSearchTest, ProgramExistsByTheOwnerExecuteBitAlone) {
  Program("owner", 0700);
  Program("others", 0655);
  Program("none", 0644);
  fs::create_directories(root / "dir");
  EXPECT_EQ(ProgramExists((root / "owner").c_str()), 1);
  EXPECT_EQ(ProgramExists((root / "others").c_str()), 0);
  EXPECT_EQ(ProgramExists((root / "none").c_str()), 0);
  EXPECT_EQ(ProgramExists((root / "dir").c_str()), 0);
  EXPECT_EQ(ProgramExists((root / "missing").c_str()), 0);
  EXPECT_EQ(ProgramExists("/dev/null"), 0) << "not executable";
}

TEST_F(ExecSearchTest, NamesAreFoundAsAbsoluteRelativeOrThroughThePath) {
  Program("a/java", 0644);          // not executable: passed over
  Program("b/java");
  Program("c/java");
  fs::create_directories(root / "d/java");  // a directory: passed over
  Program("bin/tool");
  Program("here");
  fs::create_symlink(root / "c/java", root / "e-link");
  const std::string r = root.string();
  struct Case {
    const char* name;
    std::string path;
    std::string found;
  };
  const Case cases[] = {
      {"java", r + "/a:" + r + "/d:" + r + "/b", r + "/b/java"},
      {"java", r + "/d:" + r + "/c:" + r + "/b", r + "/c/java"},
      {"java", "a:b", r + "/b/java"},                    // relative entries are taken from the current directory
      {"here", ":/nonexistent", r + "/here"},            // a leading empty entry is the current directory
      {"here", "/nonexistent::/x", r + "/here"},         // so is an inner one
      {"here", "/nonexistent:", "(null)"},               // but not one after a final ':'
      {"here", "", r + "/here"},                         // an empty PATH searches the current directory
      {"java", "/nonexistent", "(null)"},
      {"bin/tool", "/nonexistent", r + "/bin/tool"},     // with a '/', relative to the current directory
      {"./bin/../bin/tool", "", r + "/bin/tool"},        // in canonical form
      {"e-link", ".", r + "/c/java"},                    // a link yields its target
  };
  for (const Case& c : cases) {
    setenv("PATH", c.path.c_str(), 1);
    EXPECT_EQ(Found(c.name), c.found) << c.name << " with PATH=" << c.path;
  }
  unsetenv("PATH");
  EXPECT_EQ(Found("here"), r + "/here") << "an unset PATH searches the current directory";
  EXPECT_EQ(Found((r + "/b/java").c_str()), r + "/b/java");
  EXPECT_EQ(Found((r + "/a/java").c_str()), "(null)");
}

TEST_F(ExecSearchTest, JoinedPathsBeyondTheLimitAreNotFound) {
  std::string dir = "/" + std::string(kPathSize - 6, 'd');  // dir + '/' + "java" is 4096 + 1 characters
  char* found = Resolve(dir.c_str(), "java");
  EXPECT_EQ(found, nullptr);
  Program("java");
  // The longest path the system can look up has one character less than the limit.
  const size_t target = kPathSize - 6;
  std::string padded = root.string();
  if ((target - padded.size()) % 2 == 1) padded += "/";
  while (padded.size() < target) padded += "/.";
  ASSERT_EQ(padded.size(), target);
  found = Resolve(padded.c_str(), "java");
  EXPECT_NE(found, nullptr) ;
  if (found != nullptr) {
    EXPECT_EQ(std::string(found), (root / "java").string());
  }
  STROV_MemFree(found);
}

// Without /proc a file found by name is taken for the running program only when it holds the program the kernel
// mapped: this test program, or a copy of the same build, and nothing else.
TEST(Execname, TheRunningImageIsTheFileOfTheMappedProgram) {
  char pattern[] = "/tmp/image-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path self = fs::canonical("/proc/self/exe");
  fs::copy_file(self, dir / "copy");
  std::ofstream(dir / "script") << "#!" << self.string() << "\n";
  std::ofstream(dir / "empty");
  struct Case {
    fs::path path;
    bool running;
  };
  for (const Case& c : {Case{self, true}, Case{dir / "copy", true}, Case{"/bin/sh", false},
                        Case{"/bin/true", false}, Case{dir / "script", false}, Case{dir / "empty", false},
                        Case{dir / "missing", false}, Case{dir, false}})
    EXPECT_EQ(IsRunningImage(c.path.c_str()), c.running) << c.path;
  fs::remove_all(dir);
}

TEST(Execname, ComesFromProcWhateverTheProgramName) {
  const char* found = SetExecname("/nonexistent/one");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found), fs::canonical("/proc/self/exe").string());
}

}  // namespace
