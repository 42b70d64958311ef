// The runtime image the build lays out around a real VM of the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installation.h"
#include "real_vms.h"

namespace {

using test_support::ProcessResult;

// The runtime image the build lays out, with its real VM.
class RuntimeImage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(RUNTIME_IMAGE "/bin/launcher")) GTEST_SKIP() << "no runtime image: " NO_REAL_VM_REASON;
  }
  ProcessResult Run(const std::vector<std::string>& args, const std::string& launcher = "launcher") {
    test_support::ProcessSpec spec;
    spec.argv = {RUNTIME_IMAGE "/bin/" + launcher};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
    return test_support::run_process(spec);
  }
};

TEST_F(RuntimeImage, AnswersHelpAndVersionRequests) {
  ProcessResult r = Run({"-J-help"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_NE(r.out.find("    -server\t  to select the \"server\" VM\n"
                       "                  The default VM is server.\n"),
            std::string::npos)
      << r.describe();

  r = Run({"-J-X"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, test_support::ReadFile(RUNTIME_IMAGE "/lib/amd64/server/Xusage.txt"));

  r = Run({"-J-fullversion"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "java full version \"" LAUNCHER_RELEASE "\"\n");

  r = Run({"-J-version"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err.rfind("java version \"", 0), 0u) << r.describe();
  EXPECT_NE(r.err.find("\nlauncher release " LAUNCHER_RELEASE "\n"), std::string::npos) << r.describe();

  r = Run({"a", "b c"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_NE(r.out.find("  [1] a\n  [2] b c\n"), std::string::npos) << r.describe();
}

// The image's bin/java is the general launcher, a program of its own rather than a link to the tool wrapper.
TEST_F(RuntimeImage, JavaIsTheGeneralLauncher) {
  EXPECT_FALSE(std::filesystem::is_symlink(RUNTIME_IMAGE "/bin/java"));
  ProcessResult r = Run({"-cp", TEST_CLASSES, "fixtures.PrintArgs", "a"}, "java");
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, "argc=1\n[61]\n");
  r = Run({"-version"}, "java");
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err.rfind("java version \"", 0), 0u) << r.describe();
  EXPECT_NE(r.err.find("\nlauncher release " LAUNCHER_RELEASE "\n"), std::string::npos) << r.describe();
}

}  // namespace
