#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the suite on it
# (embedded databases only; the server-mode test skips itself here).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root/build-sanitize"

"$root/scripts/setup.sh" "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DTARVIK_SANITIZE=ON
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build_dir" -j"$(nproc)" --output-on-failure
