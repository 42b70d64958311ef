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
           {"--add-opens", "--add-opens"},
           {"--add-opens=a=b", "--add-opens"},
           {"--add-opensx", nullptr},
           {"-p", "-p"},
           {"-p=x", nullptr},
           {"-d", "-d"},
           {"--module=app", "--module"},
           {"-XshowSettings", "-XshowSettings"},
           {"-XshowSettings:vm", "-XshowSettings:"},
           {"-XshowSettingsx", nullptr},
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

// Today's words count from the VM's release 9 on, and for a tool wrapper only the information options; the
// release is asked once, and only for such a word.
TEST(OptionWalk, KnowsTodaysWordsByTheVmsRelease) {
  struct Case {
    int release;
    bool toolWrapper;
    std::vector<std::string> words;
    std::string roles;  // o option, v value, M operand, a application
  };
  for (const Case& c : std::vector<Case>{
           {25, false, {"-p", "mods", "-m", "app/x.Main", "a"}, "ovoMa"},
           {25, false, {"--module=app", "a"}, "Ma"},
           {25, false, {"--module", "-x", "a"}, "oMa"},
           {25, false, {"--add-opens", "a=b", "--add-opens=c", "-cp", "x", "Main"}, "ovoovM"},
           {25, false, {"--source", "21", "prog", "a"}, "ovMa"},
           {25, false, {"-d", "java.base", "Main"}, "ovM"},
           {8, false, {"-p", "mods", "-m", "app"}, "oMaa"},
           {8, false, {"--module=app", "a"}, "oM"},
           {0, false, {"--add-opens", "a=b"}, "oM"},
           {25, true, {"-p", "mods", "-d", "java.base"}, "oMaa"},
           {25, true, {"--module", "app"}, "oM"},
       }) {
    int asked = 0;
    KnownWords known;
    known.toolWrapper = c.toolWrapper;
    known.readRelease = [](void* counted) {
      auto* pair = static_cast<std::pair<int, int*>*>(counted);
      (*pair->second)++;
      return pair->first;
    };
    std::pair<int, int*> vm = {c.release, &asked};
    known.vm = &vm;
    OptionWalk walk;
    walk.known = &known;
    std::string roles;
    for (const std::string& word : c.words) roles += "ovMa"[StepOver(&walk, word.c_str())];
    EXPECT_EQ(roles, c.roles) << c.release << " " << ::testing::PrintToString(c.words);
    EXPECT_LE(asked, 1);
  }
  // A command line of old words never asks.
  KnownWords known;
  known.readRelease = [](void*) -> int { ADD_FAILURE() << "the release was read"; return 0; };
  test::Argv argv({"-Xmx1g", "-cp", "x", "-jar", "a.jar", "-p"});
  EXPECT_EQ(OptionsEnd(argv.argv(), argv.argc(), 0, &known), 4);
}

}  // namespace
