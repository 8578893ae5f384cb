#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the suite on it
# (embedded databases only; the server-mode test skips itself here).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root/build-sanitize"

"$root/scripts/setup.sh" "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DTARVIK_SANITIZE=ON
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ctest --test-dir "$build_dir" -j"$(nproc)" --output-on-failure 2>&1 | tee "$log"; then
    exit 0
fi
# LeakSanitizer's own stop-the-world tracer now and then crashes at exit, after every case of
# a test has passed ("Tracer caught signal 11"): a fault of the sanitizer, not a leak. When that
# is all that went wrong, the failed tests run once more; anything else fails the run.
if grep -q "^Tracer caught signal" "$log" && ! grep -qE "^(FAIL!|==[0-9]+==ERROR)|runtime error:" "$log"; then
    echo "LeakSanitizer's tracer crashed; running the failed tests once more"
    ctest --test-dir "$build_dir" --rerun-failed --output-on-failure
else
    exit 1
fi
