#!/usr/bin/env bash
# Builds varnu (release) and shows its main job on the example game: in a
# scratch copy of examples/game it installs the example mod examples/swordmod
# with typed answers, lists Varnu.log and the string it changed, and
# uninstalls the mod again; the shipped folder is left alone. Any arguments
# are passed to varnu instead, run in examples/game itself.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DVARNU_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc 2>/dev/null || echo 4)" --target varnu
varnu="$root/build/release/varnu"
if [ $# -gt 0 ]; then
  cd "$root/examples/game"
  exec "$varnu" "$@"
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -R "$root/examples/game/." "$scratch/"
cp -R "$root/examples/swordmod" "$scratch/swordmod"
cd "$scratch"
echo "== installing swordmod/swordmod.tp2, answering I (install) to both components"
printf 'i\ni\n' | "$varnu" --tlkout dialog.tlk swordmod/swordmod.tp2
echo "== Varnu.log"
cat Varnu.log
"$varnu" --string 3 | grep '^String #'
echo "== uninstalling swordmod/swordmod.tp2"
"$varnu" --tlkout dialog.tlk --uninstall swordmod/swordmod.tp2
echo "== Varnu.log"
cat Varnu.log
"$varnu" --string 3 | grep '^String #'
