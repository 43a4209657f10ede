#!/usr/bin/env bash
# Builds the program for Windows on this Debian machine and tests it under Wine: installs what is
# missing, builds Qt for Windows once into a cache of its own (outside the repository), builds the
# program and its tests with no warning, runs the tests meant for Windows under Wine, and leaves
# in dist/ the zip and the installer for Windows players.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
bash scripts/deps.sh windows
source scripts/windows_cache.sh
ensure_cross_qt
ensure_cross_gtest
echo "windows: Qt and GoogleTest for Windows ready after $((SECONDS - started)) s"

build=build-windows
"$QT_PREFIX/bin/qt-cmake" -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
    -DGTest_DIR="$GTEST_PREFIX/lib/cmake/GTest" -DDOODAHRIX_TESTS=ON \
    -DDOODAHRIX_DIST_DIR="$PWD/dist" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
# Warnings fail the compile (-Werror); the linker's and the tools' are caught here.
cmake --build "$build" 2>&1 | tee "$build/build.log"
if grep -i 'warning' "$build/build.log"; then
    echo "windows: the build printed a warning" >&2
    exit 1
fi
echo "windows: built after $((SECONDS - started)) s"

# The tests under Wine, the zip and the installer among them (ctest makes dist/ first).
(cd "$build" && ctest --output-on-failure --timeout 600 -j "$(nproc)")
echo "windows: tested after $((SECONDS - started)) s; for Windows players:"
ls -l dist/*.zip dist/*.exe | awk '{ printf "  %s (%.1f MB)\n", $NF, $5 / 1e6 }'
