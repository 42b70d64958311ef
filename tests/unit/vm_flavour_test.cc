/*
 * These tests resolve the VM type from a table of known VMs and a command line through
 * CheckJvmType, and check the words it leaves. Each call builds a table from text lines and a
 * record of the arguments in tool-wrapper or general-launcher mode. The program name is removed
 * before the call and put back for comparison. Further cases cover the KRAD_ALTERNATE_VM
 * environment variable, warnings on stderr, debug tracing on stdout and refusals that end the
 * process with code 1.
 */
#include "vm_flavour.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "jvm_cfg.h"
#include "launcher_test_support.h"
#include "trace.h"

namespace {

struct Resolution {
  std::string vmType;
  std::vector<std::string> argv;
};

// The flavour a command line (its program name first) resolves to, and the words left for the later stages: a
// tool wrapper's (`wholeLine`) or the general launcher's.
Resolution Resolve(const std::vector<std::string>& lines, std::vector<std::string> args, bool wholeLine = true) {
  KnownVMTable table = test::Table(lines);
  // The record holds the arguments without the program name; "java" is put back at the front of
  // the result so the expected lists can start with it.
  args.erase(args.begin());
  // In tool-wrapper mode every word is scanned. In general-launcher mode the scan stops at the
  // program's own words, as the GeneralLauncher cases show.
  test::Record record(args, wholeLine ? test::kToolWrapper : test::kGeneralLauncher);
  Resolution result;
  result.vmType = CheckJvmType(table, &record.line);
  result.argv = record.Texts();
  result.argv.insert(result.argv.begin(), "java");
  return result;
}

class VmTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An inherited value would replace the table's default in every case without a request.
    unsetenv("KRAD_ALTERNATE_VM");
    // Keeps the debug trace off stdout, since one test compares stdout exactly.
    _launcher_debug = false;
  }
  void TearDown() override { unsetenv("KRAD_ALTERNATE_VM"); }
};

// The first line, -server, is the default. -turbo is an alias of -client. WARN and IGNORE entries
// fall back to the default, and an ERROR entry ends the run.
const std::vector<std::string> kTable = {"-server KNOWN", "-client KNOWN", "-turbo ALIASED_TO -client",
                                         "-classic WARN", "-green ERROR", "-native IGNORE"};

// A command line, the VM type it resolves to and the words left after the VM-selecting ones are taken out.
struct Resolves {
  const char* name;
  std::vector<std::string> args;
  std::string vmType;
  std::vector<std::string> remaining;
};

void ExpectResolutions(const std::vector<Resolves>& cases, bool wholeLine) {
  for (const Resolves& c : cases) {
    Resolution r = Resolve(kTable, c.args, wholeLine);
    EXPECT_EQ(r.vmType, c.vmType) << c.name;
    EXPECT_EQ(r.argv, c.remaining) << c.name;
  }
}

// Tool-wrapper mode: a -J prefix is stripped, the last request wins and -XXaltjvm= yields its
// directory as the type, including an empty one. Later named options replace it. Near-miss words
// such as -serverx and server are not requests and stay.
TEST_F(VmTypeTest, RequestsResolveToVmTypes) {
  ExpectResolutions({
      {"NoRequestTakesTheDefault", {"java", "Main"}, "server", {"java", "Main"}},
      {"Named", {"java", "-client", "Main"}, "client", {"java", "Main"}},
      {"WithJ", {"java", "-J-client", "x"}, "client", {"java", "x"}},
      {"LastWins", {"java", "-client", "-server"}, "server", {"java"}},
      {"AfterTheMainClassToo", {"java", "Main", "-client", "a"}, "client", {"java", "Main", "a"}},
      {"Alias", {"java", "-turbo"}, "client", {"java"}},
      {"WarnUsesTheDefault", {"java", "-classic"}, "server", {"java"}},
      {"IgnoreUsesTheDefault", {"java", "-native"}, "server", {"java"}},
      {"AltJvmDirectory", {"java", "-server", "-XXaltjvm=/opt/vm"}, "/opt/vm", {"java"}},
      {"AltJvmWithJ", {"java", "-J-XXaltjvm=/opt/vm"}, "/opt/vm", {"java"}},
      {"NamedAfterAltJvm", {"java", "-XXaltjvm=/opt/vm", "-server"}, "server", {"java"}},
      {"EmptyAltJvm", {"java", "-XXaltjvm="}, "", {"java"}},
      {"OtherOptionsStay", {"java", "-d64", "-Xmx1g", "-serverx", "server"}, "server",
       {"java", "-d64", "-Xmx1g", "-serverx", "server"}},
  }, true);
}

// Requests after the main class, the jar file, the -m module or in the -cp value are left as the
// program's words, so the default server stays.
TEST_F(VmTypeTest, GeneralLauncherReadsItsOptionsOnlyAndLeavesTheProgramsWordsAlone) {
  ExpectResolutions({
      {"BeforeTheMainClass", {"java", "-client", "-Xmx1g", "Main"}, "client", {"java", "-Xmx1g", "Main"}},
      {"AfterTheMainClass", {"java", "Main", "hello", "-client", "-XXaltjvm=/x", "-server"}, "server",
       {"java", "Main", "hello", "-client", "-XXaltjvm=/x", "-server"}},
      {"AfterTheJarFile", {"java", "-jar", "app.jar", "-client"}, "server", {"java", "-jar", "app.jar", "-client"}},
      {"AsAClassPath", {"java", "-cp", "-client", "Main"}, "server", {"java", "-cp", "-client", "Main"}},
      {"WithTheLaunchersPrefix", {"java", "-J-client", "Main"}, "client", {"java", "Main"}},
      {"AfterTheMainModule", {"java", "-m", "app", "-client"}, "server", {"java", "-m", "app", "-client"}},
  }, false);
}

TEST_F(VmTypeTest, EnvironmentIsUsedOnlyWithoutAnOptionAndWithoutLookup) {
  setenv("KRAD_ALTERNATE_VM", "green", 1);
  // green is an ERROR entry, but a value from the environment is not looked up in the table.
  EXPECT_EQ(Resolve(kTable, {"java"}).vmType, "green") << "no table lookup, so no refusal";
  EXPECT_EQ(Resolve(kTable, {"java", "-client"}).vmType, "client");
  setenv("KRAD_ALTERNATE_VM", "", 1);
  EXPECT_EQ(Resolve(kTable, {"java"}).vmType, "") << "an empty value counts as set";
}

TEST_F(VmTypeTest, WarnEntryWarnsAndNamesTheDefault) {
  ::testing::internal::CaptureStderr();
  // The alias leads to a WARN entry; the warning names that entry and the table's first entry as
  // the one used.
  Resolve({"-server KNOWN", "-turbo ALIASED_TO -client", "-client WARN"}, {"java", "-turbo"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: client VM not supported; server VM will be used\n");
}

TEST_F(VmTypeTest, DefaultEntryIsUsedByItsOwnNameOnThisPlatform) {
  // The default entry is of type IF_SERVER_CLASS; the trace shows the server-class check returning
  // false, and the entry's own name, client, is used.
  KnownVMTable table = test::Table({"-client IF_SERVER_CLASS -server", "-server KNOWN"});
  test::Record record({}, test::kToolWrapper);
  _launcher_debug = true;
  ::testing::internal::CaptureStdout();
  EXPECT_STREQ(CheckJvmType(table, &record.line), "client");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "ServerClassMachine: returns default value of false\nDefault VM: client\n");
  _launcher_debug = false;
  // The first entry is an alias, but as the default it is used by name without being followed.
  EXPECT_EQ(Resolve({"-first ALIASED_TO -second", "-second KNOWN"}, {"java"}).vmType, "first")
      << "a default entry of any type is used by its name";
}

TEST_F(VmTypeTest, EmptyDefaultNameStaysEmptyAndIsNotReadPast) {
  // The only line begins with a space, and the default name comes out empty.
  EXPECT_EQ(Resolve({" # no comment"}, {"java"}).vmType, "");
}

TEST_F(VmTypeTest, RefusalsEndTheRunWithTheirMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> table;
    std::string request;
    std::string message;
  };
  const Case cases[] = {
      {"ErrorEntry", kTable, "-green", "Error: green VM not supported\n"},
      {"ErrorThroughAlias", {"-s KNOWN", "-a ALIASED_TO -e", "-e ERROR"}, "-a", "Error: e VM not supported\n"},
      {"Cycle", {"-s KNOWN", "-a ALIASED_TO -b", "-b ALIASED_TO -a"}, "-a",
       "Error: Corrupt jvm.cfg file; cycle in alias list.\n"},
      {"AliasedToItself", {"-s KNOWN", "-a ALIASED_TO -a"}, "-a",
       "Error: Corrupt jvm.cfg file; cycle in alias list.\n"},
      {"AliasWithoutDash", {"-s KNOWN", "-a ALIASED_TO s"}, "-a", "Error: Unable to resolve VM alias s\n"},
  };
  for (const Case& c : cases) {
    // Each case runs in a child process; the anchored pattern requires stderr to be exactly the
    // message.
    EXPECT_EXIT(Resolve(c.table, {"java", c.request}), ::testing::ExitedWithCode(1), "^" + c.message + "$")
        << c.name;
  }
}

TEST_F(VmTypeTest, LongestAliasChainTheTableAllowsResolves) {
  // Every entry but the last is an alias of the next: count - 1 hops, within the limit.
  std::vector<std::string> table = {"-v0 KNOWN"};
  // Adds 11 alias lines, -v1 through -v11, each pointing to the next; starting at -v1 the chain
  // takes 11 hops to the KNOWN entry -v12.
  for (int i = 1; i < 12; i++) table.push_back("-v" + std::to_string(i) + " ALIASED_TO -v" + std::to_string(i + 1));
  table.push_back("-v12 KNOWN");
  EXPECT_EQ(Resolve(table, {"java", "-v1"}).vmType, "v12");
}

}  // namespace
