// What the launcher's unit tests share: the two kinds of launcher definition, argument vectors that outlive the
// calls keeping pointers into them, and tables of known VMs made from jvm.cfg lines.
#pragma once

#include <string>
#include <vector>

#include "argument_files.h"
#include "command_line.h"
#include "command_line_build.h"
#include "jvm_cfg.h"
#include "launch_plan.h"
#include "launcher_definition.h"
#include "option_parser.h"

namespace test {

// The tool wrapper this project ships, as its default build defines it.
inline const char* const kToolArgs[] = {"-J-ms64m", "com.zarn.java.util.jar.pack.Driver", "--pack", nullptr};
inline const char* const kToolClassPath[] = {"/lib/tools.jar", "/classes", nullptr};
inline const LauncherDefinition kToolWrapper = {"4.2.0_03-b11", true, kToolArgs, 3, kToolClassPath, 2, false, 4};

// The general launcher: no compiled-in words.
inline const char* const kNone[] = {nullptr};
inline const LauncherDefinition kGeneralLauncher = {"4.2.0_03-b11", false, kNone, 0, kNone, 0, false, 4};

// An argument vector that stays valid while the functions under test keep pointers into it.
struct Argv {
  explicit Argv(std::vector<std::string> args) : texts(std::move(args)) {
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(texts.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

inline std::vector<std::string> Texts(int argc, char** argv) {
  std::vector<std::string> texts;
  for (int i = 0; i < argc; i++) texts.push_back(argv[i]);
  return texts;
}

inline std::vector<std::string> VmOptions(const LaunchPlan& plan) {
  std::vector<std::string> texts;
  for (int i = 0; i < plan.numOptions; i++) texts.push_back(plan.options[i].optionString);
  return texts;
}

// The record of a command line ("java" or "launcher" in front of `words`), built as main builds it; it keeps the
// texts it points into.
struct Record {
  explicit Record(const std::vector<std::string>& words, const LauncherDefinition& definition = kGeneralLauncher)
      : typed(WithProgramName(words, definition)) {
    BuildCommandLine(definition, typed.argc(), typed.argv(), &line, &handOver);
  }
  static std::vector<std::string> WithProgramName(std::vector<std::string> words,
                                                  const LauncherDefinition& definition) {
    words.insert(words.begin(), definition.toolWrapper ? "launcher" : "java");
    return words;
  }
  // The texts of the record's words that count.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < line.count; i++)
      if (Counts(line.words[i])) texts.push_back(line.words[i].text);
    return texts;
  }
  Argv typed;
  CommandLine line;
  HandOverFiles handOver;
};

// The program's arguments the plan holds.
inline std::vector<std::string> ProgramArguments(const LaunchPlan& plan) {
  std::vector<std::string> texts;
  for (int i = 0; i < plan.programWordCount; i++)
    if (Counts(plan.programWords[i])) texts.push_back(plan.programWords[i].text);
  return texts;
}

// Parses the general launcher's words, classified by `known` (by default a VM before release 9, which takes the
// old words only), into `plan`. The record lives as long as the test binary: the plan points into it.
inline void ParseWords(const std::vector<std::string>& words, LaunchPlan* plan,
                       ReleaseGate known = KnownByRelease(0, false)) {
  auto* record = new Record(words);
  ClassifyCommandLine(&record->line, known);
  ParseCommandLine(record->line, known, plan);
}

// A table of known VMs read from jvm.cfg lines (each without its newline).
inline KnownVMTable Table(const std::vector<std::string>& lines) {
  KnownVMTable table;
  for (std::string line : lines) {
    line += "\n";
    ReadKnownVMLine(&table, line.data());
  }
  return table;
}

}  // namespace test
