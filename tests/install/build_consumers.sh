#!/usr/bin/env bash
# Builds the C caller against an installed SDK under PREFIX twice, through
# pkg-config and through find_package, and runs both with the library of
# LIBDIR; scratch files go to WORK.
set -euo pipefail
prefix=$1
libdir=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)

cc -std=c11 -Wall -Wextra -Werror -o "$work/pc-consumer" "$here/consumer.c" \
   $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs morvane)
LD_LIBRARY_PATH="$libdir" "$work/pc-consumer"

cmake -S "$here" -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" "$work/cmake-consumer/consumer"
