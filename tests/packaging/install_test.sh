#!/usr/bin/env bash
# Installs the built SDK into a scratch prefix and builds a C caller against
# it twice: through pkg-config and through find_package; the udev rules come
# with it, the window with its desktop entry and icon.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(find "$work/prefix" -name libmorvane.so -printf '%h\n' | head -n 1)

bash "$source/tests/install/build_consumers.sh" "$work/prefix" "$libdir" "$work"

# The udev rules where udev reads them below the prefix.
test -f "$work/prefix/lib/udev/rules.d/70-morvane.rules"

# The window, when the tool was built: its desktop entry and icon beside it,
# and its library found in the prefix rather than in the build tree.
if [ -x "$build/bin/quorvel" ]; then
  for file in bin/quorvel share/applications/quorvel.desktop \
              share/icons/hicolor/scalable/apps/quorvel.svg; do
    if [ ! -f "$work/prefix/$file" ]; then
      echo "install_test: $file was not installed" >&2
      exit 1
    fi
  done
  grep -qx 'Exec=quorvel' "$work/prefix/share/applications/quorvel.desktop"
  grep -qx 'Icon=quorvel' "$work/prefix/share/applications/quorvel.desktop"
  libraries=$(ldd "$work/prefix/bin/quorvel")
  grep -q "=> $work/prefix/.*/libmorvane\.so\.1 " <<<"$libraries"
fi
