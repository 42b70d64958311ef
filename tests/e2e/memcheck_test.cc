// The launcher's start-up under valgrind's memcheck: no invalid read or write, no use of undefined values,
// through the re-execution and the VM thread. Blocks the launcher keeps until it exits are not reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "installation.h"

namespace {

TEST(Memcheck, StartUpHasNoInvalidAccess) {
#ifdef LAUNCHER_SANITIZED
  GTEST_SKIP() << "valgrind does not run sanitized programs; the ordinary build runs this test";
#endif
  if (!std::filesystem::exists("/usr/bin/valgrind")) GTEST_SKIP() << "needs valgrind (Debian package valgrind)";
  test_support::Installation rt;
  test_support::ProcessSpec spec;
  spec.argv = {"/usr/bin/valgrind", "--quiet", "--trace-children=yes", "--error-exitcode=99",
               "--errors-for-leak-kinds=none", "--track-origins=yes", rt.launcher(),
               "-J-Xss2m", "-J-Dx=y", "in", "out", ""};
  spec.env = rt.environment({"FAKE_JVM_SCRIPT=class=com/zarn/java/util/jar/pack/Driver:public;encoding=UTF-8",
                             "CLASSPATH=/a:/b", "LD_LIBRARY_PATH=/usr/lib"});
  spec.timeout_seconds = 300;
  test_support::ProcessResult r = rt.run_spec(spec);
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "") << r.describe();
  EXPECT_EQ(rt.recorded("arg[").size(), 4u) << "the application ran";
}

}  // namespace
