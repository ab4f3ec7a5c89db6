#!/usr/bin/env bash
# Installs the built SDK into a scratch prefix and builds a C caller against
# it twice: through pkg-config and through find_package.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(find "$work/prefix" -name libmorvane.so -printf '%h\n' | head -n 1)

export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -std=c11 -Wall -Wextra -Werror -o "$work/pc-consumer" "$source/tests/install/consumer.c" \
   $(pkg-config --cflags --libs morvane)
LD_LIBRARY_PATH="$libdir" "$work/pc-consumer"

cmake -S "$source/tests/install" -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" "$work/cmake-consumer/consumer"
