#!/usr/bin/env bash
# Builds groupsynth and generates an example file: 1000 correlated rows of
# three columns, the first 200 with a range, from seed 42.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target groupsynth
./build/groupsynth --seed 42 3 1000 0.2 C example-groups.txt
echo "--- first lines of example-groups.txt:"
head -n 5 example-groups.txt
