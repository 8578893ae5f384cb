#!/usr/bin/env bash
# Cross-compiles both programs for 64-bit Windows on Debian and lays them out for a back-office
# PC: dist/TarvikHierarchy-win64/ (TarvikHierarchy.exe, tarvik-merge.exe, the Qt DLLs and
# plugins, the compiler's runtime DLLs) and the same folder as dist/TarvikHierarchy-win64.zip.
# Usage: scripts/build-windows.sh [--tests]
#   --tests  also builds the test programs and runs them under Wine, and starts the window
#            program under Wine on a virtual display, where it must show its checklist
#            (scripts/windows/run-wine-tests.sh).
# Qt for Windows is built from Debian's source once, about 15 minutes on 2 cores, into
# $TARVIK_QT_WINDOWS (default /var/cache/tarvik/qt6-mingw-6.4.2), and reused from there.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$root/build-windows
dist=$root/dist/TarvikHierarchy-win64
qt=${TARVIK_QT_WINDOWS:-/var/cache/tarvik/qt6-mingw-6.4.2}
tests=false
[ "${1:-}" = --tests ] && tests=true

"$root/scripts/install-packages.sh" cmake ninja-build ccache zip dpkg-dev \
    g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 \
    qt6-base-dev qt6-base-dev-tools firebird-dev \
    xvfb xauth x11-utils xdotool imagemagick

seconds() { echo $(($(date +%s) - $1)); }

start=$(date +%s)
bash "$root/scripts/windows/build-qt.sh" "$qt"
echo "Qt for Windows: $(seconds "$start") s"

# Only the Firebird headers, in a folder of their own so that the cross compiler sees none of
# the host's other headers; the client library itself is found at run time on the PC.
mkdir -p "$build_dir/firebird-include"
cp -r /usr/include/firebird /usr/include/ibase.h "$build_dir/firebird-include/"

start=$(date +%s)
"$qt/bin/qt-cmake" -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIK_WERROR=ON \
    -DFIREBIRD_INCLUDE_DIR="$build_dir/firebird-include" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/windows/wine-test.sh" \
    "-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$root;ccache" >/dev/null
if $tests; then
    cmake --build "$build_dir" -j"$(nproc)"
else
    cmake --build "$build_dir" -j"$(nproc)" --target TarvikHierarchy tarvik-merge
fi
echo "Cross build: $(seconds "$start") s"

# The folder to copy to the PC: Qt finds its plugins in the folders beside the programs.
runtime=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix/libstdc++-6.dll
    /usr/lib/gcc/x86_64-w64-mingw32/*-posix/libgcc_s_seh-1.dll
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
rm -rf "$dist" "$dist.zip"
mkdir -p "$dist/platforms" "$dist/styles"
cp "$build_dir/app/TarvikHierarchy.exe" "$build_dir/cli/tarvik-merge.exe" "$dist/"
cp "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Widgets.dll" "${runtime[@]}" "$dist/"
cp "$qt/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
x86_64-w64-mingw32-strip --strip-unneeded "$dist"/*.exe "$dist"/*.dll "$dist"/*/*.dll
sed 's/$/\r/' "$root/scripts/windows/read-me.txt" >"$dist/Read me.txt"
(cd "$(dirname "$dist")" && zip -qr "$(basename "$dist").zip" "$(basename "$dist")")
echo "Windows programs: $dist ($(du -sh "$dist" | cut -f1)), zipped as $dist.zip ($(du -h "$dist.zip" | cut -f1))"

if $tests; then
    bash "$root/scripts/windows/run-wine-tests.sh" "$build_dir" "$qt" "$dist"
fi
