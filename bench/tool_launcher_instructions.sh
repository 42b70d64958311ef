#!/bin/sh
# Instructions up to VM creation of the tool-launcher started as mvn (reading lib/mvn.tool) against the compiled
# mvn of the same definition, counted with callgrind in every image of the run, in one fixture installation
# whose VM library refuses creation: bin/mvn is the one or the other, so every path has the same length.
# bench/tool_launcher_instructions.sh <build directory> [rounds]
set -eu
build=$(cd "$1" && pwd)
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/fixture
mkdir -p "$home/bin" "$home/lib/amd64/strov" "$home/lib/amd64/server"
cp "$build/support/libstrov.so" "$home/lib/amd64/strov/"
cc -shared -fPIC -o "$home/lib/amd64/server/libjvm.so" "$(dirname "$0")/refusing_jvm.c"
echo "-server KNOWN" >"$home/lib/amd64/jvm.cfg"
: >"$home/lib/amd64/libjava.so"
cp "$build/tests/tool_files/mvn.tool" "$home/lib/mvn.tool"
preset="LD_LIBRARY_PATH=$home/lib/amd64/server:$home/lib/amd64:$home/../lib/amd64"

# The instructions of every image of one run, summed: an image that executes the launcher again is dumped
# before the execve, into a file of its own.
count() {
  rm -f "$work"/cg.*
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$@" valgrind --tool=callgrind --trace-children=yes --dump-before=execve \
    --callgrind-out-file="$work/cg.%p" "$home/bin/mvn" -o -B validate >/dev/null 2>&1 || true
  cat "$work"/cg.* | sed -n 's/^summary: //p' | awk '{ s += $1 } END { print s }'
}

for launcher in compiled file; do
  if [ $launcher = compiled ]; then cp "$build/launcher/mvn" "$home/bin/mvn"; else cp "$build/launcher/tool-launcher" "$home/bin/mvn"; fi
  for i in $(seq "$rounds"); do
    echo "$launcher: re-executed (2 images) $(count) search path preset (1 image) $(count "$preset")"
  done
done
