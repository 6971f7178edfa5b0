#!/usr/bin/env bash
# Builds varnu (release) and runs it in the example game folder
# examples/game. Without arguments it lists the archives, the resources and
# the contents of the archive, shows two strings, searches the string table,
# and lists the effects of an archived item and of an override item. Any
# arguments are passed to varnu instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DVARNU_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc 2>/dev/null || echo 4)" --target varnu
cd "$root/examples/game"
if [ $# -eq 0 ]; then
  set -- --list-biffs --list-files --biff 'data\example.bif' --string 1 --string 4 --strfind Sword \
    --list-eff sw1h01.itm --list-eff sw1h03.itm
fi
exec "$root/build/release/varnu" "$@"
