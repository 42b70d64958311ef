// Runs a program as a child process and collects how it ended and what it
// wrote, so that tests can check all of it and show all of it on failure.
#ifndef TESTS_SUPPORT_RUN_PROCESS_H
#define TESTS_SUPPORT_RUN_PROCESS_H

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ProcessSpec {
  // argv[0] is also the program to execute (a path, never searched for) unless `program` is given.
  std::vector<std::string> argv;
  // The child's environment; nullopt passes this process's environment on.
  std::optional<std::vector<std::string>> env;
  // Start the child with SIGABRT ignored instead of at its default action.
  bool ignore_sigabrt = false;
  // The path executed, when it differs from argv[0].
  std::string program = {};
  // The child's working directory; this process's when empty.
  std::string cwd = {};
  // A child still running after this many seconds is killed, so that a launcher that loops fails its test.
  int timeout_seconds = 120;
  // Standard error goes into the standard output pipe, as with 2>&1: `out` holds both streams in the order
  // their writes arrived, and `err` stays empty.
  bool stderr_to_stdout = false;
  // Signals for the child, each sent once standard output holds its text, in order, to the child's process group
  // as from a key at a terminal: the child then leads a process group of its own.
  std::vector<std::pair<std::string, int>> signals_after_output = {};
};

struct ProcessResult {
  std::vector<std::string> argv;
  // Empty when the program started; otherwise why it could not be started.
  std::string start_error;
  int wait_status = 0;
  bool timed_out = false;
  std::string out;
  std::string err;

  bool started() const { return start_error.empty(); }
  // The exit status, or -1 when the process did not exit normally.
  int status() const;
  // Everything known about the run, for failure messages.
  std::string describe() const;
};

// Runs the program to its end. The child gets /dev/null as standard input,
// no core files, an empty signal mask and SIGABRT at its default action unless
// the caller asks for it to be ignored.
ProcessResult run_process(const ProcessSpec& spec);

// Assertions for EXPECT_TRUE/ASSERT_TRUE that print the whole run on failure.
::testing::AssertionResult ExitedWith(const ProcessResult& result, int code);
::testing::AssertionResult KilledBySignal(const ProcessResult& result, int signal_number);
::testing::AssertionResult WroteNothing(const ProcessResult& result);
::testing::AssertionResult WroteNothingToStdout(const ProcessResult& result);

}  // namespace test_support

#endif
