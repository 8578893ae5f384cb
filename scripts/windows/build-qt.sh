#!/usr/bin/env bash
# Builds Qt 6.4.2 for 64-bit Windows (Core, Gui, Widgets, Test; the windows and offscreen platform
# plugins, the windowsvista style) from Debian's own qt6-base source with Debian's mingw-w64, once:
# a prefix that holds a finished build is left as it is.
# Usage: scripts/windows/build-qt.sh PREFIX
# About 15 minutes on 2 cores; the install is about 80 MB.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$(realpath -m "${1:?Qt prefix}")
[ -f "$prefix/.built" ] && exit 0

version=6.4.2+dfsg
# The host Qt's tools (moc, uic, rcc) run during the build and must be of the same version.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
case $host_version in
"$version"-*) ;;
*) echo "The host Qt tools are $host_version; this build needs $version." >&2; exit 1 ;;
esac

# Debian's source packages: one deb-src entry for the archive the machine already uses.
if [ -z "$(apt-cache showsrc qt6-base 2>/dev/null)" ]; then
    uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    [ -n "$uri" ] || uri=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
    [ -n "$uri" ] || { echo "No Debian archive was found in the apt sources." >&2; exit 1; }
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$uri" >/etc/apt/sources.list.d/tarvik-qt-source.sources
    apt-get update -qq
fi

work=$prefix.work
mkdir -p "$work" "$prefix"
cd "$work"
[ -d "qt6-base-$version" ] || apt-get source -qq qt6-base >/dev/null
# The installed Qt names its toolchain file for later builds: it lives inside the prefix.
cp "$here/mingw64-posix.cmake" "$prefix/mingw64-posix.cmake"
rm -rf build && mkdir build && cd build
echo "Building Qt for Windows into $prefix (logs in $work/build)"
# Debian's source drops wintab, so no tablet events; the windows plugin needs directwrite3 off when
# direct2d is off; the offscreen plugin, which the tests use, is built only with freetype.
"../qt6-base-$version/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr \
    -release -shared -nomake examples -nomake tests \
    -no-dbus -no-opengl -no-pkg-config -no-icu -no-zstd -qt-freetype -no-feature-vulkan \
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz \
    -no-feature-sql -no-feature-network -no-feature-concurrent -no-feature-xml -no-feature-printsupport \
    -no-feature-tabletevent -no-feature-direct2d -no-feature-directwrite3 \
    -no-feature-androiddeployqt -no-feature-windeployqt -no-feature-qmake \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw64-posix.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1
nice -n 10 cmake --build . --parallel "$(nproc)" >build.log 2>&1
cmake --install . >install.log 2>&1
touch "$prefix/.built"
cd / && rm -rf "$work"
echo "Qt for Windows is in $prefix"
