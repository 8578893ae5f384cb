#!/usr/bin/env bash
# Installs, builds with warnings as errors and runs the whole test suite, including
# the server-mode test against a Firebird server started here on loopback.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root/build-test"

"$root/scripts/setup.sh" "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WERROR=ON

server_state=$(mktemp -d)
"$root/scripts/firebird-server.sh" start "$server_state"
trap '"$root/scripts/firebird-server.sh" stop "$server_state"' EXIT
export TARVIK_FB_SERVER=1
export TARVIK_FB_SERVER_DIR="$server_state"

ctest --test-dir "$build_dir" -j"$(nproc)" --output-on-failure
