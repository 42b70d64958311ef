#!/bin/sh
# Instructions up to VM creation of the general launcher for an executable JAR (without module or agent attributes,
# and with a launcher agent) and for a main class, counted with callgrind in every image of the run, in one fixture
# installation whose VM library refuses creation.
# bench/jar_instructions.sh <build directory> [rounds]
set -eu
build=$(cd "$1" && pwd)
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/fixture
mkdir -p "$home/bin" "$home/lib/amd64/strov" "$home/lib/amd64/server" "$work/jar/META-INF" "$work/agent/META-INF"
cp "$build/support/libstrov.so" "$home/lib/amd64/strov/"
cp "$build/launcher/java" "$home/bin/java"
cc -shared -fPIC -o "$home/lib/amd64/server/libjvm.so" "$(dirname "$0")/refusing_jvm.c"
echo "-server KNOWN" >"$home/lib/amd64/jvm.cfg"
: >"$home/lib/amd64/libjava.so"
printf 'JAVA_VERSION="25.0.3"\n' >"$home/release"
printf 'Manifest-Version: 1.0\nMain-Class: app.Main\nCreated-By: bench\n\n' >"$work/jar/META-INF/MANIFEST.MF"
printf 'Manifest-Version: 1.0\nMain-Class: app.Main\nLauncher-Agent-Class: app.Agent\nCan-Redefine-Classes: true\nBoot-Class-Path: lib/helper.jar\n\n' \
  >"$work/agent/META-INF/MANIFEST.MF"
(cd "$work/jar" && cmake -E tar cf "$work/app.jar" --format=zip META-INF)
(cd "$work/agent" && cmake -E tar cf "$work/agent.jar" --format=zip META-INF)
preset="LD_LIBRARY_PATH=$home/lib/amd64/server:$home/lib/amd64:$home/../lib/amd64"

# The instructions of every image of one run, summed: an image that executes the launcher again is dumped
# before the execve, into a file of its own.
count() {
  rm -f "$work"/cg.*
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$@" >/dev/null 2>&1 || true
  cat "$work"/cg.* | sed -n 's/^summary: //p' | awk '{ s += $1 } END { print s }'
}
callgrind() {
  echo valgrind --tool=callgrind --trace-children=yes --dump-before=execve --callgrind-out-file="$work/cg.%p" \
    "$home/bin/java"
}

for i in $(seq "$rounds"); do
  echo "-jar app.jar: re-executed $(count $(callgrind) -jar "$work/app.jar") preset $(count "$preset" $(callgrind) -jar "$work/app.jar")"
  echo "-jar agent.jar: re-executed $(count $(callgrind) -jar "$work/agent.jar") preset $(count "$preset" $(callgrind) -jar "$work/agent.jar")"
  echo "-cp /tmp Main: re-executed $(count $(callgrind) -cp /tmp Main) preset $(count "$preset" $(callgrind) -cp /tmp Main)"
done
