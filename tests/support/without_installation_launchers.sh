#!/bin/sh
# Runs a command in a private mount namespace where the bin/ directory of every Java installation under the JVM
# directory holds only stubs that fail loudly, so that a program which starts a child VM through the wrong
# java.home cannot run another installation's launcher: the stub writes "GUARD: ..." to standard error and ends
# with status 97, and the whole run then ends with status 98 whatever the program made of it.
#
# without_installation_launchers.sh <JVM directory> [--read-only <dir>]... [--keep <Java home>]... -- <command> [<argument>...]
#
# --read-only makes a directory read-only inside the namespace (Maven's repository of the system, say).
# --keep leaves the bin/ of a Java home of ours alone (that of the Debian package, in the JVM directory), also
# where another entry of the JVM directory leads to it.
# Exit status 77: the namespace cannot be made here, with the reason on standard output.
set -eu
jvm_dir=$1
shift
read_only=""
keep=""
while [ "$1" != "--" ]; do
  case $1 in
    --read-only) read_only="$read_only $2" ;;
    --keep) keep="$keep $2" ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
shift

if [ -n "${WITHOUT_INSTALLATION_LAUNCHERS_STUBS:-}" ]; then
  # Inside the namespace: the stubs over every installation's bin/, then the command in their place.
  stubs=$WITHOUT_INSTALLATION_LAUNCHERS_STUBS
  unset WITHOUT_INSTALLATION_LAUNCHERS_STUBS
  count=0
  kept_bins=""
  for home in $keep; do
    kept_bins="$kept_bins $(realpath -q "$home/bin" || true)"
  done
  for bin in "$jvm_dir"/*/bin; do
    [ -d "$bin" ] || continue
    case " $kept_bins " in *" $(realpath "$bin") "*) continue ;; esac
    count=$((count + 1))
    mkdir "$stubs/$count"
    for program in "$bin"/*; do ln -s "$stubs/stub" "$stubs/$count/$(basename "$program")"; done
    mount --bind "$stubs/$count" "$bin"
  done
  for dir in $read_only; do
    mount --bind "$dir" "$dir"
    mount -o remount,bind,ro "$dir"
  done
  exec "$@"
fi

# As root a mount namespace of our own; otherwise one inside a user namespace, where the system allows that.
flags=-m
[ "$(id -u)" -eq 0 ] || flags=-rm
unshare $flags --propagation private true 2>/dev/null ||
  { echo "SKIPPED: no private mount namespace can be made here (unshare $flags)"; exit 77; }
# The stubs live outside the namespace, so that they can be removed once its mounts are gone with it.
stubs=$(mktemp -d "${TMPDIR:-/tmp}/installation-launcher-stubs-XXXXXX")
trap 'rm -rf "$stubs"' EXIT
printf '#!/bin/sh\necho "GUARD: an installation'"'"'s own launcher was started: $0 $*" >&2\necho "$0" >>"%s/started"\nexit 97\n' \
  "$stubs" >"$stubs/stub"
chmod 755 "$stubs/stub"
options=""
for dir in $read_only; do options="$options --read-only $dir"; done
for home in $keep; do options="$options --keep $home"; done
status=0
WITHOUT_INSTALLATION_LAUNCHERS_STUBS=$stubs unshare $flags --propagation private \
  "$0" "$jvm_dir" $options -- "$@" || status=$?
if [ -s "$stubs/started" ]; then
  echo "GUARD: the run started an installation's own launcher:" >&2
  cat "$stubs/started" >&2
  exit 98
fi
exit $status
