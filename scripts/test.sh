#!/usr/bin/env bash
# The one command CI runs. Builds groupsynth with g++ and warnings as errors
# and runs every test, among them the comparison of ARM64 and s390x builds
# under qemu-user with this one (scripts/cross_check.sh); builds it with
# clang++, the benchmarks too, runs every test and compares its program's
# bytes with the first; builds it again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test on that
# build; then runs each fuzz target for FUZZ_SECONDS (default 30) seconds
# (scripts/fuzz.sh). The packages come from scripts/setup.sh test bench.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test bench
cores=$(nproc)
jobs=$((cores > 8 ? 8 : cores))

echo "== normal build (g++) and tests, with the cross-architecture check"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGROUPSYNTH_WERROR=ON \
  -DGROUPSYNTH_TESTS=ON -DGROUPSYNTH_CROSS_CHECK=ON -DGROUPSYNTH_PYTHON=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== clang++ build and tests"
cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Release -DGROUPSYNTH_WERROR=ON -DGROUPSYNTH_TESTS=ON \
  -DGROUPSYNTH_BENCH=ON
cmake --build build-clang -j"$jobs"
ctest --test-dir build-clang --output-on-failure -j"$jobs"
# The two compilers' programs give the same bytes.
GROUPSYNTH=build/groupsynth CROSS_TARGETS="" CROSS_ALSO=build-clang/groupsynth \
  bash scripts/cross_check.sh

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
