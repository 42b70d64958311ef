// The table of option words.
#include "option_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_test_support.h"

namespace {

// By these cases, a whole word is matched before a prefix: -version finds itself, -version:4.2 the
// entry -version:, and -versionx nothing. Some words also take a joined value (-prof:x, -ss1m,
// --add-opens=a=b), while a following letter or, for -p, a following '=' gives no match.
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
    // EXPECT_STREQ counts two null pointers as equal, so a null expectation checks that nothing
    // was found.
    EXPECT_STREQ(entry != nullptr ? entry->word : nullptr, c.entry) << c.arg;
  }
}

// FindLauncherWord strips one leading -J at most: -J-J-d64 and a bare -J find nothing, and words
// with no entry stay unfound.
TEST(OptionWords, EarlyStagesFindTheirWordsAlsoWithTheLaunchersPrefix) {
  struct Case {
    const char* arg;
    const char* entry;
  };
  for (const Case& c : std::vector<Case>{{"-d32", "-d32"},
                                         {"-J-d64", "-d64"},
                                         {"-J-J-d64", nullptr},
                                         {"-J-XXaltjvm=/vm", "-XXaltjvm="},
                                         {"-J", nullptr},
                                         {"Main", nullptr}}) {
    const OptionWord* entry = FindLauncherWord(c.arg);
    EXPECT_STREQ(entry != nullptr ? entry->word : nullptr, c.entry) << c.arg;
  }
}

}  // namespace
