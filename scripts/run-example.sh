#!/usr/bin/env bash
# Builds varnu (release) and runs it on the example game folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DVARNU_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc 2>/dev/null || echo 4)" --target varnu
cd "$root/examples/game" 2>/dev/null || cd "$root"
"$root/build/release/varnu" "$@"
