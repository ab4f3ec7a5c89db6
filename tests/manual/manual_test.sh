#!/usr/bin/env bash
# A manual page lists the same options as its program's --help: each given
# as "-x, --long" or "--long", compared as sets. Also lets man itself
# format the page without a warning.
set -euo pipefail
program=$1
page=$2

options() {
  # Font escapes and escaped hyphens away, then the option names.
  sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' | grep -oE '(-[A-Za-z], )?--[a-z][a-z-]*' | sort -u
}
help_options=$("$program" --help | grep -E '^ +-' | options)
page_options=$(grep -E '^\\fB\\-' "$page" | options)
if [ "$help_options" != "$page_options" ]; then
  echo "manual_test: the options of $page and of $program --help differ:" >&2
  diff <(echo "$help_options") <(echo "$page_options") >&2 || true
  exit 1
fi
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "manual_test: $page: $warnings" >&2
    exit 1
  fi
fi
