#!/usr/bin/env bash
# Builds the fuzz targets with clang++ (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a bounded time.
#
# Every folder tests/fuzz/corpus/NAME is the seed corpus of the target
# NAME_fuzz. Inputs the fuzzer finds go to build-fuzz/corpus/NAME, not into the
# repository; an input that crashes or breaks a property is kept as
# build-fuzz/artifacts/NAME-crash-* and fails the script.
#
#   FUZZ_SECONDS  seconds per target (default 30)
#   FUZZ_JOBS     build jobs (default: the cores, at most 8)
# FUZZ_SEED (default 1) fixes the fuzzers' random choices, so that a run in
# CI explores the same inputs each time; set another to explore anew.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores > 8 ? 8 : cores))}

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGROUPSYNTH_FUZZ=ON \
  -DGROUPSYNTH_TESTS=OFF -DGROUPSYNTH_WERROR=ON
cmake --build build-fuzz -j"$jobs"

mkdir -p build-fuzz/artifacts
passed=0
for seeds in tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  if [[ ! -x build-fuzz/tests/fuzz/${name}_fuzz ]]; then
    echo "tests/fuzz/corpus/$name has no target ${name}_fuzz"
    exit 1
  fi
  found=build-fuzz/corpus/$name
  mkdir -p "$found"
  echo "fuzzing $name for ${seconds}s"
  # -timeout: one input taking longer is a hang; -rss_limit_mb: memory bound.
  build-fuzz/tests/fuzz/"${name}_fuzz" "$found" "$seeds" \
    -max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/artifacts/"$name"- -print_final_stats=1 \
    2> build-fuzz/"$name".log || {
    tail -n 40 build-fuzz/"$name".log
    echo "fuzz target $name failed; input kept in build-fuzz/artifacts/"
    exit 1
  }
  grep -E '^Done' build-fuzz/"$name".log || true
  passed=$((passed + 1))
done
echo "fuzzing: $passed passed, 0 failed"
