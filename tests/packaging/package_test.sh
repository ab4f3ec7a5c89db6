#!/usr/bin/env bash
# Builds the Debian packages from a built tree, looks inside them, lets
# lintian judge them (no error may stand), extracts them into a scratch
# root and uses what they hold there: a C caller built against the
# development files, the Python module, the programs.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package_test: $*" >&2
  exit 1
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
package() {
  local files=("$work/out/$1"_*.deb)
  [ -f "${files[0]}" ] || fail "no package $1 was made"
  echo "${files[0]}"
}
runtime=$(package libmorvane1)
development=$(package libmorvane-dev)
tools=$(package morvane-tools)

# Each file in the package it belongs to, as a pattern of its path.
holds() {
  local deb=$1 listing pattern
  shift
  listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for pattern in "$@"; do
    grep -qE "^\./usr/$pattern\$" <<<"$listing" || fail "$(basename "$deb") lacks usr/$pattern"
  done
}
lib='lib(/[a-z0-9_-]+-linux-gnu[a-z]*)?'
for deb in "$runtime" "$development" "$tools"; do
  name=$(dpkg-deb -f "$deb" Package)
  holds "$deb" "share/doc/$name/copyright" "share/doc/$name/changelog.gz"
done
holds "$runtime" "$lib/libmorvane\.so\.1" "$lib/libmorvane\.so\.1\.[0-9.]+"
holds "$development" "$lib/libmorvane\.so" include/morvane.h "$lib/pkgconfig/morvane\.pc" \
  "$lib/cmake/morvane/morvaneConfig\.cmake" "lib/python3/dist-packages/morvane/__init__\.py" \
  "share/doc/libmorvane-dev/examples/print_receipt\.py"
holds "$tools" bin/quorvel bin/quorvel-cli bin/morvane-sim bin/morvane-print lib/udev/rules.d/70-morvane.rules \
  share/applications/quorvel.desktop share/icons/hicolor/scalable/apps/quorvel.svg \
  share/man/man1/quorvel.1.gz share/man/man1/quorvel-cli.1.gz share/man/man1/morvane-sim.1.gz \
  share/man/man1/morvane-print.1.gz
if dpkg-deb -c "$runtime" | grep -qE 'include/|\.so$'; then
  fail "the runtime package holds development files"
fi

# Dependencies: the library's own from dpkg-shlibdeps, the others on the
# exact library, and the library's shlibs for packages built against it.
depends() { dpkg-deb -f "$1" Depends; }
grep -q 'libc6' <<<"$(depends "$runtime")" || fail "libmorvane1 depends on no libc6"
grep -q 'libpng' <<<"$(depends "$runtime")" || fail "libmorvane1 depends on no libpng"
grep -q 'libqt5core5a' <<<"$(depends "$tools")" || fail "morvane-tools depends on no Qt"
version=$(dpkg-deb -f "$runtime" Version)
for deb in "$development" "$tools"; do
  grep -qF "libmorvane1 (= $version)" <<<"$(depends "$deb")" ||
    fail "$(basename "$deb") does not depend on libmorvane1 $version"
done
dpkg-deb -I "$runtime" shlibs | grep -qE '^libmorvane 1 libmorvane1' ||
  fail "libmorvane1 has no shlibs entry"

lintian --allow-root --no-tag-display-limit "$runtime" "$development" "$tools" \
  >"$work/lintian.log" 2>&1 || true
if grep -q '^E:' "$work/lintian.log"; then
  grep '^E:' "$work/lintian.log" >&2
  fail "lintian reports errors"
fi

root=$work/root
for deb in "$runtime" "$development" "$tools"; do
  dpkg-deb -x "$deb" "$root"
done
libdir=$(dirname "$(find "$root/usr/lib" -name libmorvane.so.1)")
bash "$source/tests/install/build_consumers.sh" "$root/usr" "$libdir" "$work"

# The Python module finds the library the way a user's would: here by the
# loader's path, as the system's cache holds no libmorvane.
LD_LIBRARY_PATH="$libdir" PYTHONPATH="$root/usr/lib/python3/dist-packages" python3 -c '
import morvane
with morvane.Printer(morvane.Port.memory()) as printer:
    assert printer.feed(2).port.data == b"\x1bd\x02"
'

for program in quorvel-cli morvane-sim; do
  LD_LIBRARY_PATH="$libdir" "$root/usr/bin/$program" --help >/dev/null ||
    fail "$program from the package does not run"
done
