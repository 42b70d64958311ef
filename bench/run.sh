#!/bin/sh
# The start-up benchmark in one command: installs what is missing, builds the launcher, its runtime image and
# the benchmark's programs, then measures (bench/bench.py) and prints the table, also written to
# build/bench/results.md. Arguments choose parts (1 2 3 4 5 6 7; all by default); part 5 draws the start-up
# picture, docs/startup-time.png; part 7 runs the machine's Maven. Rounds can be changed with BENCH_VM_ROUNDS,
# BENCH_ROUNDS, BENCH_JAR_ROUNDS, BENCH_PICTURE_ROUNDS, BENCH_TOOL_ROUNDS, BENCH_FIRST_ROUNDS and
# BENCH_LONG_ROUNDS.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/apt-install cmake g++ zlib1g-dev libbenchmark-dev valgrind unzip time python3 python3-matplotlib maven \
  libgtest-dev libgmock-dev

# The test build: it defines the Maven tool launcher with a class-data archive (mvn-cds) that part 7 runs.
cmake --preset default -DBUILD_TESTING=ON >/dev/null
cmake --build --preset default --target launcher java strov compile-java image mvn-cds mvn-cds-c1 >/dev/null

out=build/bench
mkdir -p "$out/bin" "$out/classes"
flags="-O2 -Wall -Wextra -Wl,--as-needed"
cxx="g++ -std=c++20 $flags -Ilauncher/interfaces"
strov="-Lbuild/default/support -lstrov -Wl,-rpath,$root/build/default/support"
gcc $flags -o "$out/bin/noop" bench/noop.c
gcc $flags -shared -fPIC -o "$out/bin/librefusing_jvm.so" bench/refusing_jvm.c
$cxx -o "$out/bin/interleave" bench/interleave.cc
$cxx -fno-exceptions -fno-rtti -o "$out/bin/jni_floor" bench/jni_floor.cc -ldl -pthread
$cxx -fno-exceptions -fno-rtti -o "$out/bin/read_manifest" bench/read_manifest.cc $strov
$cxx -o "$out/bin/strov_inprocess" bench/strov_inprocess.cc $strov -lbenchmark -pthread

exec /usr/bin/python3 bench/bench.py "$@"
