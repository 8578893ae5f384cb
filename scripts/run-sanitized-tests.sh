#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the suite on it
# (embedded databases only; the server-mode test skips itself here).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root/build-sanitize"

"$root/scripts/setup.sh" "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DTARVIK_SANITIZE=ON
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ctest --test-dir "$build_dir" -j"$(nproc)" --output-on-failure 2>&1 | tee "$log"; then
    exit 0
fi
# LeakSanitizer's own stop-the-world tracer crashes at exit in some processes here ("Tracer
# caught signal 11"): a fault of the sanitizer, not a leak, and not always the same process. In a
# test's own process it fails the test after every case passed; in a program a test starts
# (tarvik-merge) it turns that program's exit code into 1, which fails the case. A leak it does
# find is reported as an error, and fails the run here. When the tracer crashed and no sanitizer
# reported an error, the failed tests run again with the address and undefined-behaviour checks
# and without the leak check.
if ! grep -q "Tracer caught signal" "$log" || grep -qE "^==[0-9]+==ERROR|runtime error:" "$log"; then
    exit 1
fi
echo "LeakSanitizer's tracer crashed; running the failed tests again without the leak check"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$build_dir" --rerun-failed --output-on-failure
