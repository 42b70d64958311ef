#!/bin/sh
# The Debian packages installed, upgraded and purged by dpkg as on a user's machine, but on a throw-away view of
# this machine's root: an overlay whose changes go to a memory file system in a private mount namespace, gone
# when the check ends, so the machine itself never changes. In the view the home in /usr/lib/jvm is its VM's Java
# home, the child VMs of a program are ours, update-java-alternatives lists the home and chooses it, and then the
# machine's `java`, /usr/lib/jvm/default-java, java-wrappers' scripts, groovy's and tomcat's start scripts (and
# Debian's gradle) run on it; an administrator's options survive the upgrade, another VM installation behind the
# runtime's directory runs, a purge leaves nothing and puts default-jre-headless's link back, and the installation
# of the former layout (a directory /usr/lib/<package>) becomes the link to the home with its java alternative.
# Every command in the view runs with the stubs of tests/support/without_installation_launchers.sh over each
# installation's bin/ but the home's.
#
# check_package_install.sh <cpack> <build dir> <package> <version> <runtime home> <test classes> <guard script>
#                          <home name> [<another VM's home>]
# Exit status 77: skipped, with the reason on standard output.
set -eu
cpack=$1 build=$2 pkg=$3 version=$4 runtime_home=$5 classes=$6 guard=$7 home_name=$8 other_home=${9:-}
kit=$pkg-kit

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
    mkdir "$work/debs/$v"
    mv "$work/built/${pkg}_${v}_amd64.deb" "$work/built/${kit}_${v}_amd64.deb" "$work/debs/$v/"
  done
  # Two packages of other makers: default-jre-headless's link /usr/lib/jvm/default-java, where the machine lacks
  # it, and the package's former layout, an installation directory /usr/lib/<package> with its java alternative.
  mkdir -p "$work/stand-in/DEBIAN" "$work/stand-in/usr/lib/jvm"
  printf 'Package: stand-in-default-java\nVersion: 1\nArchitecture: all\nMaintainer: Tests <tests@example.org>\nDescription: the link of default-jre-headless\n' \
    >"$work/stand-in/DEBIAN/control"
  ln -s "$(basename "$runtime_home")" "$work/stand-in/usr/lib/jvm/default-java"
  dpkg-deb --build --root-owner-group "$work/stand-in" "$work/debs/stand-in.deb" >/dev/null
  former=$work/former
  mkdir -p "$former/DEBIAN" "$former/usr/lib/$pkg/bin" "$former/usr/lib/$pkg/lib/amd64"
  printf 'Package: %s\nVersion: 1.0\nArchitecture: amd64\nMaintainer: Tests <tests@example.org>\nDescription: the former layout\n' \
    "$pkg" >"$former/DEBIAN/control"
  printf '#!/bin/sh\nset -e\n[ "$1" != configure ] || update-alternatives --install /usr/bin/java java /usr/lib/%s/bin/java 100\n' \
    "$pkg" >"$former/DEBIAN/postinst"
  printf '#!/bin/sh\nset -e\n[ "$1" != remove ] || update-alternatives --remove java /usr/lib/%s/bin/java\n' \
    "$pkg" >"$former/DEBIAN/prerm"
  chmod 755 "$former/DEBIAN/postinst" "$former/DEBIAN/prerm"
  printf '#!/bin/sh\nexit 0\n' >"$former/usr/lib/$pkg/bin/java"
  chmod 755 "$former/usr/lib/$pkg/bin/java"
  echo "-server KNOWN" >"$former/usr/lib/$pkg/lib/amd64/jvm.cfg"
  dpkg-deb --build --root-owner-group "$former" "$work/debs/former.deb" >/dev/null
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
h=/usr/lib/jvm/$home_name
debs() { echo "$work/debs/$1/${pkg}_$1_amd64.deb $work/debs/$1/${kit}_$1_amd64.deb"; }

# in_view <expected status> <command...>: runs in the view without installation launchers; output in $out.
out=$work/out
in_view() {
  expected=$1; shift
  status=0
  TMPDIR=$work/tmp "$guard" "$r/usr/lib/jvm" --keep "$r$h" -- chroot "$r" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LC_ALL=C.UTF-8 TMPDIR=/tmp "$@" >"$out" 2>&1 </dev/null || status=$?
  [ "$status" = "$expected" ] || { cat "$out"; fail "$* ended with $status, not $expected"; }
  ! grep -q '^GUARD' "$out" || { cat "$out"; fail "$* started an installation's own launcher"; }
}
has() { grep -qxF -- "$1" "$out" || { cat "$out"; fail "no line \"$1\""; }; }
quiet_dpkg() { ! grep -qiE '^(dpkg|update-alternatives): (warning|error)' "$out" || { cat "$out"; fail "$1 warned"; }; }
# The run of a Java program that starts a child VM through java.home: both are ours, with the options file.
children_are_ours() {
  in_view 0 env _JAVA_LAUNCHER_DEBUG=1 "$h/bin/java" -cp "$classes" fixtures.StartsChild java.home "$h"
  has "child: java.home=$h launcher=ZARN_STANDARD site.mark=$1 command=$h/bin/java"
  [ "$(grep -c "^Options file $h/lib/java.options: 1 options$" "$out")" = 2 ] ||
    { cat "$out"; fail "the options file was not read by both VMs"; }
}
alternative() { in_view 0 update-alternatives --query "$1"; sed -n 's/^Value: //p' "$out"; }
resolved() { chroot "$r" readlink -f "$1"; }

# default-jre-headless's link, as on most machines with Java programs.
[ -e "$r/usr/lib/jvm/default-java" ] || in_view 0 dpkg -i "$work/debs/stand-in.deb"
default_link=$(readlink "$r/usr/lib/jvm/default-java")
diversions_before=$(chroot "$r" dpkg-divert --list | sort)

in_view 0 dpkg -i $(debs "$version")
quiet_dpkg "dpkg -i"
echo "installed $version"
in_view 0 "$h/bin/java" -XshowSettings:properties -version
has "    java.home = $h"
echo "-Dsite.mark=admin" >>"$r/etc/$pkg/java.options"
children_are_ours admin
[ "$(resolved /usr/lib/jvm/default-java)" = "$(resolved "/usr/lib/jvm/$default_link")" ] ||
  fail "installing the package changed the machine's default-java to $(resolved /usr/lib/jvm/default-java)"
echo "java.home is the home; a child VM is ours; default-java is still the runtime's"

# The home chosen as the archive's runtimes are: the machine's java, its default-java, and the start scripts
# that look for a runtime in /usr/lib/jvm pick it without JAVA_HOME.
in_view 0 update-java-alternatives --list
grep -qE "^$home_name +100 +$h\$" "$out" || { cat "$out"; fail "update-java-alternatives --list does not show the home"; }
in_view 0 update-java-alternatives --set "$home_name"
[ ! -s "$out" ] || { cat "$out"; fail "update-java-alternatives --set said something"; }
in_view 0 java -XshowSettings:properties -version
has "    java.home = $h"
[ "$(resolved /usr/lib/jvm/default-java)" = "$h" ] || fail "default-java is not the home once chosen"
in_view 0 sh -c '. /usr/lib/java-wrappers/java-wrappers.sh && find_java_runtime && echo "JAVA_CMD=$JAVA_CMD"'
has "JAVA_CMD=$h/bin/java"
in_view 0 "$h/bin/java" -cp "$classes" fixtures.JavaHomeReader zones
missing=""
if [ -x "$r/usr/bin/groovy" ]; then
  in_view 0 groovy -e 'println "groovy java.home=" + System.getProperty("java.home")'
  has "groovy java.home=$h"
else
  missing="$missing groovy"
fi
if [ -f "$r/usr/libexec/tomcat10/tomcat-locate-java.sh" ]; then
  in_view 0 sh -c '. /usr/libexec/tomcat10/tomcat-locate-java.sh && readlink -f "$JAVA_HOME/bin/java"'
  has "$h/bin/java"
else
  missing="$missing tomcat10-common"
fi
echo "update-java-alternatives lists and chooses the home: java, default-java, java-wrappers, groovy, tomcat"
# Debian's gradle runs on the machine's java: a build of one task that compiles a class. A lib/tools.jar under
# java.home would make it take the installation for a development kit before release 9 and fail at once.
if [ -x "$r/usr/share/gradle/bin/gradle" ]; then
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
else
  missing="$missing gradle"
fi

in_view 0 dpkg -i $(debs "$version.1")
quiet_dpkg "the upgrade"
grep -qx -- "-Dsite.mark=admin" "$r/etc/$pkg/java.options" || fail "the upgrade lost the administrator's option"
[ "$(alternative java)" = "$h/bin/java" ] || fail "the upgrade lost the choice of java"
[ "$(resolved /usr/lib/jvm/default-java)" = "$h" ] || fail "the upgrade lost the choice of default-java"
children_are_ours admin
echo "upgraded to $version.1, options and alternatives kept"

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

# Back to the runtime package's own choice (nothing is run from it).
runtime_jinfo=$(grep -l "^hl java $runtime_home/bin/java\$" "$r"/usr/lib/jvm/.*.jinfo | head -n 1)
[ -n "$runtime_jinfo" ] || fail "no .jinfo file of the runtime $runtime_home"
runtime_jname=$(basename "$runtime_jinfo" .jinfo)
in_view 0 update-java-alternatives --set "${runtime_jname#.}"
[ "$(alternative java)" != "$h/bin/java" ] || fail "update-java-alternatives --set of the runtime left java ours"
[ "$(resolved /usr/lib/jvm/default-java)" = "$(resolved "/usr/lib/jvm/$default_link")" ] ||
  fail "update-java-alternatives --set of the runtime left default-java at $(resolved /usr/lib/jvm/default-java)"

# purged: purge_leaves_nothing <what was installed>
purge_leaves_nothing() {
  in_view 0 dpkg --purge "$kit" "$pkg"
  quiet_dpkg "the purge of $1"
  for gone in "$h" "/usr/lib/$pkg" "/etc/$pkg" /usr/bin/launcher "/usr/share/doc/$pkg" "/usr/lib/jvm/.$home_name.jinfo" \
              "/usr/lib/jvm/.default-java.$pkg"; do
    [ ! -e "$r$gone" ] && [ ! -L "$r$gone" ] || fail "the purge of $1 left $gone"
  done
  in_view 0 update-alternatives --list java
  ! grep -q "/$pkg\|$h" "$out" || { cat "$out"; fail "the purge of $1 left the java alternative"; }
  [ "$(readlink "$r/usr/lib/jvm/default-java")" = "$default_link" ] ||
    fail "the purge of $1 did not put back /usr/lib/jvm/default-java -> $default_link"
  [ "$(chroot "$r" dpkg-divert --list | sort)" = "$diversions_before" ] || fail "the purge of $1 left a diversion"
  left=$(find "$view/upper" -name "*$pkg*" | sed "s|^$view/upper||")
  [ -z "$left" ] || fail "the purge of $1 left: $left"
}
purge_leaves_nothing "$version.1"
echo "purged, nothing left, default-java back"

# An upgrade from the former layout: the directory becomes the link to the home, and a java alternative chosen
# there is the home's java.
in_view 0 dpkg -i "$work/debs/former.deb"
in_view 0 update-alternatives --set java "/usr/lib/$pkg/bin/java"
in_view 0 dpkg -i $(debs "$version")
quiet_dpkg "the upgrade from the former layout"
[ "$(readlink "$r/usr/lib/$pkg")" = "jvm/$home_name" ] || fail "/usr/lib/$pkg is not the link to the home"
[ "$(alternative java)" = "$h/bin/java" ] || fail "the java alternative of the former layout did not pass to the home"
in_view 0 java -XshowSettings:properties -version
has "    java.home = $h"
purge_leaves_nothing "the upgrade from the former layout"
echo "the former layout upgraded to the home, and purged"
[ -z "$missing" ] || skip "not installed here:$missing (scripts/test.sh installs them): all else passed"
