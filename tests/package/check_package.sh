#!/bin/sh
# The Debian packages as a user gets them: made with cpack, their control data and file lists read back with
# dpkg-deb, judged by lintian, then unpacked into a scratch root (never installed on this machine) where the
# commands of /usr/bin start the launchers on the VM of the runtime package they depend on, the home in
# /usr/lib/jvm is that VM's Java home, and offers the GUI libraries only where the runtime's full package is there.
#
# check_package.sh <cpack> <build dir> <package> <version> <runtime package> <runtime home> <test classes>
#                  <launchers, ';'-separated> <home name> <GUI package> <kit package>
#                  <the runtime's tools, ';'-separated> <the kit's tools, ';'-separated>
# A tool is <name> (a launcher of the family) or <name>=<definition file> (run by tool-launcher).
# Exit status 77: skipped, with the reason on standard output.
set -eu
cpack=$1 build=$2 pkg=$3 version=$4 runtime_pkg=$5 runtime_home=$6 classes=$7
family=$(echo "$8" | tr ';' ' ') home_name=$9 gui_pkg=${10} kit_pkg=${11}
runtime_tools=$(echo "${12}" | tr ';' ' ') kit_tools=$(echo "${13}" | tr ';' ' ')
kit=$pkg-kit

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
kit_deb=$work/built/${kit}_${version}_amd64.deb
[ -f "$deb" ] || fail "cpack made no $deb"
[ -f "$kit_deb" ] || fail "cpack made no $kit_deb"
echo "packages: $(basename "$deb"), $(stat -c %s "$deb") bytes; $(basename "$kit_deb"), $(stat -c %s "$kit_deb") bytes"

# Control data.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case ", $depends," in *", $runtime_pkg,"*) ;; *) fail "Depends does not name $runtime_pkg" ;; esac
case "$depends" in *"libc6 (>= "*) ;; *) fail "Depends does not name the C library" ;; esac
case ", $depends," in *", zlib1g,"*) ;; *) fail "Depends does not name zlib, which the support library opens" ;; esac
[ "$(dpkg-deb -f "$deb" Suggests)" = "$gui_pkg" ] || fail "Suggests is not $gui_pkg"
kit_depends=$(dpkg-deb -f "$kit_deb" Depends)
echo "$kit Depends: $kit_depends"
case ", $kit_depends," in *", $pkg (= $version),"*) ;; *) fail "$kit does not depend on $pkg (= $version)" ;; esac
case ", $kit_depends," in *", $kit_pkg,"*) ;; *) fail "$kit does not depend on $kit_pkg" ;; esac
dpkg-deb -e "$deb" "$work/control"
dpkg-deb -e "$kit_deb" "$work/kit-control"
tool_name() { echo "${1%%=*}"; }
expected_conffiles=""
for name in $family; do
  [ "$name" = tool-launcher ] || expected_conffiles="$expected_conffiles/etc/$pkg/$name.options
"
done
for name in $runtime_tools; do
  case $name in *=*) expected_conffiles="$expected_conffiles/etc/$pkg/$(tool_name "$name").options
" ;; esac
done
[ "$(cat "$work/control/conffiles")" = "$(printf %s "$expected_conffiles")" ] ||
  fail "conffiles: $(cat "$work/control/conffiles")"
expected_conffiles=""
for name in $kit_tools; do expected_conffiles="$expected_conffiles/etc/$pkg/$(tool_name "$name").options
"; done
[ "$(cat "$work/kit-control/conffiles" 2>/dev/null)" = "$(printf %s "$expected_conffiles")" ] ||
  fail "$kit conffiles: $(cat "$work/kit-control/conffiles")"
for script in preinst postinst prerm postrm; do
  [ "$(stat -c %a "$work/control/$script")" = 755 ] || fail "$script is not 0755"
done

# Every file with its mode, every link with its target.
h=./usr/lib/jvm/$home_name
runtime=$(basename "$runtime_home")
# home_entries <package>: the entries of a runtime package's installation that a Java home links: at its top and
# in its lib/, but for the installation's own commands and what only they use.
home_entries() {
  dpkg-query -L "$1" 2>/dev/null | sed -n "s|^$runtime_home/||p" | grep -E '^(lib/)?[^/]+$' |
    grep -vxE 'bin|lib|include|man|lib/jvm\.cfg.*|lib/libjli\.so|lib/jexec|lib/jar\.binfmt' | sort -u || true
}
links_to_runtime() {  # links_to_runtime <entry>...: the lines of the listing for links to the runtime's entries
  for entry in "$@"; do
    case $entry in
      lib/*) echo "lrwxrwxrwx $h/$entry -> ../../$runtime/$entry" ;;
      *) echo "lrwxrwxrwx $h/$entry -> ../$runtime/$entry" ;;
    esac
  done
}
runtime_entries=$(home_entries "$runtime_pkg")
[ -n "$runtime_entries" ] || skip "$runtime_pkg is not installed here: the files of the Java home it makes cannot be told"
echo "$runtime_entries" | grep -qx lib/modules || fail "$runtime_pkg installs no lib/modules in $runtime_home"
gui_entries=$(home_entries "$gui_pkg" | grep -vxF "$runtime_entries" || true)
[ -n "$gui_entries" ] || skip "$gui_pkg is not installed here: the GUI files the home offers cannot be told"
kit_entries=$(home_entries "$kit_pkg" | grep -vxF "$runtime_entries" || true)
echo "$kit_entries" | grep -qx jmods || skip "$kit_pkg is not installed here: the kit's module files cannot be told"
program_lines() {  # program_lines <launcher or tool>: its lines in the listing
  name=$(tool_name "$1")
  [ "$name" = tool-launcher ] && { echo "-rwxr-xr-x $h/bin/$name"; return; }
  case $1 in
    *=*) echo "lrwxrwxrwx $h/bin/$name -> tool-launcher"; echo "-rw-r--r-- $h/lib/$name.tool" ;;
    *) echo "-rwxr-xr-x $h/bin/$name" ;;
  esac
  echo "-rw-r--r-- ./etc/$pkg/$name.options"
  echo "lrwxrwxrwx $h/lib/$name.options -> /etc/$pkg/$name.options"
  # A program that a Java installation also offers is an alternative; the family's own names are plain links.
  [ "$name" = java ] || is_tool "$name" || echo "lrwxrwxrwx ./usr/bin/$name -> ../lib/jvm/$home_name/bin/$name"
}
is_tool() { for tool in $runtime_tools $kit_tools; do [ "$(tool_name "$tool")" = "$1" ] && return 0; done; return 1; }
is_kit_tool() { for tool in $kit_tools; do [ "$(tool_name "$tool")" = "$1" ] && return 0; done; return 1; }
# So the runtime is of release 9 or later, and the stand-in tool's classes lie under classes/: a lib/tools.jar
# would make the Java home look like a development kit before release 9.
{
  cat <<EOF
drwxr-xr-x ./etc/
drwxr-xr-x ./etc/$pkg/
drwxr-xr-x ./usr/
drwxr-xr-x ./usr/bin/
drwxr-xr-x ./usr/lib/
lrwxrwxrwx ./usr/lib/$pkg -> jvm/$home_name
drwxr-xr-x ./usr/lib/jvm/
-rw-r--r-- ./usr/lib/jvm/.$home_name.jinfo
lrwxrwxrwx ./usr/lib/jvm/default-java -> /etc/alternatives/default-java
drwxr-xr-x $h/
drwxr-xr-x $h/bin/
lrwxrwxrwx $h/classes -> ../../../share/$pkg/classes
drwxr-xr-x $h/lib/
drwxr-xr-x $h/lib/amd64/
-rw-r--r-- $h/lib/amd64/jvm.cfg
lrwxrwxrwx $h/lib/amd64/libjava.so -> ../../../$runtime/lib/libjava.so
lrwxrwxrwx $h/lib/amd64/libsplashscreen.so -> ../../../$runtime/lib/libsplashscreen.so
drwxr-xr-x $h/lib/amd64/server/
-rw-r--r-- $h/lib/amd64/server/Xusage.txt
lrwxrwxrwx $h/lib/amd64/server/libjvm.so -> ../../../../$runtime/lib/server/libjvm.so
drwxr-xr-x $h/lib/amd64/strov/
-rw-r--r-- $h/lib/amd64/strov/libstrov.so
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
lrwxrwxrwx ./usr/bin/tool-launcher -> ../lib/jvm/$home_name/bin/tool-launcher
drwxr-xr-x ./usr/share/$pkg/
drwxr-xr-x ./usr/share/$pkg/classes/
drwxr-xr-x ./usr/share/$pkg/classes/com/
drwxr-xr-x ./usr/share/$pkg/classes/com/zarn/
drwxr-xr-x ./usr/share/$pkg/classes/com/zarn/java/
drwxr-xr-x ./usr/share/$pkg/classes/com/zarn/java/util/
drwxr-xr-x ./usr/share/$pkg/classes/com/zarn/java/util/jar/
drwxr-xr-x ./usr/share/$pkg/classes/com/zarn/java/util/jar/pack/
-rw-r--r-- ./usr/share/$pkg/classes/com/zarn/java/util/jar/pack/Driver.class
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
EOF
  # The home around the runtime: a link for each entry of the runtime package's installation, and for each of the
  # full runtime package's (the GUI libraries), which dangle where that package is missing.
  links_to_runtime $runtime_entries $gui_entries
  for name in $family; do is_kit_tool "$name" || is_tool "$name" || program_lines "$name"; done
  for name in $runtime_tools; do program_lines "$name"; done
} | sort -u >"$work/expected"
{
  cat <<EOF
drwxr-xr-x ./usr/
drwxr-xr-x ./usr/lib/
drwxr-xr-x ./usr/lib/jvm/
drwxr-xr-x $h/
drwxr-xr-x ./usr/share/
drwxr-xr-x ./usr/share/doc/
drwxr-xr-x ./usr/share/doc/$kit/
-rw-r--r-- ./usr/share/doc/$kit/changelog.gz
-rw-r--r-- ./usr/share/doc/$kit/copyright
EOF
  links_to_runtime $kit_entries
  if [ -n "$kit_tools" ]; then
    printf '%s\n' "drwxr-xr-x ./etc/" "drwxr-xr-x ./etc/$pkg/" "drwxr-xr-x $h/bin/" "drwxr-xr-x $h/lib/"
    for name in $kit_tools; do program_lines "$name"; done
  fi
  case "$kit_entries" in *lib/*) echo "drwxr-xr-x $h/lib/" ;; esac
} | sort -u >"$work/kit-expected"
listing() { dpkg-deb -c "$1" | awk '{ $2 = $3 = $4 = $5 = ""; print }' | tr -s ' ' | sort; }
listing "$deb" >"$work/listed"
diff -u "$work/expected" "$work/listed" || fail "the package's files differ from the expected list (- expected, + packed)"
listing "$kit_deb" >"$work/kit-listed"
diff -u "$work/kit-expected" "$work/kit-listed" || fail "$kit's files differ from the expected list (- expected, + packed)"

# The .jinfo file, as update-java-alternatives reads it: every program with an alternative, the runtime's as "hl",
# the kit's as "jdkhl", and the machine's default Java home.
{
  printf 'name=%s\npriority=100\nsection=main\n\n' "$home_name"
  for name in java $runtime_tools; do name=$(tool_name "$name"); echo "hl $name /usr/lib/jvm/$home_name/bin/$name"; done
  for name in $kit_tools; do name=$(tool_name "$name"); echo "jdkhl $name /usr/lib/jvm/$home_name/bin/$name"; done
  echo "hl default-java /usr/lib/jvm/$home_name"
} >"$work/jinfo-expected"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/lib/jvm/.$home_name.jinfo" >"$work/jinfo"
diff -u "$work/jinfo-expected" "$work/jinfo" || fail "the .jinfo file differs (- expected, + packed)"

# lintian: no error; every warning it cannot avoid is overridden in the package with its reason.
for package in "$deb" "$kit_deb"; do
  lintian "$package" 2>&1 | grep -v '^running with root privileges' >"$work/lintian" || true
  cat "$work/lintian"
  ! grep -q '^[EW]: ' "$work/lintian" || fail "lintian reports errors or warnings on $(basename "$package")"
done

# A scratch root holding the packages and, standing in for the dependency, the machine's own runtime packages.
[ -e "$runtime_home/lib/server/libjvm.so" ] || skip "no $runtime_home from $runtime_pkg on this machine to run on"
root=$work/root
H=$root/usr/lib/jvm/$home_name
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$kit_deb" "$root"
ln -s "$runtime_home" "$root/usr/lib/jvm/$runtime"
# In the scratch root the configuration file is the root's own, as it is on an installed system.
ln -sf "../../../../../etc/$pkg/launcher.options" "$H/lib/launcher.options"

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
grep -qx "  application.home = $H" "$work/out" || fail "the launcher did not find its installation"

# The shipped options file is all comments; an administrator's -Xmx reaches the VM, and the user's still wins.
run 0 env _JAVA_LAUNCHER_DEBUG=1 "$root/usr/bin/launcher" -J-cp "-J$classes" -Jfixtures.MaxMemory
grep -qx "Options file $H/lib/launcher.options: 0 options" "$work/out" ||
  fail "the shipped options file was not read as empty"
echo "-Xmx96m" >>"$root/etc/$pkg/launcher.options"
run 0 "$root/usr/bin/launcher" -J-cp "-J$classes" -Jfixtures.MaxMemory
[ "$(cat "$work/out")" -le $((96 << 20)) ] || fail "-Xmx96m from the options file: max memory $(cat "$work/out")"
run 0 "$root/usr/bin/launcher" -J-Xmx300m -J-cp "-J$classes" -Jfixtures.MaxMemory
[ "$(cat "$work/out")" -gt $((200 << 20)) ] || fail "the user's -J-Xmx300m: max memory $(cat "$work/out")"

# Another package's tool through the tool-launcher: a definition file and a link (and here a link to the
# tool's classes, as the tool's package would keep them), both by the installation's former path, which is a link
# to the home. Under its own name the tool-launcher explains itself.
ln -s "$classes" "$root/usr/lib/$pkg/lib/fixtures"
printf '# a tool of another package\nJAVA_ARGS -J-Xmx96m fixtures.MaxMemory\nCLASSPATH /lib/fixtures\n' \
  >"$root/usr/lib/$pkg/lib/maxmemory.tool"
ln -s "../lib/$pkg/bin/tool-launcher" "$root/usr/bin/maxmemory"
run 0 "$root/usr/bin/maxmemory"
[ "$(cat "$work/out")" -le $((96 << 20)) ] || fail "-J-Xmx96m from maxmemory.tool: max memory $(cat "$work/out")"
run 1 "$root/usr/bin/tool-launcher"
grep -q '^tool-launcher starts a Java tool that a file defines' "$work/err" || fail "tool-launcher did not explain itself"

# The installation is its VM's Java home: java.home, also by the former path, and what a program reads through it.
for java in "$H/bin/java" "$root/usr/lib/$pkg/bin/java"; do
  run 0 "$java" -XshowSettings:properties -version
  grep -qx "    java.home = $H" "$work/err" || { cat "$work/err"; fail "java.home of $java is not the home"; }
done
cmp -s "$H/release" "$runtime_home/release" || fail "the installation's release is not the runtime's"
run 0 "$H/bin/java" -cp "$classes" fixtures.JavaHomeReader zones
grep -qx "Europe/Paris summer +02:00" "$work/out" || { cat "$work/out"; fail "time zones through java.home"; }
# The kit's module files, where the kit's package is installed.
[ -f "$H/jmods/java.base.jmod" ] || fail "the home offers no jmods/java.base.jmod"

# The GUI library: there where the full runtime package is, absent for a program that tests for it where the
# runtime is the headless package alone (here a runtime's installation of links without the full package's files).
[ -e "$H/lib/libawt_xawt.so" ] || fail "the home does not offer the GUI library of $gui_pkg"
rm "$root/usr/lib/jvm/$runtime"
mkdir -p "$root/usr/lib/jvm/$runtime/lib"
for entry in "$runtime_home"/* "$runtime_home"/lib/*; do
  relative=${entry#"$runtime_home"/}
  [ "$relative" != lib ] || continue
  ! echo "$gui_entries" | grep -qxF "$relative" || continue
  ln -s "$entry" "$root/usr/lib/jvm/$runtime/$relative"
done
[ ! -e "$H/lib/libawt_xawt.so" ] || fail "a headless runtime: the home still offers lib/libawt_xawt.so"
run 0 "$H/bin/java" -XshowSettings:properties -version
grep -qx "    java.home = $H" "$work/err" || { cat "$work/err"; fail "a headless runtime: java.home is not the home"; }

# The alternatives as the maintainer scripts register them inside the root. The link chains of alternatives are
# absolute: they are read, never run, from outside the root.
run 0 "$H/bin/java" -cp "$classes" fixtures.MaxMemory
mkdir -p "$root/var/lib/dpkg/alternatives" "$root/etc/alternatives" "$root/var/log"
maintainer_script() {  # maintainer_script <package> <control dir> <script> <argument>...
  package=$1 control=$2 script=$3; shift 3
  [ -e "$control/$script" ] || return 0
  DPKG_ROOT=$root DPKG_MAINTSCRIPT_NAME=$script DPKG_MAINTSCRIPT_PACKAGE=$package sh "$control/$script" "$@" >/dev/null
}
alternative() { readlink "$root/etc/alternatives/$1"; }
maintainer_script "$pkg" "$work/control" postinst configure
maintainer_script "$kit" "$work/kit-control" postinst configure
[ "$(readlink "$root/usr/bin/java")" = /etc/alternatives/java ] || fail "postinst: no /usr/bin/java alternative"
[ "$(alternative java)" = "/usr/lib/jvm/$home_name/bin/java" ] || fail "postinst: java is not ours"
[ "$(alternative java.1.gz)" = "/usr/lib/jvm/$home_name/man/man1/java.1.gz" ] || fail "postinst: java.1.gz is not ours"
for name in $runtime_tools $kit_tools; do
  name=$(tool_name "$name")
  [ "$(readlink "$root/usr/bin/$name")" = "/etc/alternatives/$name" ] || fail "postinst: no /usr/bin/$name alternative"
  [ "$(alternative "$name")" = "/usr/lib/jvm/$home_name/bin/$name" ] || fail "postinst: $name is not ours"
done
# default-java: the runtime's installation in auto mode (no default-jre-headless in the root), ours when chosen.
[ "$(readlink "$root/usr/lib/jvm/default-java")" = /etc/alternatives/default-java ] ||
  fail "postinst: no default-java alternative"
[ "$(alternative default-java)" = "$runtime_home" ] || fail "postinst: default-java is $(alternative default-java)"
DPKG_ROOT=$root update-alternatives --quiet --set default-java "/usr/lib/jvm/$home_name"
[ "$(alternative default-java)" = "/usr/lib/jvm/$home_name" ] || fail "default-java cannot be ours"
maintainer_script "$kit" "$work/kit-control" prerm remove
maintainer_script "$pkg" "$work/control" prerm remove
for link in /usr/bin/java /usr/lib/jvm/default-java; do
  [ ! -e "$root$link" ] && [ ! -L "$root$link" ] || fail "prerm left $link"
done
[ -z "$(ls "$root/etc/alternatives")" ] || fail "prerm left alternatives: $(ls "$root/etc/alternatives")"
echo "packages checked"
