#!/bin/sh
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer),
# replays every saved regression input, then fuzzes each target for FUZZ_SECONDS (default 20) over a copy of
# its seed corpus, so the repository stays as it is. Fails on any crash, leak, timeout, memory blow-up or
# sanitizer report; the input that caused it is kept under build/fuzz/artifacts/<target>/.
#
#   FUZZ_SECONDS=120 scripts/fuzz.sh            # longer runs
#   scripts/fuzz.sh version jar_unpack          # only some targets
#
# A crash found here becomes a regression case: copy the artifact into fuzz/regressions/<target>/.
set -eu
cd "$(dirname "$0")/.."

# Debian 12: "clang" is clang 14, and libclang-rt-14-dev holds libFuzzer and the sanitizer runtimes.
scripts/apt-install cmake make clang libclang-rt-14-dev zlib1g-dev

seconds=${FUZZ_SECONDS:-20}
# Each target and the longest input it is given: enough for its largest meaningful input, small enough to
# keep runs fast. A jvm.cfg line longer than the reader's 4,115-byte buffer arrives in pieces.
all="jvm_cfg:9000 stack_size:64 version:256 manifest_text:4096 zip_manifest:16384 jar_unpack:16384 command_line:2048 arg_file:4096 jar_attributes:512 tool_definition:2048"
if [ $# -gt 0 ]; then
  selected=""
  for name in "$@"; do
    match=$(printf '%s\n' $all | grep "^$name:" || true)
    [ -n "$match" ] || { echo "No fuzz target named $name" >&2; exit 2; }
    selected="$selected $match"
  done
else
  selected=$all
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_targets

bin=build/fuzz/fuzz
artifacts=build/fuzz/artifacts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# The targets make their scratch directories in TMPDIR; one left by a crashed run goes with the rest.
export TMPDIR="$work"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
common="-timeout=10 -rss_limit_mb=2048"

failed=""
for entry in $selected; do
  name=${entry%%:*}
  max_len=${entry#*:}
  mkdir -p "$artifacts/$name"
  log="$work/$name.log"

  regressions=fuzz/regressions/$name
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    # Given files, libFuzzer runs each of them once.
    if ! "$bin/fuzz_$name" $common "$regressions"/* >"$log" 2>&1; then
      tail -n 60 "$log" >&2
      echo "FAIL $name: a regression input fails again" >&2
      failed="$failed $name"
      continue
    fi
    echo "$name: $(ls "$regressions" | wc -l) regression inputs pass"
  fi

  mkdir -p "$work/$name"
  cp fuzz/corpus/"$name"/* "$work/$name/"
  if "$bin/fuzz_$name" $common -max_len="$max_len" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name/" "$work/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -n 's/.*cov: \([0-9]*\) ft: \([0-9]*\) corp: \([^ ]*\).*/\1 edges, \2 features, corpus \3/p')
    echo "$name: ${runs:-?} runs in ${seconds}s, $coverage"
  else
    tail -n 60 "$log" >&2
    echo "FAIL $name: see the report above; the input is in $artifacts/$name/" >&2
    failed="$failed $name"
  fi
done

if [ -n "$failed" ]; then
  echo "Fuzzing failed:$failed" >&2
  exit 1
fi
echo "Fuzzing passed: no crash, leak, timeout or sanitizer report"
