#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test: once in a Release build,
# once more with AddressSanitizer and UndefinedBehaviorSanitizer, then runs each fuzz target for
# 30 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOODAHRIX_TESTS=ON \
    -DDOODAHRIX_BENCH=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-test
(cd build-test && ctest --output-on-failure --timeout 600 -j "$jobs")

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOODAHRIX_TESTS=ON \
    -DDOODAHRIX_SANITIZE=ON
cmake --build build-sanitize
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
(cd build-sanitize && ctest --output-on-failure --timeout 900 -j "$jobs")

bash fuzz/run_fuzzers.sh 30
