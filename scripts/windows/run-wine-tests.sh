#!/usr/bin/env bash
# Runs the Windows test programs under Wine through CTest, then starts the window program from
# the folder made for the PC on a virtual display and saves a screenshot of what it shows.
# Usage: scripts/windows/run-wine-tests.sh BUILD_DIR QT_PREFIX DIST_DIR
set -euo pipefail
build_dir=$(realpath "$1")
qt=$(realpath "$2")
dist=$(realpath "$3")

# A Wine prefix of the build's own: the tests write the product's keys into its registry.
export WINEPREFIX=$build_dir/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || wine wineboot --init
# The regional settings that LC_NUMERIC gives the tests on Linux: a decimal comma. Windows
# programs take them from here, not from the environment.
wine reg add 'HKCU\Control Panel\International' /v sDecimal /d , /f >/dev/null
wine reg add 'HKCU\Control Panel\International' /v sThousand /d . /f >/dev/null
export TARVIK_SCRATCH_REGISTRY=1
# The Qt and compiler DLLs for the test programs, which run from the build folder.
WINEPATH="$(winepath -w "$qt/bin")"
for folder in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
    WINEPATH+=";$(winepath -w "$folder")"
done
export WINEPATH

start=$(date +%s)
status=0
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" || status=$?
echo "Wine tests: $(($(date +%s) - start)) s"

# The program as a user starts it: from the folder alone, with no Firebird client anywhere.
# The Wine session the tests started has no display: a new one starts with the program.
screenshot=$build_dir/checklist-under-wine.png
wineserver -k || true
wineserver -w || true
# A store's settings naming its database, as the back-office product writes them (32-bit view),
# so that the checklist gets as far as looking for the Firebird client.
key='HKLM\SOFTWARE\Forelane\FL32\Database'
wine reg add "$key" /v DefaultDatabase /d SHOP /f /reg:32 >/dev/null
wine reg add "$key\List\SHOP" /v ServerPath /d 'C:\Shop\Data\shop.fdb' /f /reg:32 >/dev/null
wine reg add "$key\List\SHOP" /v LocalPath /d 'C:\Shop\Data\shop.fdb' /f /reg:32 >/dev/null
wineserver -k || true
wineserver -w || true
WINEPATH= xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    wine "$1/TarvikHierarchy.exe" &
    for _ in $(seq 60); do
        xdotool search --name "Tarvik Hierarchy" >/dev/null 2>&1 && break
        sleep 1
    done
    sleep 3
    import -window root "$2"
    xdotool search --name "Tarvik Hierarchy" >/dev/null 2>&1
    found=$?
    wineserver -k
    exit $found' _ "$dist" "$screenshot" || {
    echo "TarvikHierarchy.exe showed no window under Wine (screen: $screenshot)" >&2
    status=1
}
[ $status = 0 ] && echo "TarvikHierarchy.exe started under Wine (screen: $screenshot)"
exit $status
