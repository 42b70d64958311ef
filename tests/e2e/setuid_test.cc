// A set-user-ID or set-group-ID launcher never changes its library search path and never executes itself again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "installation.h"

namespace {

using test_support::Installation;
using test_support::ProcessResult;

const uid_t kNobody = 65534;

struct Privilege {
  const char* name;
  uid_t owner;
  gid_t group;
  mode_t mode;
};

void PrintTo(const Privilege& p, std::ostream* os) { *os << p.name; }

class PrivilegedLauncher : public ::testing::TestWithParam<Privilege> {};

TEST_P(PrivilegedLauncher, LeavesTheLibrarySearchPathAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "making a set-user-ID copy for another user needs root";
#ifdef LAUNCHER_SANITIZED
  GTEST_SKIP() << "the sanitizers' run-time cannot read its settings or threads in a set-user-ID process; "
                  "the ordinary build runs this test";
#endif
  const Privilege& p = GetParam();
  Installation rt;
  // The launcher runs with another user's or group's rights: it must be able to read the installation and write
  // the fake VM's record.
  chmod(rt.root().c_str(), 0777);
  rt.remove("bin/launcher");
  std::filesystem::copy_file(test_support::LauncherWithStaticSupport(), rt.launcher());
  ASSERT_EQ(chown(rt.launcher().c_str(), p.owner, p.group), 0);
  ASSERT_EQ(chmod(rt.launcher().c_str(), p.mode), 0);
  struct stat info;
  ASSERT_EQ(stat(rt.launcher().c_str(), &info), 0);
  if ((info.st_mode & p.mode & (S_ISUID | S_ISGID)) == 0) GTEST_SKIP() << "this file system drops the set-ID bits";

  test_support::ProcessSpec spec;
  spec.argv = {rt.launcher()};
  spec.env = rt.environment({"FAKE_JVM_SCRIPT=class=com/zarn/java/util/jar/pack/Driver:public",
                             "_JAVA_LAUNCHER_DEBUG=1", "LD_LIBRARY_PATH"});
  spec.timeout_seconds = 20;  // a launcher that executed itself would do so for ever: the loader clears the path
  ProcessResult r = rt.run_spec(spec);
  ASSERT_EQ(r.status(), 0) << r.describe();
  const std::string start = "----_JAVA_LAUNCHER_DEBUG----\nORVA path is ";
  EXPECT_EQ(r.out.find(start), 0u) << r.describe();
  EXPECT_EQ(r.out.find(start, 1), std::string::npos) << "executed itself again:\n" << r.describe();
  for (const std::string& entry : rt.recorded("env "))
    EXPECT_NE(entry.rfind("LD_LIBRARY_PATH=", 0), 0u) << entry;
}

INSTANTIATE_TEST_SUITE_P(Bits, PrivilegedLauncher,
                         ::testing::Values(Privilege{"SetUserId", kNobody, 0, 04755},
                                           Privilege{"SetGroupId", 0, kNobody, 02755}),
                         [](const ::testing::TestParamInfo<Privilege>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
