#!/usr/bin/env bash
# The one command CI runs. Builds groupsynth with g++ and warnings as errors
# and runs every test, among them the comparison of ARM64 and s390x builds
# under qemu-user with this one (scripts/cross_check.sh); builds it with
# clang++, the benchmarks too, runs every test and compares its program's
# bytes with the first; builds it again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test on that
# build; builds it with ThreadSanitizer and runs the tests that start threads;
# then runs each fuzz target for FUZZ_SECONDS (default 30) seconds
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

echo "== ThreadSanitizer build and the tests that start threads"
# ThreadSanitizer cannot share a build with AddressSanitizer, so it has one of
# its own, with only the tests labelled `threads` in tests/CMakeLists.txt
# (the pipelines, runs on several threads, the skyline's team, the progress
# line) and the program they run.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGROUPSYNTH_SANITIZE=thread -DGROUPSYNTH_WERROR=ON -DGROUPSYNTH_TESTS=ON
cmake --build build-tsan -j"$jobs" --target thread_tests
# ThreadSanitizer's fixed shadow memory can collide with a mapping placed at
# random on kernels with many random bits (vm.mmap_rnd_bits above 28): run
# without address randomisation where the system lets us turn it off.
fixed=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed=(setarch "$(uname -m)" -R)
fi
TSAN_OPTIONS=halt_on_error=1:exitcode=99:second_deadlock_stack=1 \
  "${fixed[@]}" ctest --test-dir build-tsan -L threads --output-on-failure \
  -j"$jobs"

echo "== fuzzing"
FUZZ_JOBS=$jobs bash scripts/fuzz.sh
