#!/usr/bin/env bash
# Installs the Debian packages the tool needs and builds it.
# Usage: scripts/setup.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:?build folder}
shift

packages=(
    cmake ninja-build g++ pkg-config clang-format ccache
    qt6-base-dev libqt6test6 qt6-qpa-plugins
    firebird-dev firebird3.0-server-core firebird3.0-utils firebird3.0-server
    xvfb xauth x11-apps imagemagick fonts-dejavu-core
)

"$root/scripts/install-packages.sh" "${packages[@]}"

# ccache with paths relative to the checkout, so that other checkouts share its results.
cmake -S "$root" -B "$build_dir" -G Ninja \
    "-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$root;ccache" "$@"
cmake --build "$build_dir" -j"$(nproc)"
