#!/usr/bin/env bash
# Builds groupsynth with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGROUPSYNTH_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
