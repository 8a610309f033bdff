#!/usr/bin/env bash
# The one command CI runs. Builds groupsynth with warnings as errors and runs
# every test; then builds it again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test on that build; then runs each
# fuzz target for FUZZ_SECONDS (default 60) seconds (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test bench
cores=$(nproc)
jobs=$((cores > 8 ? 8 : cores))

echo "== normal build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGROUPSYNTH_WERROR=ON \
  -DGROUPSYNTH_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== sanitizer build and tests"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGROUPSYNTH_SANITIZE=ON -DGROUPSYNTH_WERROR=ON -DGROUPSYNTH_TESTS=ON
cmake --build build-sanitize -j"$jobs"
# A sanitizer's finding ends the program with status 99, which no test
# expects, so it fails the test that ran it even when a failure was expected.
ASAN_OPTIONS=detect_leaks=1:exitcode=99 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=99 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

echo "== fuzzing"
FUZZ_JOBS=$jobs bash scripts/fuzz.sh
