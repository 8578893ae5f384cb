#!/usr/bin/env bash
# Installs, builds, creates the demo installation (once) and starts the tool on it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root/build"
demo_dir="$root/demo-run"

"$root/scripts/setup.sh" "$build_dir" -DCMAKE_BUILD_TYPE=Release
[ -f "$demo_dir/data/demo.fdb" ] || "$root/scripts/make-demo.sh" "$demo_dir"

export TARVIK_REGISTRY_DIR="$demo_dir/registry"
program="$build_dir/app/TarvikHierarchy"
echo "Database: $demo_dir/data/demo.fdb"
echo "Log folder: $build_dir/app/logs/"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$program"
fi

echo "No display found: running the tool under Xvfb (virtual screen 1280x800)."
echo "A screenshot is saved to $demo_dir/screenshot.png after a few seconds; stop with Ctrl+C."
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" & pid=$!
    sleep 5
    import -window root "$2" && echo "Screenshot: $2"
    wait $pid' _ "$program" "$demo_dir/screenshot.png"
