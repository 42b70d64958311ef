// The table of option words and the walk over a command line that every stage shares.
#include "option_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_test_support.h"

namespace {

TEST(OptionWords, WholeWordsBeforePrefixes) {
  struct Case {
    const char* arg;
    const char* entry;  // the table's word, or null
  };
  for (const Case& c : std::vector<Case>{
           {"-version", "-version"},
           {"-version:4.2", "-version:"},
           {"-versionx", nullptr},
           {"-prof", "-prof"},
           {"-prof:x", "-prof"},
           {"-ss1m", "-ss"},
           {"-showversion", "-showversion"},
           {"-splash:a.png", "-splash:"},
           {"-splash", nullptr},
           {"-d64", "-d64"},
           {"-d64x", nullptr},
           {"-XXaltjvm=/vm", "-XXaltjvm="},
           {"-Djava.awt.headless=false", "-Djava.awt.headless="},
           {"-Xmx1g", nullptr},
           {"Main", nullptr},
           {"", nullptr},
       }) {
    const OptionWord* entry = FindOptionWord(c.arg);
    EXPECT_STREQ(entry != nullptr ? entry->word : nullptr, c.entry) << c.arg;
  }
}

TEST(OptionWords, StagesReadTheirWordsAlsoWithTheLaunchersPrefix) {
  EXPECT_TRUE(ReadBy("-d32", kReadByDataModel, false));
  EXPECT_TRUE(ReadBy("-J-d64", kReadByDataModel, true));
  EXPECT_FALSE(ReadBy("-J-d64", kReadByDataModel, false));
  EXPECT_FALSE(ReadBy("-J-J-d64", kReadByDataModel, true));
  EXPECT_TRUE(ReadBy("-J-XXaltjvm=/vm", kReadByFlavour, true));
  EXPECT_FALSE(ReadBy("-d64", kReadByFlavour, true));
  EXPECT_TRUE(ReadBy("-splash:s.png", kReadBySplash, false));
  EXPECT_TRUE(ReadBy("-jar", kReadByVersionSelection, false));
  EXPECT_FALSE(ReadBy("-Xmx1g", kReadByParser, false));
}

TEST(OptionWalk, TellsEachWordsRoleAndWhereTheOptionsEnd) {
  struct Case {
    std::vector<std::string> words;
    std::string roles;  // o option, v value, M operand, a application
    int end;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "", 0},
           {{"Main", "a", "-b"}, "Maa", 0},
           {{"-cp", "-jar", "Main", "x"}, "ovMa", 2},
           {{"-classpath", "lib", "-jar", "app.jar", "-cp"}, "ovoMa", 3},
           {{"-Xmx1g", "-cp"}, "oo", 2},
           {{"-cp", "", "-d64"}, "ovo", 3},
           {{"", "-x"}, "Ma", 0},
           {{"-jar", "-verbose", "app.jar"}, "ooM", 2},
       }) {
    test::Argv argv(c.words);
    OptionWalk walk;
    std::string roles;
    for (const std::string& word : c.words) roles += "ovMa"[StepOver(&walk, word.c_str())];
    EXPECT_EQ(roles, c.roles) << ::testing::PrintToString(c.words);
    EXPECT_EQ(OptionsEnd(argv.argv(), argv.argc(), 0), c.end) << ::testing::PrintToString(c.words);
  }
}

}  // namespace
