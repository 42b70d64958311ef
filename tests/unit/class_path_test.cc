// Class-path wildcards: which entries are wildcards, which names they take, and that a class path without one
// is used as it is. What a wildcard expands to in a real directory is shown end to end.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "class_path.h"

namespace {

TEST(ClassPathWildcard, OnlyALastComponentOfExactlyOneStar) {
  const struct {
    const char* entry;
    bool wildcard;
  } cases[] = {
      {"*", true},          {"lib/*", true},       {"/*", true},       {"lib//*", true},  {"./*", true},
      {"", false},          {"lib/*.jar", false},  {"a*b", false},     {"lib/x*", false}, {"**", false},
      {"lib/**", false},    {"*/", false},         {"*/lib", false},   {"lib\\*", false}, {"lib/*/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsClassPathWildcard(c.entry, strlen(c.entry)), c.wildcard) << '"' << c.entry << '"';
    // The entry is told by its length, not by a terminating NUL: the same text followed by more entries.
    std::string path = std::string(c.entry) + ":next";
    EXPECT_EQ(IsClassPathWildcard(path.c_str(), strlen(c.entry)), c.wildcard) << '"' << path << '"';
  }
}

TEST(ClassPathWildcard, TakesJarNamesInEitherCaseButNoHiddenOnes) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {"a.jar", true},     {"A.JAR", true},    {"x.y.jar", true},  {"-.jar", true},   {"a b.jar", true},
      {"a.Jar", false},    {"a.jAR", false},   {".a.jar", false},  {".jar", false},   {"jar", false},
      {"a.jar.bak", false}, {"a.jarx", false}, {"a_jar", false},   {"", false},       {".", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWildcardJarName(c.name), c.taken) << '"' << c.name << '"';
}

TEST(ClassPathWildcard, PathWithoutAWildcardIsUsedAsItIs) {
  for (const char* path : {"", ".", "a:b", "::", "lib/*.jar", "a*b:lib/x*:*/lib", "/opt/app.jar:/opt/classes"})
    EXPECT_EQ(ExpandClassPathWildcards(path), nullptr) << '"' << path << '"';
}

}  // namespace
