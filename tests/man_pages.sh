#!/usr/bin/env bash
# The manual pages against the program: every option of Rentavo's usage line is described in both
# languages, and man renders every page without a warning, on a wide and a narrow terminal.
#   man_pages.sh RENTAVO_PROGRAM MAN_FOLDER   (MAN_FOLDER holds man1/ and zh_CN/man1/)
set -uo pipefail
program=$1
pages=$2
failed=0

usage=$("$program" --no-such-option 2>&1 >/dev/null | grep '^用法')
[ -n "$usage" ] || { echo "no usage line from $program"; exit 1; }
options=$(grep -o -- '--[a-z][a-z-]*' <<<"$usage" | sort -u)
for page in "$pages/man1/Rentavo.1" "$pages/zh_CN/man1/Rentavo.1"; do
  for option in $options; do
    grep -qF -- "${option//-/\\-}" "$page" || { echo "$page: $option of the usage line is missing"; failed=1; }
  done
done

for page in "$pages"/man1/*.1 "$pages"/zh_CN/man1/*.1; do
  for width in 100 60; do
    warnings=$(LANG=C.UTF-8 MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page at width $width:"; echo "$warnings"; failed=1; }
  done
done
[ $failed = 0 ] && echo "manual pages: $(wc -w <<<"$options") options, every page renders cleanly"
exit $failed
