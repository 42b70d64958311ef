/*
 * Tests the option list of a LaunchPlan. AddOption appends option texts in order, doubling the
 * array's room, and on -Xss or -Djava.class.path= also sets threadStackSize or classPath.
 * parse_stack_size turns digits with at most one k, m, g or t suffix into a byte count, refusing
 * anything that does not fit in 64 bits. SetClassPath adds a class-path option of any length. Each
 * fixture test starts from an empty plan.
 */
#include "option_list.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

class OptionListTest : public ::testing::Test {
 protected:
  // A value-initialised plan: no options, a zero limit and a null classPath; tests with several
  // cases call SetUp again to start each case empty.
  void SetUp() override { plan = LaunchPlan{}; }
  std::vector<std::string> Options() const {
    std::vector<std::string> texts;
    for (int i = 0; i < plan.numOptions; i++) texts.push_back(plan.options[i].optionString);
    return texts;
  }
  LaunchPlan plan;
};

TEST_F(OptionListTest, GrowsByDoublingAndKeepsOrder) {
  const char* texts[] = {"-a", "-b", "-c", "-d", "-e", "-f", "-g", "-h", "-i"};
  std::vector<int> limits;
  for (const char* text : texts) {
    AddOption(&plan, text);
    limits.push_back(plan.maxOptions);
  }
  // The room starts at 4 and doubles when the fifth, then the ninth, option arrives.
  EXPECT_EQ(limits, (std::vector<int>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
  EXPECT_EQ(Options(), (std::vector<std::string>{"-a", "-b", "-c", "-d", "-e", "-f", "-g", "-h", "-i"}));
  // EXPECT_EQ on two char pointers compares addresses, so this checks that the plan holds the
  // caller's pointer.
  EXPECT_EQ(plan.options[0].optionString, texts[0]) << "option texts are kept, not copied";
  // Each added option leaves extraInfo null.
  EXPECT_EQ(plan.options[8].extraInfo, nullptr);
}

TEST_F(OptionListTest, StackSizeOptionSetsThreadStackSizeAndStillReachesTheVm) {
  struct Case {
    std::vector<const char*> options;
    jlong expected;
  };
  const Case cases[] = {
      {{"-Xss1m"}, 1048576},
      {{"-Xss512k"}, 524288},
      {{"-Xss2G"}, 2147483648LL},
      {{"-Xss1t"}, 1LL << 40},
      {{"-Xss100"}, 100},
      {{"-Xss0"}, 0},
      {{"-Xss1m", "-Xss2m"}, 2 << 20},        // the last valid one decides
      {{"-Xss1m", "-Xss2x"}, 1 << 20},        // an invalid one after it changes nothing
      {{"-XSS1m"}, 0},                        // the option's name is case-sensitive
      {{"-Xss"}, 0},
      {{"-Xssk"}, 0},
      {{"-Xss1kb"}, 0},
      {{"-Xss-1"}, 0},
      {{"-Xss+1"}, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    for (const char* option : c.options) AddOption(&plan, option);
    EXPECT_EQ(plan.threadStackSize, c.expected) << c.options.back();
    // Every option, valid or not, is still added to the list, so the VM sees the -Xss option too.
    EXPECT_EQ(plan.numOptions, static_cast<int>(c.options.size()));
  }
}

TEST(ParseStackSize, AcceptsDigitsWithOneSuffixAndRejectsTheRest) {
  struct Case {
    const char* text;
    int valid;
    jlong size;
  };
  // 8388607t is 8388607 * 2^40 = 2^63 - 2^40, which fits; 8388608t is 2^23 * 2^40 = 2^63, one past
  // the largest signed 64-bit value.
  const Case cases[] = {
      {"1", 1, 1},
      {"007", 1, 7},
      {"1k", 1, 1024},
      {"1K", 1, 1024},
      {"3m", 1, 3 << 20},
      {"3M", 1, 3 << 20},
      {"5g", 1, 5LL << 30},
      {"5G", 1, 5LL << 30},
      {"7t", 1, 7LL << 40},
      {"7T", 1, 7LL << 40},
      {"9223372036854775807", 1, 9223372036854775807LL},
      {"8388607t", 1, 8388607LL << 40},   // the largest that fits after scaling
      // Sizes that do not fit in 64 bits are refused, not wrapped around.
      {"9223372036854775808", 0, 0},
      {"99999999999999999999999", 0, 0},
      {"8388608t", 0, 0},
      {"8589934592g", 0, 0},
      {"", 0, 0},
      {"k", 0, 0},
      {" 1", 0, 0},
      {"1 ", 0, 0},
      {"-1", 0, 0},
      {"+1", 0, 0},
      {"1x", 0, 0},
      {"1kk", 0, 0},
      {"0x10", 0, 0},
  };
  for (const Case& c : cases) {
    // -42 is a sentinel: an invalid text must leave *size as it was.
    jlong size = -42;
    EXPECT_EQ(parse_stack_size(c.text, &size), c.valid) << '"' << c.text << '"';
    EXPECT_EQ(size, c.valid ? c.size : -42) << '"' << c.text << "\" (untouched when invalid)";
  }
}

TEST_F(OptionListTest, ClassPathOptionHoldsAPathOfAnyLength) {
  std::string long_path(10000, 'p');
  SetClassPath(&plan, "/opt/app.jar");
  SetClassPath(&plan, long_path.c_str());
  // An empty path still adds an option, with nothing after the '='.
  SetClassPath(&plan, "");
  EXPECT_EQ(Options(), (std::vector<std::string>{"-Djava.class.path=/opt/app.jar",
                                                  "-Djava.class.path=" + long_path, "-Djava.class.path="}));
}

TEST_F(OptionListTest, PlanKnowsTheClassPathTheVmTakesWhoeverWroteIt) {
  EXPECT_EQ(plan.classPath, nullptr);
  SetClassPath(&plan, "/opt/app.jar");
  EXPECT_STREQ(plan.classPath, "/opt/app.jar");
  // A -Djava.class.path= typed later replaces the class path the plan reports.
  AddOption(&plan, "-Djava.class.path=/typed");  // the user's own property, which the VM takes last
  EXPECT_STREQ(plan.classPath, "/typed");
  // This property only begins like the class path, so classPath stays /typed.
  AddOption(&plan, "-Djava.class.pathx=/other");
  EXPECT_STREQ(plan.classPath, "/typed");
}

}  // namespace
