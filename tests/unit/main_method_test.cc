// Which main methods each VM release calls, and in which order: the real VMs of the machine show 17 and 25, this
// table the releases between them.
#include "main_method.h"

#include <gtest/gtest.h>

namespace {

TEST(MainMethodRule, ByReleaseAndPreview) {
  const struct {
    int release;
    bool preview;
    MainMethodRule rule;
  } cases[] = {
      {8, false, kMainPublicStaticOnly},  {17, true, kMainPublicStaticOnly},   {21, false, kMainPublicStaticOnly},
      {21, true, kMainStaticFirst},       {22, false, kMainPublicStaticOnly},  {22, true, kMainArgumentsFirst},
      {24, true, kMainArgumentsFirst},    {24, false, kMainPublicStaticOnly},  {25, false, kMainArgumentsFirst},
      {26, true, kMainArgumentsFirst},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MainMethodRuleOf(c.release, c.preview), c.rule) << c.release << (c.preview ? " with preview" : "");
}

}  // namespace
