#!/bin/sh
# The Debian package as a user gets it: made with cpack, its control data and file list read back with dpkg-deb,
# judged by lintian, then unpacked into a scratch root (never installed on this machine) where the commands of
# /usr/bin start the launchers on the VM of the runtime package it depends on, and the installation is that VM's
# Java home.
#
# check_package.sh <cpack> <build dir> <package> <version> <runtime package> <runtime home> <test classes>
#                  <launchers, ';'-separated> <commands offered as alternatives, ';'-separated>
# Exit status 77: skipped, with the reason on standard output.
set -eu
cpack=$1 build=$2 pkg=$3 version=$4 runtime_pkg=$5 runtime_home=$6 classes=$7
family=$(echo "$8" | tr ';' ' ') alternatives=" $(echo "$9" | tr ';' ' ') "

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
for tool in dpkg-deb lintian update-alternatives; do
  command -v $tool >/dev/null 2>&1 || skip "$tool is missing (scripts/test.sh installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/package-check-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/built" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/built/${pkg}_${version}_amd64.deb
[ -f "$deb" ] || fail "cpack made no $deb"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Control data.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case ", $depends," in *", $runtime_pkg,"*) ;; *) fail "Depends does not name $runtime_pkg" ;; esac
case "$depends" in *"libc6 (>= "*) ;; *) fail "Depends does not name the C library" ;; esac
case ", $depends," in *", zlib1g,"*) ;; *) fail "Depends does not name zlib, which the support library opens" ;; esac
dpkg-deb -e "$deb" "$work/control"
expected_conffiles=""
for name in $family; do
  [ "$name" = tool-launcher ] || expected_conffiles="$expected_conffiles/etc/$pkg/$name.options
"
done
[ "$(cat "$work/control/conffiles")" = "$(printf %s "$expected_conffiles")" ] ||
  fail "conffiles: $(cat "$work/control/conffiles")"
for script in postinst prerm; do
  [ "$(stat -c %a "$work/control/$script")" = 755 ] || fail "$script is not 0755"
done

# Every file with its mode, every link with its target.
h=./usr/lib/$pkg
dpkg-query -L "$runtime_pkg" >"$work/runtime-files" 2>/dev/null ||
  skip "$runtime_pkg is not installed here: the files of the Java home it makes cannot be told"
runtime_entries=$(sed -n "s|^$runtime_home/||p" "$work/runtime-files" | grep -E '^(lib/)?[^/]+$' |
  grep -vxE 'bin|lib|include|man|lib/jvm\.cfg.*|lib/libjli\.so|lib/jexec|lib/jar\.binfmt' | sort -u)
echo "$runtime_entries" | grep -qx lib/modules || fail "$runtime_pkg installs no lib/modules in $runtime_home"
{
  cat <<EOF
drwxr-xr-x ./etc/
drwxr-xr-x ./etc/$pkg/
drwxr-xr-x ./usr/
drwxr-xr-x ./usr/bin/
drwxr-xr-x ./usr/lib/
drwxr-xr-x $h/
drwxr-xr-x $h/bin/
lrwxrwxrwx $h/classes -> ../../share/$pkg/classes
drwxr-xr-x $h/lib/
drwxr-xr-x $h/lib/amd64/
-rw-r--r-- $h/lib/amd64/jvm.cfg
lrwxrwxrwx $h/lib/amd64/libjava.so -> ../../../jvm/$(basename "$runtime_home")/lib/libjava.so
drwxr-xr-x $h/lib/amd64/server/
-rw-r--r-- $h/lib/amd64/server/Xusage.txt
lrwxrwxrwx $h/lib/amd64/server/libjvm.so -> ../../../../jvm/$(basename "$runtime_home")/lib/server/libjvm.so
drwxr-xr-x $h/lib/amd64/strov/
-rw-r--r-- $h/lib/amd64/strov/libstrov.so
lrwxrwxrwx $h/lib/tools.jar -> ../../../share/$pkg/lib/tools.jar
drwxr-xr-x $h/man/
drwxr-xr-x $h/man/man1/
-rw-r--r-- $h/man/man1/java.1.gz
drwxr-xr-x ./usr/share/
drwxr-xr-x ./usr/share/doc/
drwxr-xr-x ./usr/share/doc/$pkg/
-rw-r--r-- ./usr/share/doc/$pkg/changelog.gz
-rw-r--r-- ./usr/share/doc/$pkg/copyright
drwxr-xr-x ./usr/share/lintian/
drwxr-xr-x ./usr/share/lintian/overrides/
-rw-r--r-- ./usr/share/lintian/overrides/$pkg
drwxr-xr-x ./usr/share/man/
drwxr-xr-x ./usr/share/man/man1/
-rw-r--r-- ./usr/share/man/man1/launcher.1.gz
-rw-r--r-- ./usr/share/man/man1/tool-launcher.1.gz
-rwxr-xr-x $h/bin/tool-launcher
lrwxrwxrwx ./usr/bin/tool-launcher -> ../lib/$pkg/bin/tool-launcher
drwxr-xr-x ./usr/share/$pkg/
drwxr-xr-x ./usr/share/$pkg/classes/
drwxr-xr-x ./usr/share/$pkg/classes/zarn/
drwxr-xr-x ./usr/share/$pkg/classes/zarn/misc/
-rw-r--r-- ./usr/share/$pkg/classes/zarn/misc/LauncherAgent.class
-rw-r--r-- ./usr/share/$pkg/classes/zarn/misc/Modules.class
-rw-r--r-- ./usr/share/$pkg/classes/zarn/misc/Settings.class
-rw-r--r-- ./usr/share/$pkg/classes/zarn/misc/ShutdownCause.class
-rw-r--r-- ./usr/share/$pkg/classes/zarn/misc/SourceLauncher\$MemoryFile.class
-rw-r--r-- ./usr/share/$pkg/classes/zarn/misc/SourceLauncher\$MemoryFiles.class
-rw-r--r-- ./usr/share/$pkg/classes/zarn/misc/SourceLauncher.class
-rw-r--r-- ./usr/share/$pkg/classes/zarn/misc/Version.class
drwxr-xr-x ./usr/share/$pkg/lib/
-rw-r--r-- ./usr/share/$pkg/lib/tools.jar
EOF
  # The installation is a Java home around the runtime: a link for each entry of the runtime package's installation,
  # at its top and in lib/, but for the installation's own commands and what only they use.
  runtime=$(basename "$runtime_home")
  for entry in $runtime_entries; do
    case $entry in
      lib/*) echo "lrwxrwxrwx $h/$entry -> ../../jvm/$runtime/$entry" ;;
      *) echo "lrwxrwxrwx $h/$entry -> ../jvm/$runtime/$entry" ;;
    esac
  done
  for name in $family; do
    [ "$name" = tool-launcher ] && continue
    echo "-rw-r--r-- ./etc/$pkg/$name.options"
    echo "-rwxr-xr-x $h/bin/$name"
    echo "lrwxrwxrwx $h/lib/$name.options -> /etc/$pkg/$name.options"
    case "$alternatives" in *" $name "*) ;; *) echo "lrwxrwxrwx ./usr/bin/$name -> ../lib/$pkg/bin/$name" ;; esac
  done
} | sort >"$work/expected"
dpkg-deb -c "$deb" | awk '{ $2 = $3 = $4 = $5 = ""; print }' | tr -s ' ' | sort >"$work/listed"
diff -u "$work/expected" "$work/listed" || fail "the package's files differ from the expected list (- expected, + packed)"

# lintian: no error; every warning it cannot avoid is overridden in the package with its reason.
lintian "$deb" 2>&1 | grep -v '^running with root privileges' >"$work/lintian" || true
cat "$work/lintian"
! grep -q '^[EW]: ' "$work/lintian" || fail "lintian reports errors or warnings"

# A scratch root holding the package and, standing in for the dependency, the machine's own runtime package.
[ -e "$runtime_home/lib/server/libjvm.so" ] || skip "no $runtime_home from $runtime_pkg on this machine to run on"
root=$work/root
dpkg-deb -x "$deb" "$root"
mkdir -p "$root/usr/lib/jvm"
ln -s "$runtime_home" "$root/usr/lib/jvm/$(basename "$runtime_home")"
# In the scratch root the configuration file is the root's own, as it is on an installed system.
ln -sf "../../../../etc/$pkg/launcher.options" "$root/usr/lib/$pkg/lib/launcher.options"

run() {  # run <expected status> <command...>: output in $work/out and $work/err
  expected=$1; shift
  status=0
  env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = "$expected" ] || { cat "$work/out" "$work/err"; fail "$* ended with $status, not $expected"; }
}
run 0 "$root/usr/bin/launcher" -J-version
grep -q '^launcher release ' "$work/err" || fail "no release from launcher -J-version"
run 0 "$root/usr/bin/launcher" in.jar out.pack.gz
grep -qx '  \[0\] --pack' "$work/out" || fail "the stand-in tool did not get --pack"
grep -qx "  application.home = $root/usr/lib/$pkg" "$work/out" || fail "the launcher did not find its installation"

# The shipped options file is all comments; an administrator's -Xmx reaches the VM, and the user's still wins.
run 0 env _JAVA_LAUNCHER_DEBUG=1 "$root/usr/bin/launcher" -J-cp "-J$classes" -Jfixtures.MaxMemory
grep -qx "Options file $root/usr/lib/$pkg/lib/launcher.options: 0 options" "$work/out" ||
  fail "the shipped options file was not read as empty"
echo "-Xmx96m" >>"$root/etc/$pkg/launcher.options"
run 0 "$root/usr/bin/launcher" -J-cp "-J$classes" -Jfixtures.MaxMemory
[ "$(cat "$work/out")" -le $((96 << 20)) ] || fail "-Xmx96m from the options file: max memory $(cat "$work/out")"
run 0 "$root/usr/bin/launcher" -J-Xmx300m -J-cp "-J$classes" -Jfixtures.MaxMemory
[ "$(cat "$work/out")" -gt $((200 << 20)) ] || fail "the user's -J-Xmx300m: max memory $(cat "$work/out")"

# Another package's tool through the tool-launcher: a definition file and a link (and here a link to the
# tool's classes, as the tool's package would keep them). Under its own name the tool-launcher explains itself.
ln -s "$classes" "$root/usr/lib/$pkg/lib/fixtures"
printf '# a tool of another package\nJAVA_ARGS -J-Xmx96m fixtures.MaxMemory\nCLASSPATH /lib/fixtures\n' \
  >"$root/usr/lib/$pkg/lib/maxmemory.tool"
ln -s "../lib/$pkg/bin/tool-launcher" "$root/usr/bin/maxmemory"
run 0 "$root/usr/bin/maxmemory"
[ "$(cat "$work/out")" -le $((96 << 20)) ] || fail "-J-Xmx96m from maxmemory.tool: max memory $(cat "$work/out")"
run 1 "$root/usr/bin/tool-launcher"
grep -q '^tool-launcher starts a Java tool that a file defines' "$work/err" || fail "tool-launcher did not explain itself"

# The installation is its VM's Java home: java.home, and what a program reads through it.
run 0 "$root/usr/lib/$pkg/bin/java" -XshowSettings:properties -version
grep -qx "    java.home = $root/usr/lib/$pkg" "$work/err" || { cat "$work/err"; fail "java.home is not the installation"; }
cmp -s "$root/usr/lib/$pkg/release" "$runtime_home/release" || fail "the installation's release is not the runtime's"
run 0 "$root/usr/lib/$pkg/bin/java" -cp "$classes" fixtures.JavaHomeReader zones
grep -qx "Europe/Paris summer +02:00" "$work/out" || { cat "$work/out"; fail "time zones through java.home"; }

# The general launcher, and its alternative as the maintainer scripts register it inside the root. The link
# chain of an alternative is absolute: it is read, never run, from outside the root.
run 0 "$root/usr/lib/$pkg/bin/java" -cp "$classes" fixtures.MaxMemory
mkdir -p "$root/var/lib/dpkg/alternatives" "$root/etc/alternatives" "$root/var/log"
DPKG_ROOT=$root sh "$work/control/postinst" configure >/dev/null
[ "$(readlink "$root/usr/bin/java")" = /etc/alternatives/java ] || fail "postinst: no /usr/bin/java alternative"
[ "$(readlink "$root/etc/alternatives/java")" = "/usr/lib/$pkg/bin/java" ] || fail "postinst: java is not ours"
[ "$(readlink "$root/etc/alternatives/java.1.gz")" = "/usr/lib/$pkg/man/man1/java.1.gz" ] ||
  fail "postinst: java.1.gz is not ours"
DPKG_ROOT=$root sh "$work/control/prerm" remove >/dev/null
[ ! -e "$root/usr/bin/java" ] && [ ! -L "$root/usr/bin/java" ] || fail "prerm left /usr/bin/java"
echo "package checked"
