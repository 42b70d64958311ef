#!/bin/sh
# Builds the Debian package of the launchers (build/default/package/<package>_<version>_amd64.deb) and shows
# what lintian says about it. Install it with: apt-get install ./build/default/package/<file>.deb
set -eu
cd "$(dirname "$0")/.."
# dpkg-dev and file let cpack find the package's library dependencies; the Java runtime package is the one the
# package depends on, already on these machines (it brings the VM that compiles the tool classes).
scripts/apt-install cmake make g++ zlib1g-dev dpkg-dev file lintian
cmake --preset default -DBUILD_TESTING=OFF
cmake --build --preset default
if ! grep -q '^set(CPACK_GENERATOR' build/default/CPackConfig.cmake 2>/dev/null; then
  echo "No Java VM was found under /usr/lib/jvm to compile the tool classes, so there is no package." >&2
  exit 1
fi
(cd build/default && cpack -G DEB --config CPackConfig.cmake)
deb=$(ls build/default/package/*.deb)
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Installed-Size\):/\1:/p'
lintian "$deb"
echo "$deb"
