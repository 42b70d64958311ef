#!/bin/sh
# The manual pages render without a warning: through man, as a reader opens them, and through groff with every
# warning on (a line that cannot be broken or adjusted, an unknown macro or escape).
# check_man_pages.sh <page>...    Exit status 77: skipped, with the reason on standard output.
set -eu
for tool in man groff; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIPPED: $tool is missing (scripts/test.sh installs it)"; exit 77; }
done
status=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null
             LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
  if [ -n "$warnings" ]; then
    printf '%s:\n%s\n' "$page" "$warnings"
    status=1
  fi
done
[ $status = 0 ] && echo "manual pages render without warnings"
exit $status
