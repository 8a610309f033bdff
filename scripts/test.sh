#!/usr/bin/env bash
# The one command CI runs. Builds groupsynth with g++ and warnings as errors
# and runs every test, among them the comparison of ARM64 and s390x builds
# under qemu-user with this one (scripts/cross_check.sh); builds it with
# clang++, the benchmarks too, runs the unit tests (those of the code a
# compiler may translate differently: the random source, generation,
# formatting, the engine, the vector paths; the whole-program tests ran on
# the first build) and compares its program's bytes with the first; builds
# it again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test on that
# build; builds it with ThreadSanitizer and runs the tests that start threads;
# then runs each fuzz target for FUZZ_SECONDS (default 30) seconds
# (scripts/fuzz.sh). The packages come from scripts/setup.sh test bench.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage begins with its name, after the processor time spent so far
# (bash's `times`: user and system, of this shell and then of the commands
# it ran, cumulative), the measure of docs/install.md's table of the stages.
stage() {
  echo "-- CPU time so far (user system), this shell, then its commands:"
  times
  echo "== $1"
}

bash scripts/setup.sh test bench
cores=$(nproc)
jobs=$((cores > 8 ? 8 : cores))
# The sanitizer builds keep only the line tables of the debug information
# (-g1): their reports still name file and line, and they build in about a
# fifth less processor time than with -g.
lines_only=-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

stage "normal build (g++) and tests, with the cross-architecture check"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGROUPSYNTH_WERROR=ON \
  -DGROUPSYNTH_TESTS=ON -DGROUPSYNTH_CROSS_CHECK=ON -DGROUPSYNTH_PYTHON=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

stage "clang++ build and tests"
cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Release -DGROUPSYNTH_WERROR=ON -DGROUPSYNTH_TESTS=ON \
  -DGROUPSYNTH_BENCH=ON
cmake --build build-clang -j"$jobs"
# The unit tests only (label unit or unit_threads, tests/CMakeLists.txt):
# what the whole-program tests check of clang++'s program is its bytes,
# which the comparison below checks on their cases.
ctest --test-dir build-clang --output-on-failure -j"$jobs" -L '^unit'
# The two compilers' programs give the same bytes.
GROUPSYNTH=build/groupsynth CROSS_TARGETS="" CROSS_ALSO=build-clang/groupsynth \
  bash scripts/cross_check.sh

stage "sanitizer build and tests"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo "$lines_only" \
  -DGROUPSYNTH_SANITIZE=ON -DGROUPSYNTH_WERROR=ON -DGROUPSYNTH_TESTS=ON
cmake --build build-sanitize -j"$jobs"
# A sanitizer's finding ends the program with status 99, which no test
# expects, so it fails the test that ran it even when a failure was expected.
ASAN_OPTIONS=detect_leaks=1:exitcode=99 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=99 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

stage "ThreadSanitizer build and the tests that start threads"
# ThreadSanitizer cannot share a build with AddressSanitizer, so it has one of
# its own, with only the tests labelled `threads` in tests/CMakeLists.txt
# (the pipelines, runs on several threads, the skyline's team, the progress
# line) and the program they run.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo "$lines_only" \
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

stage "fuzzing"
FUZZ_JOBS=$jobs bash scripts/fuzz.sh
stage "done"
