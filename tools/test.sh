#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite,
# then runs the tests that work across threads again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
build=${NIMBREL_BUILD_DIR:-build}
jobs=${NIMBREL_JOBS:-$(nproc)}
# The options are given, not left to a cache an older configuration wrote.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBREL_BUILD_TESTS=ON -DNIMBREL_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "$jobs"
# Some tests open windows and menus: give them a display.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900

# A build folder of its own, instrumented throughout; only what those tests need is built.
tsan_build=${NIMBREL_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBREL_SANITIZER=thread \
    -DNIMBREL_BUILD_BENCHMARKS=OFF
cmake --build "$tsan_build" -j "$jobs" --target nmbl_sanitized_tests
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$tsan_build" -L sanitized --output-on-failure -j "$jobs" \
    --timeout 900
