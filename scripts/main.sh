#!/bin/sh
# Builds the launcher and a runtime image around a Java VM of this machine, then runs the stand-in tool on it.
set -eu
cd "$(dirname "$0")/.."
scripts/apt-install cmake make g++ zlib1g-dev
cmake --preset default -DBUILD_TESTING=OFF
cmake --build --preset default
image=build/default/image
if [ ! -x "$image/bin/launcher" ]; then
  echo "No Java VM was found under /usr/lib/jvm, so there is no runtime image to run." >&2
  exit 1
fi
set -x
"$image/bin/launcher" -J-version
"$image/bin/launcher" in.jar out.pack.gz "two words"
