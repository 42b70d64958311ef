// The launcher's texts of any length: a formatted text is formatted once into a
// buffer of the stack when it fits, and again into a block of its size when it
// does not; both ways give the whole text.
#include <gtest/gtest.h>

#include <string>

#include "strov.h"
#include "text.h"

namespace {

std::string Taken(char *text) {
  std::string copy = text;
  STROV_MemFree(text);
  return copy;
}

TEST(Text, FormattedTextIsWholeAtEveryLength) {
  for (size_t length : {0, 1, 254, 255, 256, 257, 4000}) {
    std::string part(length, 'x');
    EXPECT_EQ(Taken(FormattedText("%s", part.c_str())), part) << length;
    EXPECT_EQ(Taken(FormattedText("<%s:%d>", part.c_str(), 42)), "<" + part + ":42>") << length;
  }
}

TEST(Text, JoinedTextOfEmptyAndLongParts) {
  std::string longPart(300, 'y');
  EXPECT_EQ(Taken(JoinedText("", "")), "");
  EXPECT_EQ(Taken(JoinedText("a", "", "c")), "ac");
  EXPECT_EQ(Taken(JoinedText(longPart.c_str(), "=", "v")), longPart + "=v");
}

}  // namespace
