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
#   FUZZ_JOBS     build jobs, and targets fuzzed at once (default: the
#                 cores, at most 8)
# FUZZ_SEED (default 1) fixes the fuzzers' random choices, so that a run in
# CI explores the same inputs each time; set another to explore anew.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores > 8 ? 8 : cores))}

# Only the fuzz targets and the layers they link: not the program, nor the
# Python module. Of the debug information only the line tables (-g1), which
# is what a crash's stack needs.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DGROUPSYNTH_FUZZ=ON \
  -DGROUPSYNTH_TESTS=OFF -DGROUPSYNTH_PYTHON=OFF -DGROUPSYNTH_WERROR=ON
names=()
for seeds in tests/fuzz/corpus/*/; do
  names+=("$(basename "$seeds")")
done
cmake --build build-fuzz -j"$jobs" --target "${names[@]/%/_fuzz}"

# Fuzzes the target $1 for $seconds seconds; its log is build-fuzz/$1.log.
fuzz_one() {
  local name=$1 found=build-fuzz/corpus/$1
  mkdir -p "$found"
  # -timeout: one input taking longer is a hang; -rss_limit_mb: memory bound.
  build-fuzz/tests/fuzz/"${name}_fuzz" "$found" tests/fuzz/corpus/"$name" \
    -max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/artifacts/"$name"- -print_final_stats=1 \
    2> build-fuzz/"$name".log
}

mkdir -p build-fuzz/artifacts
# The targets run $jobs at a time, each for its full time, in the
# background; each leaves its exit status in build-fuzz/NAME.status, and
# the outcomes are reported in order once all have ended.
running=0
for name in "${names[@]}"; do
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  echo "fuzzing $name for ${seconds}s"
  rm -f build-fuzz/"$name".status
  (
    set +e
    fuzz_one "$name"
    echo "$?" > build-fuzz/"$name".status
  ) &
  running=$((running + 1))
done
wait

passed=0
failed=0
for name in "${names[@]}"; do
  if [[ $(cat build-fuzz/"$name".status 2>/dev/null) == 0 ]]; then
    grep -E '^Done' build-fuzz/"$name".log || true
    passed=$((passed + 1))
  else
    tail -n 40 build-fuzz/"$name".log
    echo "fuzz target $name failed; input kept in build-fuzz/artifacts/"
    failed=$((failed + 1))
  fi
done
echo "fuzzing: $passed passed, $failed failed"
((failed == 0))
