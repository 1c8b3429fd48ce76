#!/bin/sh
# A man page renders without warnings and names every option the program's --help lists.
# Usage: check_man_page.sh PAGE PROGRAM
set -eu
page=$1
program=$2
rendered=$(mktemp)
warnings=$(mktemp)
trap 'rm -f "$rendered" "$warnings"' EXIT
MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" >"$rendered" 2>"$warnings"
if [ -s "$warnings" ]; then
  echo "$page: man reports:" >&2
  cat "$warnings" >&2
  exit 1
fi
grep -q "NAME" "$rendered" || { echo "$page: no NAME section" >&2; exit 1; }
# groff's own warnings, all of them.
if ! groff -ww -man -z "$page" >"$warnings" 2>&1 || [ -s "$warnings" ]; then
  echo "$page: groff warns:" >&2
  cat "$warnings" >&2
  exit 1
fi
# The alternating-font macros (.BR, .IR, ...) join their arguments without spaces: a sentence
# inside one comes out as one long word ("thenitsFormat,Size,").
if grep -nE '^\.(BR|RB|IR|RI|BI|IB)( .*)? [A-Za-z]{2,}[,;] [A-Za-z]' "$page" >"$warnings"; then
  echo "$page: words run together in an alternating-font macro:" >&2
  cat "$warnings" >&2
  exit 1
fi
# The options are the words that begin an indented line of --help ("  --json ...").
status=0
for option in $("$program" --help | sed -n 's/^ *\(--*[a-zA-Z][a-zA-Z-]*\).*/\1/p' | sort -u); do
  if ! grep -q -- "$option" "$rendered"; then
    echo "$page: $option of $program --help is not described" >&2
    status=1
  fi
done
exit $status
