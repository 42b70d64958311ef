#!/bin/sh
# Builds everything and runs every test: unit, end-to-end with the fake VM and with each real VM, samples.
set -eu
cd "$(dirname "$0")/.."
# The Java library packages only fill /usr/share/java with real JARs for the manifest reader's corpus test;
# maven is the real tool the family of launchers runs (it brings no VM of its own here); xvfb and imagemagick
# give the splash-screen test a virtual screen and its screenshots; dpkg-dev, file and lintian make and judge
# the Debian package, man-db and groff render the manual pages. The surefire, compiler and resources plugins and
# JUnit 4 of Debian's Maven repository let Maven run a project's tests in a VM it forks through java.home;
# openssl makes the certificate of the TLS server that a runtime image's class library talks to. gradle (4.4) is a
# real client of a Java home: it takes a lib/tools.jar there for the mark of an old development kit, and its
# build with a runtime image as JAVA_HOME, or with the package's java as the machine's, shows there is none.
# groovy, tomcat10-common (tomcat's script that looks for a runtime), libbatik-java (scripts of java-wrappers), ant
# and plantuml (whose script tests the home for the GUI library, under xvfb with xauth) are the start scripts that
# must pick the package's home once it is chosen, and the sweep's subset; none brings a VM (plantuml brings
# default-jre-headless, whose link /usr/lib/jvm/default-java names the machine's OpenJDK 17).
# libbyte-buddy-java is the library of a real launcher agent that changes the main class as it loads.
scripts/apt-install cmake make g++ zlib1g-dev libgtest-dev libgmock-dev python3 \
  libcommons-lang3-java libcommons-io-java libguava-java maven gradle \
  groovy tomcat10-common libbatik-java ant plantuml xauth libbyte-buddy-java \
  libsurefire-java libmaven-compiler-plugin-java libmaven-resources-plugin-java junit4 openssl \
  xvfb imagemagick valgrind dpkg-dev file lintian man-db groff-base \
  gcc-mingw-w64-i686 gcc-powerpc-linux-gnu libc6-dev-powerpc-cross qemu-user
cmake --preset default -DBUILD_TESTING=ON
cmake --build --preset default
ctest --preset default

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, but those that run a real VM (which
# handles some signals on purpose), valgrind, a set-user-ID copy or a process without /proc.
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize

# Every fuzz target for a bounded time (FUZZ_SECONDS, 20 by default), after replaying saved regression inputs.
scripts/fuzz.sh
