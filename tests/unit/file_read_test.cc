#include "file_read.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A link's target is taken whole or not at all: one that fills the buffer may have been cut, and a cut target
// would name another file.
TEST(ReadLinkAt, TakesATargetWholeOrNotAtAll) {
  char pattern[] = "/tmp/readlink-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  struct Case {
    size_t targetLength;
    bool whole;
  };
  constexpr size_t kBuffer = 16;
  for (const Case& c : {Case{1, true}, Case{kBuffer - 2, true}, Case{kBuffer - 1, true}, Case{kBuffer, false},
                        Case{kBuffer + 1, false}, Case{200, false}}) {
    const std::string target(c.targetLength, 't');
    const std::string link = dir + "/link" + std::to_string(c.targetLength);
    fs::create_symlink(target, link);
    char buffer[kBuffer];
    errno = 0;
    ssize_t length = ReadLinkAt(AT_FDCWD, link.c_str(), buffer, sizeof buffer);
    if (c.whole) {
      EXPECT_EQ(length, static_cast<ssize_t>(c.targetLength)) << c.targetLength;
      EXPECT_EQ(std::string(buffer), target) << c.targetLength;
    } else {
      EXPECT_EQ(length, -1) << c.targetLength;
      EXPECT_EQ(errno, ENAMETOOLONG) << c.targetLength;
    }
  }
  errno = 0;
  char buffer[kBuffer];
  EXPECT_EQ(ReadLinkAt(AT_FDCWD, (dir + "/missing").c_str(), buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, ENOENT);
  fs::remove_all(dir);
}

}  // namespace
