#!/bin/sh
# The Debian package installed, upgraded and purged by dpkg as on a user's machine, but on a throw-away view of
# this machine's root: an overlay whose changes go to a memory file system in a private mount namespace, gone
# when the check ends, so the machine itself never changes. In the view the installation is its VM's Java home,
# the child VMs of a program are ours, the machine's `java` alternative can be ours (and Debian's gradle builds
# on it), an administrator's options survive the upgrade, another VM installation behind the runtime's directory runs, and a purge leaves nothing.
# Every command in the view runs with the stubs of tests/support/without_installation_launchers.sh over each
# installation's bin/.
#
# check_package_install.sh <cpack> <build dir> <package> <version> <runtime home> <test classes> <guard script>
#                          [<another VM's home>]
# Exit status 77: skipped, with the reason on standard output.
set -eu
cpack=$1 build=$2 pkg=$3 version=$4 runtime_home=$5 classes=$6 guard=$7 other_home=${8:-}

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

if [ -z "${PACKAGE_INSTALL_WORK:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "dpkg installs only as root, even into a throw-away view of the root"
  command -v dpkg >/dev/null 2>&1 || skip "dpkg is missing"
  unshare -m --propagation private true 2>/dev/null || skip "no private mount namespace can be made here"
  grep -qw overlay /proc/filesystems || skip "the kernel has no overlay file system"
  [ -e "$runtime_home/lib/server/libjvm.so" ] || skip "no $runtime_home on this machine for the package to use"
  work=$(mktemp -d "${TMPDIR:-/tmp}/package-install-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/debs" "$work/tmp" "$work/view"
  for v in "$version" "$version.1"; do
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/built" -D CPACK_PACKAGE_VERSION="$v" \
      >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack $v"; }
    mv "$work/built/${pkg}_${v}_amd64.deb" "$work/debs/"
  done
  PACKAGE_INSTALL_WORK=$work unshare -m --propagation private "$0" "$@"
  exit
fi

# Inside the namespace: the view of the root, with what the check needs at the same paths as outside.
work=$PACKAGE_INSTALL_WORK
view=$work/view
mount -t tmpfs tmpfs "$view"
mkdir "$view/upper" "$view/work" "$view/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$view/upper,workdir=$view/work" "$view/root"
r=$view/root
mount -t proc proc "$r/proc"
mount --rbind /dev "$r/dev"
for dir in "$work/debs" "$work/tmp" "$classes" "$(dirname "$guard")"; do
  mkdir -p "$r$dir"
  mount --bind "$dir" "$r$dir"
done
h=/usr/lib/$pkg

# in_view <expected status> <command...>: runs in the view without installation launchers; output in $out.
out=$work/out
in_view() {
  expected=$1; shift
  status=0
  TMPDIR=$work/tmp "$guard" "$r/usr/lib/jvm" -- chroot "$r" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LC_ALL=C.UTF-8 TMPDIR=/tmp "$@" >"$out" 2>&1 </dev/null || status=$?
  [ "$status" = "$expected" ] || { cat "$out"; fail "$* ended with $status, not $expected"; }
  ! grep -q '^GUARD' "$out" || { cat "$out"; fail "$* started an installation's own launcher"; }
}
has() { grep -qxF -- "$1" "$out" || { cat "$out"; fail "no line \"$1\""; }; }
# The run of a Java program that starts a child VM through java.home: both are ours, with the options file.
children_are_ours() {
  in_view 0 env _JAVA_LAUNCHER_DEBUG=1 "$h/bin/java" -cp "$classes" fixtures.StartsChild java.home "$h"
  has "child: java.home=$h launcher=ZARN_STANDARD site.mark=$1 command=$h/bin/java"
  [ "$(grep -c "^Options file $h/lib/java.options: 1 options$" "$out")" = 2 ] ||
    { cat "$out"; fail "the options file was not read by both VMs"; }
}

in_view 0 dpkg -i "$work/debs/${pkg}_${version}_amd64.deb"
! grep -qiE '^dpkg: (warning|error)' "$out" || { cat "$out"; fail "dpkg -i warned"; }
echo "installed $version"
in_view 0 "$h/bin/java" -XshowSettings:properties -version
has "    java.home = $h"
echo "-Dsite.mark=admin" >>"$r/etc/$pkg/java.options"
children_are_ours admin
echo "java.home is the installation; a child VM is ours"

# The machine's java made ours: a program's child VM is ours through it too.
in_view 0 update-alternatives --set java "$h/bin/java"
in_view 0 java -XshowSettings:properties -version
has "    java.home = $h"
# Debian's gradle runs on the machine's java: a build of one task that compiles a class. A lib/tools.jar under
# java.home would make it take the installation for a development kit before release 9 and fail at once.
gradle_missing=yes
if [ -x "$r/usr/share/gradle/bin/gradle" ]; then
  gradle_missing=""
  project=$work/tmp/gradle-project
  mkdir -p "$project/src/main/java/demo"
  echo "rootProject.name = 'demo'" >"$project/settings.gradle"
  printf '%s\n' "apply plugin: 'java'" \
    "compileJava.doLast { println \"gradle java.home=\" + System.getProperty('java.home') }" >"$project/build.gradle"
  printf 'package demo;\npublic class Hi {}\n' >"$project/src/main/java/demo/Hi.java"
  in_view 0 env GRADLE_USER_HOME=/tmp/gradle-home gradle --offline --no-daemon --stacktrace -p "$project" compileJava
  has "gradle java.home=$h"
  [ -f "$project/build/classes/java/main/demo/Hi.class" ] || { cat "$out"; fail "gradle compiled no class"; }
  echo "gradle builds on the machine's java"
fi

in_view 0 dpkg -i "$work/debs/${pkg}_${version}.1_amd64.deb"
! grep -qiE '^dpkg: (warning|error)' "$out" || { cat "$out"; fail "the upgrade warned"; }
grep -qx -- "-Dsite.mark=admin" "$r/etc/$pkg/java.options" || fail "the upgrade lost the administrator's option"
in_view 0 update-alternatives --query java
has "Value: $h/bin/java"
children_are_ours admin
echo "upgraded to $version.1, options and alternative kept"

# Another VM installation behind the runtime's directory, as an upgrade of the runtime package leaves the same
# paths with other files: the installation follows it.
if [ -n "$other_home" ]; then
  mount --bind "$other_home" "$r$runtime_home"
  in_view 0 "$h/bin/java" -XshowSettings:properties -version
  has "    java.home = $h"
  has "    java.version = $(sed -n 's/^JAVA_VERSION="\(.*\)"$/\1/p' "$other_home/release")"
  children_are_ours admin
  umount "$r$runtime_home"
  echo "another VM behind $runtime_home runs"
fi

in_view 0 dpkg --purge "$pkg"
! grep -qiE '^dpkg: (warning|error)' "$out" || { cat "$out"; fail "the purge warned"; }
for gone in "$h" "/etc/$pkg" /usr/bin/launcher "/usr/share/doc/$pkg"; do
  [ ! -e "$r$gone" ] && [ ! -L "$r$gone" ] || fail "the purge left $gone"
done
in_view 0 update-alternatives --list java
! grep -q "$h" "$out" || { cat "$out"; fail "the purge left the java alternative"; }
left=$(find "$view/upper" -name "*$pkg*" | sed "s|^$view/upper||")
[ -z "$left" ] || fail "the purge left: $left"
echo "purged, nothing left"
[ -z "$gradle_missing" ] || skip "Debian's gradle is not installed (package gradle): all else passed"
