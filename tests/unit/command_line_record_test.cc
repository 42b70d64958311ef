// The record of the command line: what each word is before the VM is chosen and once its release is known, what
// the parser makes of the same record, and the words a new image of the launcher gets.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "launcher_test_support.h"
#include "trace.h"

namespace {

// The roles of the words that count, one letter each: o option, v value, M what runs, a program argument.
std::string Roles(const CommandLine& line) {
  std::string roles;
  for (int i = 0; i < line.count; i++)
    if (Counts(line.words[i])) roles += "-ovMaf"[line.words[i].role];
  return roles;
}

// What the parser made of what runs: "class C", "jar J", "module M", "source S" or "-".
std::string WhatRuns(const LaunchPlan& plan) {
  if (plan.classname != nullptr) return std::string("class ") + plan.classname;
  if (plan.jarfile != nullptr) return std::string("jar ") + plan.jarfile;
  if (plan.mainModule != nullptr) return std::string("module ") + plan.mainModule;
  if (plan.sourceFile != nullptr) return std::string("source ") + plan.sourceFile;
  return "-";
}

// One command line of the general launcher, classified before the VM is chosen (every word of the table counts)
// and again on a VM of release 8 (which takes the old words only) and of release 25.
struct Line {
  std::vector<std::string> words;
  std::string early;   // roles before the VM is chosen
  std::string on8;     // roles on a VM of release 8
  std::string on25;    // roles on a VM of release 25
  std::string runs8, runs25;
};

TEST(CommandLineRecord, ClassificationsAndTheParserAgreeOnEveryRelease) {
  const Line lines[] = {
      {{}, "", "", "", "-", "-"},
      {{"Main", "a", "-b"}, "Maa", "Maa", "Maa", "class Main", "class Main"},
      {{"-cp", "-jar", "Main", "x"}, "ovMa", "ovMa", "ovMa", "class Main", "class Main"},
      {{"-classpath", "lib", "-jar", "app.jar", "-cp"}, "ovoMa", "ovoMa", "ovoMa", "jar app.jar", "jar app.jar"},
      {{"-jar", "-verbose", "app.jar"}, "ooM", "ooM", "ooM", "jar app.jar", "jar app.jar"},
      {{"", "-x"}, "Ma", "Ma", "Ma", "class ", "class "},
      {{"-Xmx1g", "-cp"}, "oo", "oo", "oo", "-", "-"},
      // Today's words: a value and what runs by every word the launcher knows; on release 8 VM options, so that
      // their value is what runs.
      {{"-p", "mods", "-m", "app/x.Main", "a"}, "ovoMa", "oMaaa", "ovoMa", "class mods", "module app/x.Main"},
      {{"--module=app", "a"}, "Ma", "oM", "Ma", "class a", "module app"},
      {{"--module", "-x", "a"}, "oMa", "ooM", "oMa", "class a", "module -x"},
      {{"--add-opens", "a=b", "--add-opens=c", "-cp", "x", "Main"}, "ovoovM", "oMaaaa", "ovoovM", "class a=b",
       "class Main"},
      {{"-d", "java.base", "Main"}, "ovM", "oMa", "ovM", "class java.base", "-"},
  };
  for (const Line& l : lines) {
    const std::string shown = ::testing::PrintToString(l.words);
    for (int release : {8, 25}) {
      test::Record record(l.words);
      EXPECT_EQ(Roles(record.line), l.early) << shown;
      ReleaseGate known = KnownByRelease(release, false);
      ClassifyCommandLine(&record.line, known);
      EXPECT_EQ(Roles(record.line), release == 8 ? l.on8 : l.on25) << release << " " << shown;
      LaunchPlan plan;
      ParseCommandLine(record.line, known, &plan);
      EXPECT_EQ(WhatRuns(plan), release == 8 ? l.runs8 : l.runs25) << release << " " << shown;
      // The program's arguments are the words after what runs, wherever the parse ends.
      std::vector<std::string> after;
      for (int i = record.line.operand + 1; i < record.line.count; i++) after.push_back(record.line.words[i].text);
      if (plan.stop == kStopNone && WhatRuns(plan) != "-") {
        EXPECT_EQ(test::ProgramArguments(plan), after) << shown;
      }
    }
  }
}

// A word whose role the VM's release changes is traced with both roles; the others are not.
TEST(CommandLineRecord, RoleChangedByTheReleaseIsTraced) {
  test::Record record({"--module-path", "mods", "-Xmx1g", "Main"});
  ReleaseGate known = KnownByRelease(8, false);
  _launcher_debug = true;
  ::testing::internal::CaptureStdout();
  ClassifyCommandLine(&record.line, known);
  std::string trace = ::testing::internal::GetCapturedStdout();
  _launcher_debug = false;
  EXPECT_EQ(trace,
            "Command line: 'mods' is what runs on this VM, an option's value before the VM was known\n"
            "Command line: '-Xmx1g' is a program argument on this VM, an option before the VM was known\n"
            "Command line: 'Main' is a program argument on this VM, what runs before the VM was known\n");
}

// Today's words count from the VM's release 9 on, and for a tool wrapper only the information options; the
// release is asked once, and only for such a word.
TEST(CommandLineRecord, AsksTheVmsReleaseOnceAndOnlyForTodaysWords) {
  struct Case {
    int release;
    bool toolWrapper;
    std::vector<std::string> words;
    std::string roles;
  };
  for (const Case& c : std::vector<Case>{
           {25, false, {"--source", "21", "prog", "a"}, "ovMa"},
           {0, false, {"--add-opens", "a=b"}, "oM"},
           {25, true, {"-p", "mods", "-d", "java.base"}, "oMaa"},
           {25, true, {"--module", "app"}, "oM"},
       }) {
    int asked = 0;
    std::pair<int, int*> vm = {c.release, &asked};
    ReleaseGate known = KnownByRelease(-1, c.toolWrapper);
    known.readRelease = [](void* counted) {
      auto* pair = static_cast<std::pair<int, int*>*>(counted);
      (*pair->second)++;
      return pair->first;
    };
    known.vm = &vm;
    test::Record record(c.words);
    ClassifyCommandLine(&record.line, known);
    EXPECT_EQ(Roles(record.line), c.roles) << c.release << " " << ::testing::PrintToString(c.words);
    EXPECT_LE(asked, 1);
  }
  ReleaseGate known = KnownByRelease(-1, false);
  known.readRelease = [](void*) -> int {
    ADD_FAILURE() << "the release was read";
    return 0;
  };
  test::Record record({"-Xmx1g", "-cp", "x", "-jar", "a.jar", "-p"});
  ClassifyCommandLine(&record.line, known);
  EXPECT_EQ(record.line.operand, 4);
}

// A new image gets the words as typed, less those a stage that must not act twice has acted on.
TEST(CommandLineRecord, ReexecutionGetsTheTypedWordsLessThoseActedOn) {
  test::Record record({"-d64", "-version:1.5", "-J-d32", "Main", "-d64"});
  record.line.words[0].actedOn = kReadByDataModel;
  record.line.words[1].actedOn = kReadByVersionSelection;
  auto vector = [](char** args) {
    std::vector<std::string> texts;
    for (int i = 0; args[i] != nullptr; i++) texts.push_back(args[i]);
    return texts;
  };
  EXPECT_EQ(vector(ReexecArguments(record.line, kReadByDataModel)),
            (std::vector<std::string>{"java", "-version:1.5", "-J-d32", "Main", "-d64"}));
  EXPECT_EQ(vector(ReexecArguments(record.line, kReadByVersionSelection)),
            (std::vector<std::string>{"java", "-d64", "-J-d32", "Main", "-d64"}));
}

// A script's line of options arrives as one word: it is split as a line of an argument file is, and a new image
// gets the words apart.
TEST(CommandLineRecord, ScriptLineIsSplitOnceAsAnArgumentFileLine) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  for (const Case& c : std::vector<Case>{
           {"--source 21 -Dx=1", {"--source", "21", "-Dx=1"}},
           {"--source 21 -Dfoo=\"a b\"  'c d'", {"--source", "21", "-Dfoo=a b", "c d"}},
           {"--source=21 -Dx=1", {"--source=21", "-Dx=1"}},
           {"--source\t21", {"--source", "21"}},
           {"--source=21", {"--source=21"}},
           {"--sourcex 21", {"--sourcex 21"}},
       }) {
    test::Record record({c.line, "./script", "a b"});
    std::vector<std::string> expected = c.words;
    expected.insert(expected.end(), {"./script", "a b"});
    EXPECT_EQ(record.Texts(), expected) << c.line;
    char** again = ReexecArguments(record.line, 0);
    std::vector<std::string> typed;
    for (int i = 1; again[i] != nullptr; i++) typed.push_back(again[i]);
    EXPECT_EQ(typed, expected) << c.line;
  }
  EXPECT_EXIT(test::Record({"--source 21 -Dx=\"a", "./script"}), ::testing::ExitedWithCode(1),
              "^Error: unterminated quote in the script's line of options: --source 21 -Dx=\"a\n$");
}

}  // namespace
