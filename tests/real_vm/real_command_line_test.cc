// The command line's sources on every real VM: argument files, class-path wildcards and the options file reach
// the VM and the program as they do on the fake VM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installation.h"
#include "real_vms.h"
#include "zip_writer.h"

namespace {

using test_support::Installation;
using test_support::ProcessResult;

// A program started with its options and main class from an argument file, on every real VM; the arguments
// after the class stay as typed.
class RealVmArgumentFile : public ::testing::TestWithParam<std::string> {};

TEST_P(RealVmArgumentFile, ProgramStartsFromAnArgumentFile) {
  Installation rt;
  rt.use_real_vm(GetParam());
  rt.add_launcher("java", test_support::GeneralLauncher());
  const std::string classes = TEST_CLASSES;
  rt.write("../app.args", "# the program and its options\n-Dfixtures.note=\"two words\"\n-cp " + classes +
                              "\nfixtures.SplitMain first 'second arg'\n");
  ProcessResult r = rt.run_as("java", {"@" + rt.root() + "/app.args", "third", "@notafile"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, "greetings from the other half\n"
                   "main from " + classes + "/\n"
                   "greeting from " + classes + "/\n"
                   "class path " + classes + "\n"
                   "note two words\n"
                   "arg first\narg second arg\narg third\narg @notafile\n");
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Machine, RealVmArgumentFile, ::testing::ValuesIn(test_support::RealVms()),
                         test_support::VmTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealVmArgumentFile);

// A program whose two classes lie in two JARs of one directory runs from "-cp dir/*" on every real VM: each
// class comes from its own JAR, and the class path the program sees is the expanded one.
class RealVmWildcard : public ::testing::TestWithParam<std::string> {};

TEST_P(RealVmWildcard, ProgramSplitOverTheJarsOfADirectoryRuns) {
  Installation rt;
  rt.use_real_vm(GetParam());
  rt.write("../app/notes.txt", "not a JAR");
  for (const char* name : {"SplitMain", "SplitGreeting"}) {
    strov_test::ZipWriter jar;
    jar.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n\n");
    jar.add(std::string("fixtures/") + name + ".class",
            test_support::ReadFile(std::string(TEST_CLASSES "/fixtures/") + name + ".class"));
    jar.finish();
    jar.write_to(rt.root() + "/app/" + name + ".jar");
  }
  rt.add_launcher("java", test_support::GeneralLauncher());
  const std::string app = rt.root() + "/app";
  ProcessResult r = rt.run_as("java", {"-cp", app + "/*", "fixtures.SplitMain", "one"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, "greetings from the other half\n"
                   "main from " + app + "/SplitMain.jar\n"
                   "greeting from " + app + "/SplitGreeting.jar\n"
                   "class path " + app + "/SplitGreeting.jar:" + app + "/SplitMain.jar\n"
                   "note null\n"
                   "arg one\n");
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Machine, RealVmWildcard, ::testing::ValuesIn(test_support::RealVms()),
                         test_support::VmTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealVmWildcard);

// On a real VM the heap limit from the file is the VM's, and the user's own "-J-Xmx" still wins.
class OptionsFileRealVm : public ::testing::TestWithParam<std::string> {};

TEST_P(OptionsFileRealVm, HeapLimitFromTheFileReachesTheVm) {
  Installation rt;
  rt.use_real_vm(GetParam());
  // Above the compiled-in initial heap of 64 MiB, which the VM requires.
  rt.write("lib/launcher.options", "# the tool's heap\n-Xmx96m\n");
  const std::vector<std::string> run = {"-J-cp", "-J" TEST_CLASSES, "-Jfixtures.MaxMemory"};
  ProcessResult fromFile = rt.run(run);
  ASSERT_EQ(fromFile.status(), 0) << fromFile.describe();
  long long heap = std::stoll(fromFile.out);
  EXPECT_LE(heap, 96ll << 20) << fromFile.describe();
  EXPECT_GT(heap, 72ll << 20) << fromFile.describe();

  std::vector<std::string> overridden = run;
  overridden.insert(overridden.begin(), "-J-Xmx300m");
  ProcessResult fromUser = rt.run(overridden);
  ASSERT_EQ(fromUser.status(), 0) << fromUser.describe();
  EXPECT_GT(std::stoll(fromUser.out), 200ll << 20) << fromUser.describe();
}

INSTANTIATE_TEST_SUITE_P(Machine, OptionsFileRealVm, ::testing::ValuesIn(test_support::RealVms()),
                         test_support::VmTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OptionsFileRealVm);

}  // namespace
