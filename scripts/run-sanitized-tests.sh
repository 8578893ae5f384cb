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
# LeakSanitizer's own stop-the-world tracer now and then crashes at exit ("Tracer caught signal
# 11"): a fault of the sanitizer, not a leak. In a test's own process it fails the test after
# every case passed; in a program a test starts (tarvik-merge) it turns that program's exit code
# into 1, which fails the case. When the tracer crashed and no sanitizer found an error, the
# failed tests run again, up to twice; a real failure fails every time.
for attempt in 1 2; do
    if ! grep -q "Tracer caught signal" "$log" || grep -qE "^==[0-9]+==ERROR|runtime error:" "$log"; then
        exit 1
    fi
    echo "LeakSanitizer's tracer crashed; running the failed tests again ($attempt of 2)"
    if ctest --test-dir "$build_dir" --rerun-failed --output-on-failure 2>&1 | tee "$log"; then
        exit 0
    fi
done
exit 1
