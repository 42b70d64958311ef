// Runs the host builds of the two samples as separate processes.
#include "run_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::ExitedWith;
using test_support::KilledBySignal;
using test_support::ProcessResult;
using test_support::ProcessSpec;
using test_support::run_process;
using test_support::WroteNothing;

// Builds an argv of 2010 entries: the program path, nine edge-case arguments (empty, a lone space,
// help-style flags, tab and newline, a non-UTF-8 entry and a 65536-character string), then 2000
// numbered ones.
std::vector<std::string> many_arguments(const std::string& program) {
  std::vector<std::string> argv = {program, "", " ", "-h", "--help", "/?", "-version",
                                   "a\tb\nc", "\xff\xfe non-UTF-8", std::string(65536, 'x')};
  for (int i = 0; i < 2000; ++i) argv.push_back("argument-" + std::to_string(i));
  return argv;
}

// The name becomes the test-name suffix through the naming lambda below, and spec is handed
// unchanged to run_process.
struct DoublerRun {
  const char* name;
  ProcessSpec spec;
};

// Lets gtest print a parameter by its name in failure output instead of dumping the struct's
// bytes.
void PrintTo(const DoublerRun& run, std::ostream* out) { *out << run.name; }

class SamplesDoublerHost : public ::testing::TestWithParam<DoublerRun> {};

TEST_P(SamplesDoublerHost, WritesNothingAndExitsZero) {
  const ProcessResult result = run_process(GetParam().spec);
  EXPECT_TRUE(ExitedWith(result, 0));
  EXPECT_TRUE(WroteNothing(result));
}

// Every doubler case keeps the spec's last flag false, so all four must exit with status 0 and
// write nothing.
INSTANTIATE_TEST_SUITE_P(
    Invocations, SamplesDoublerHost,
    ::testing::Values(
        DoublerRun{"NoArguments", {{SAMPLES_DOUBLER}, std::nullopt, false}},
        DoublerRun{"ManyArguments", {many_arguments(SAMPLES_DOUBLER), std::nullopt, false}},
        DoublerRun{"EmptyEnvironment", {{SAMPLES_DOUBLER}, std::vector<std::string>{}, false}},
        DoublerRun{"ArgumentsAndOddEnvironment",
                   {{SAMPLES_DOUBLER, "1", "2"},
                    std::vector<std::string>{"NOEQUALS", "=", "LANG=C", "EMPTY="},
                    false}}),
    [](const ::testing::TestParamInfo<DoublerRun>& run) { return run.param.name; });

struct AborterRun {
  const char* name;
  ProcessSpec spec;
  // Chooses which outcome the test checks; both outcomes also require that nothing was written.
  bool expect_abort;  // otherwise a normal exit with status 0
};

void PrintTo(const AborterRun& run, std::ostream* out) { *out << run.name; }

class SamplesAborterHost : public ::testing::TestWithParam<AborterRun> {};

TEST_P(SamplesAborterHost, EndsByAbortUnlessItIsIgnored) {
  const AborterRun& run = GetParam();
  const ProcessResult result = run_process(run.spec);
  if (run.expect_abort) {
    EXPECT_TRUE(KilledBySignal(result, SIGABRT));
  } else {
    EXPECT_TRUE(ExitedWith(result, 0));
  }
  EXPECT_TRUE(WroteNothing(result));
}

// Arguments, including "--no-abort", and an empty environment do not change the expected SIGABRT;
// only AbortIgnored, the one case whose spec sets its last flag, expects exit status 0.
INSTANTIATE_TEST_SUITE_P(
    Invocations, SamplesAborterHost,
    ::testing::Values(
        AborterRun{"Default", {{SAMPLES_ABORTER}, std::nullopt, false}, true},
        AborterRun{"WithArgumentsAndEmptyEnvironment",
                   {{SAMPLES_ABORTER, "--no-abort", "0"}, std::vector<std::string>{}, false},
                   true},
        AborterRun{"AbortIgnored", {{SAMPLES_ABORTER}, std::nullopt, true}, false}),
    [](const ::testing::TestParamInfo<AborterRun>& run) { return run.param.name; });

}  // namespace
