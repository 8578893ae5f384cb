#!/usr/bin/env bash
# Runs the Windows test programs under Wine through CTest, then starts the window program from
# the folder made for the PC on a virtual display and requires its checklist (check-start.sh).
# Usage: scripts/windows/run-wine-tests.sh BUILD_DIR QT_PREFIX DIST_DIR
# TARVIK_WINE_DISPLAY=N: the virtual display is :N rather than the first free one.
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
# The display that xvfb-run finds free, or the one TARVIK_WINE_DISPLAY names (a number).
display=(-a)
[ -n "${TARVIK_WINE_DISPLAY:-}" ] && display=(-n "$TARVIK_WINE_DISPLAY")
# The log the check reads is this start's; it is kept beside the screenshot, not in the folder
# made for the PC.
rm -rf "$screenshot" "$dist/logs" "$build_dir/checklist-under-wine-logs"
if WINEPATH= xvfb-run "${display[@]}" -s "-screen 0 1280x800x24" \
    bash "$(dirname "${BASH_SOURCE[0]}")/check-start.sh" "$dist" "$screenshot"; then
    echo "TarvikHierarchy.exe started under Wine and showed its checklist (screen: $screenshot)"
else
    status=1
fi
[ -d "$dist/logs" ] && mv "$dist/logs" "$build_dir/checklist-under-wine-logs"
exit $status
