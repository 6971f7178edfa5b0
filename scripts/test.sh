#!/usr/bin/env bash
# Builds every unit and test in the debug configuration with AddressSanitizer
# and UBSan, then runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DVARNU_SANITIZE=ON >/dev/null
cmake --build build/debug -j "$jobs"
ctest --test-dir build/debug -j "$jobs" --output-on-failure
