#!/usr/bin/env bash
# Regenerates the example game folder examples/game with the program's own
# writers: make_example writes dialog.tlk, override/ and the loose resources,
# and varnu --make-biff packs those into data/example.bif and CHITIN.KEY.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNU_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)" --target varnu varnu_lib
c++ -std=c++20 -O1 -Wall -Wextra -I "$root/src" "$root/examples/make_example.cpp" \
    "$build/libvarnu_lib.a" -lfmt -lz -o "$build/make_example"
game="$root/examples/game"
rm -rf "$game"
"$build/make_example" "$game"
cd "$game"
"$build/varnu" --nogame --make-biff example >/dev/null
rm -rf example
chmod 644 CHITIN.KEY dialog.tlk data/* override/*
echo "example game folder written to $game"
