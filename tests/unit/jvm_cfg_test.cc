/*
 * Tests ReadKnownVMs, which reads <dir>/lib/<arch>/jvm.cfg into a KnownVMTable. Each case writes
 * the file into a temporary runtime directory named per process and reads it while capturing
 * stderr. The table is then turned back into text, so entries and the warnings for bad lines
 * compare as strings. Further tests cover over-long lines, table growth, the trace and timing
 * printed on stdout under _launcher_debug, the exit on a missing file, and lookup and release with
 * KnownVMIndex and FreeKnownVMs.
 */
#include "jvm_cfg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "trace.h"

namespace {

// A runtime directory holding lib/amd64/jvm.cfg, removed afterwards.
class JvmCfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs of the suite in separate processes from sharing, and
    // removing, one directory.
    dir = std::filesystem::temp_directory_path() / ("jvmcfg-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "lib/amd64");
    // _launcher_debug is a global, so it is reset here and in TearDown to keep one test's tracing
    // out of the next.
    _launcher_debug = false;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    _launcher_debug = false;
  }
  std::string File() const { return (dir / "lib/amd64/jvm.cfg").string(); }
  // Reads `content` as jvm.cfg; returns the entries as "name TYPE [second name]" and the warnings in *err.
  std::vector<std::string> Read(const std::string& content, std::string* err) {
    // Read runs once per case inside a single test, so it repeats SetUp; create_directories does
    // nothing on an existing directory, and the new file replaces the previous case's.
    SetUp();
    // A fresh table, so the previous case's entries are not counted again.
    table = KnownVMTable{};
    // Binary mode writes the bytes as given, so cases with "\r" or without a final newline reach
    // the reader unchanged.
    std::ofstream(File(), std::ios::binary) << content;
    ::testing::internal::CaptureStderr();
    int count = ReadKnownVMs(&table, dir.c_str(), "amd64");
    *err = ::testing::internal::GetCapturedStderr();
    // The count ReadKnownVMs returns must agree with the count it stores in the table.
    EXPECT_EQ(count, table.knownVMsCount);
    // Indexed by vmType, so this order must follow the order of the VM type values, KNOWN first
    // and IGNORE last.
    static const char* names[] = {"KNOWN", "ALIASED_TO", "WARN", "ERROR", "IF_SERVER_CLASS", "IGNORE"};
    std::vector<std::string> entries;
    for (int i = 0; i < table.knownVMsCount; i++) {
      const KnownVM& vm = table.knownVMs[i];
      std::string entry = std::string(vm.name) + " " + names[vm.vmType];
      // Only aliases and server-class entries carry a second name, so only they add it to the
      // entry's text.
      if (vm.vmType == VM_ALIASED_TO) entry += std::string(" ") + vm.alias;
      if (vm.vmType == VM_IF_SERVER_CLASS) entry += std::string(" ") + vm.server_class;
      entries.push_back(entry);
    }
    return entries;
  }
  // Rebuilds one warning exactly as the reader prints it, with the file's path between a backquote
  // and a quote.
  std::string Warning(const char* what, int line) const {
    return std::string("Warning: ") + what + " on line " + std::to_string(line) + " of `" + File() + "'\n";
  }
  std::filesystem::path dir;
  KnownVMTable table;
};

TEST_F(JvmCfgTest, LinesBecomeEntriesAndWarnings) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> entries;
    // Pairs of warning text and line number, in the order they are expected on stderr.
    std::vector<std::pair<const char*, int>> warnings;
  };
  // Per these cases, a name without a leading dash still becomes an entry with a warning, while a
  // line missing its type, alias or server class gives a warning and no entry. In
  // HashAfterBlankIsNoComment the entry " KNOWN" is an empty name, and the unknown type is stored
  // as KNOWN.
  const Case cases[] = {
      {"KnownAndAliases", "-server KNOWN\n-client ALIASED_TO -server\n-x IF_SERVER_CLASS -server\n",
       {"-server KNOWN", "-client ALIASED_TO -server", "-x IF_SERVER_CLASS -server"}, {}},
      {"EveryKeyword", "-a KNOWN\n-b WARN\n-c ERROR\n-d IGNORE\n",
       {"-a KNOWN", "-b WARN", "-c ERROR", "-d IGNORE"}, {}},
      {"TabsSeparateLikeSpaces", "-server\tKNOWN\n-old \t ALIASED_TO\t -new trailing words\n",
       {"-server KNOWN", "-old ALIASED_TO -new"}, {}},
      {"KeywordNeedOnlyBegin", "-server KNOWNISH\n-b WARNING\n", {"-server KNOWN", "-b WARN"}, {}},
      {"CommentsCountAsLines", "# one\n# two\n# three\n-bad\n", {}, {{"missing VM type", 4}}},
      {"UnknownTypeIsStoredAsKnown", "-server FAST\n", {"-server KNOWN"}, {{"unknown VM type", 1}}},
      {"BlankLine", "\n-server KNOWN\n", {"-server KNOWN"},
       {{"no leading -", 1}, {"missing VM type", 1}}},
      {"OnlySeparatorsAfterName", "-server  \t\n", {}, {{"missing VM type", 1}}},
      {"HashAfterBlankIsNoComment", " # not a comment\n", {" KNOWN"},
       {{"no leading -", 1}, {"unknown VM type", 1}}},
      {"NameWithoutDash", "server KNOWN\n", {"server KNOWN"}, {{"no leading -", 1}}},
      {"MissingAlias", "-a ALIASED_TO\n-b ALIASED_TO   \n", {},
       {{"missing VM alias", 1}, {"missing VM alias", 2}}},
      {"MissingServerClass", "-a IF_SERVER_CLASS\n", {}, {{"missing server class VM", 1}}},
      // Only a newline ends a line: a last line without one keeps its last character.
      {"LastLineWithoutNewline", "-server KNOWN\n-client KNOWN", {"-server KNOWN", "-client KNOWN"}, {}},
      {"LastIgnoreWithoutNewline", "-x IGNORE", {"-x IGNORE"}, {}},
      {"LastAliasWithoutNewline", "-x ALIASED_TO -server", {"-x ALIASED_TO -server"}, {}},
      {"CrLfLeavesTheCarriageReturnInTheLastColumn", "-x ALIASED_TO -y\r\n", {"-x ALIASED_TO -y\r"}, {}},
      {"Empty", "", {}, {}},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(Read(c.content, &err), c.entries) << c.name;
    std::string expected;
    // The expected warnings are joined in order, so all of stderr is compared and an extra or
    // missing warning fails the case.
    for (const auto& [what, line] : c.warnings) expected += Warning(what, line);
    EXPECT_EQ(err, expected) << c.name;
  }
}

TEST_F(JvmCfgTest, LongLineIsReadInPiecesEachAsALineOfItsOwn) {
  std::string err;
  // 4115 characters fit one read; the rest of the line is the second piece.
  std::string line = "-" + std::string(4114, 'a') + "-b KNOWN\n";
  // The first piece, a dash and the 4114 a's, has no type, so it gives the only warning and no
  // entry; the rest, "-b KNOWN", is read as a whole entry.
  EXPECT_EQ(Read(line, &err), std::vector<std::string>{"-b KNOWN"});
  EXPECT_EQ(err, Warning("missing VM type", 1));
}

TEST_F(JvmCfgTest, TableGrowsToFitEveryEntry) {
  std::string content;
  // Twenty-one entries are enough to make the table grow at least once.
  for (int i = 0; i < 21; i++) content += "-vm" + std::to_string(i) + " KNOWN\n";
  std::string err;
  std::vector<std::string> entries = Read(content, &err);
  EXPECT_EQ(table.knownVMsCount, 21);
  // After growing, the limit stands at 40 for 21 entries; the first and last entries show that
  // growth kept them in order.
  EXPECT_EQ(table.knownVMsLimit, 40);
  EXPECT_EQ(entries.front(), "-vm0 KNOWN");
  EXPECT_EQ(entries.back(), "-vm20 KNOWN");
}

TEST_F(JvmCfgTest, TraceShowsEveryLineButComments) {
  std::ofstream(File()) << "# c\n-server KNOWN\n-bad\n-hot ALIASED_TO -server\n-sc IF_SERVER_CLASS -server\n";
  _launcher_debug = true;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Stderr is captured too and then dropped, so the missing-type warning for -bad stays out of the
  // test's output.
  ReadKnownVMs(&table, dir.c_str(), "amd64");
  std::string out = ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  // The bracketed number is the table slot: -bad takes slot 1 but is not kept, so -hot is traced
  // at slot 1 again. The comment line is not traced at all, and only aliases and server-class
  // entries get the indented second line.
  const std::string lines =
      "jvm.cfg[0] = ->-server<-\n"
      "jvm.cfg[1] = ->-bad<-\n"
      "jvm.cfg[1] = ->-hot<-\n"
      "    name: -hot  vmType: VM_ALIASED_TO  alias: -server\n"
      "jvm.cfg[2] = ->-sc<-\n"
      "    name: -sc  vmType: VM_IF_SERVER_CLASS  server_class: -server\n";
  EXPECT_EQ(out.substr(0, lines.size()), lines);
  // Only the timing line may follow the per-line trace; std::min keeps substr from throwing when
  // the output is shorter than expected.
  EXPECT_THAT(out.substr(std::min(lines.size(), out.size())),
              ::testing::MatchesRegex("[0-9]+ micro seconds to parse jvm\\.cfg\n"));
}

TEST_F(JvmCfgTest, TraceTimesTheReading) {
  // A named pipe whose writer waits 50 ms before the content: the reading takes at least that long.
  std::filesystem::remove(File());
  // The regular file is removed first because mkfifo fails on an existing path; 0600 gives this
  // user alone read and write.
  ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
  std::thread writer([this] {
    std::ofstream fifo(File());  // opens once the reader has
    // The reader is blocked waiting for data during this sleep, so the parse time it reports
    // includes the 50 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fifo << "-server KNOWN\n";
  });
  _launcher_debug = true;
  ::testing::internal::CaptureStdout();
  ReadKnownVMs(&table, dir.c_str(), "amd64");
  std::string out = ::testing::internal::GetCapturedStdout();
  // Joined only after the read, because the writer's open blocks until the reader has opened the
  // pipe.
  writer.join();
  std::smatch figure;
  ASSERT_TRUE(std::regex_search(out, figure, std::regex("\n([0-9]+) micro seconds to parse jvm\\.cfg\n$"))) << out;
  // 50 ms is 50000 microseconds.
  EXPECT_GE(std::stol(figure[1]), 50000) << out;
}

TEST_F(JvmCfgTest, MissingFileEndsTheRun) {
  std::filesystem::remove(File());
  // EXPECT_EXIT runs the call in a child process; the anchored pattern requires this single error
  // line to be all the child writes to stderr.
  EXPECT_EXIT(ReadKnownVMs(&table, dir.c_str(), "amd64"), ::testing::ExitedWithCode(1),
              "^Error: could not open `" + File() + "'\n$");
}

TEST_F(JvmCfgTest, IndexFindsTheFirstEntryByItsFullName) {
  std::string err;
  // Two entries share the name -client, so lookup must show which one is found.
  Read("-client KNOWN\n-server KNOWN\n-client WARN\n", &err);
  struct Case {
    const char* name;
    int index;
  };
  // -J-client finds slot 0, so a leading -J is skipped. The second -client at slot 2 is never
  // returned because the first match wins, and matching is case-sensitive on the whole name.
  for (const Case& c : {Case{"-client", 0}, Case{"-J-client", 0}, Case{"-server", 1}, Case{"client", -1},
                        Case{"-Client", -1}, Case{"-J", -1}, Case{"", -1}}) {
    EXPECT_EQ(KnownVMIndex(table, c.name), c.index) << c.name;
  }
  FreeKnownVMs(&table);
  // Freeing leaves the entry pointer null, and lookup on the emptied table returns -1.
  EXPECT_EQ(table.knownVMs, nullptr);
  EXPECT_EQ(KnownVMIndex(table, "-client"), -1) << "an emptied table finds nothing";
}

}  // namespace
