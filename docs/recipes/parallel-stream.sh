#!/bin/bash
# As parallel-parts.sh, but each part writes its rows to standard output
# ("-" as the file name; messages go to standard error), and parallel passes
# them on in order (--keep-order) straight into OUT: no part is stored on
# the hosts. The index stage is the same.
set -euo pipefail
: "${HOSTS:=host1,host2,host3}"  # ssh logins, or ":" for this machine
: "${SEED:=42}"                  # one seed for every task
: "${RUN:=10 1000000000 0.1 C}"  # Dimension Amount RangePercentage Distribution
: "${SLICES:=16}"                # index tasks
: "${PARTS:=64}"                 # parts of the run
: "${GROUPSYNTH:=groupsynth}"    # the program, the same build on every host
: "${OUT:=groups.txt}"           # the joined file
mkdir -p index

seq 1 "$SLICES" | parallel --will-cite -S "$HOSTS" -j1 \
  --return index/slice-{}-of-"$SLICES".gsi --cleanup \
  mkdir -p index '&&' "$GROUPSYNTH" index --seed "$SEED" \
  --slice {}/"$SLICES" "$RUN" index

basefiles=()
for k in $(seq 1 "$SLICES"); do
  basefiles+=(--basefile "index/slice-$k-of-$SLICES.gsi")
done
seq 1 "$PARTS" | parallel --will-cite -S "$HOSTS" -j1 --keep-order \
  "${basefiles[@]}" \
  "$GROUPSYNTH" --seed "$SEED" --index index --part {}/"$PARTS" "$RUN" - \
  >"$OUT"
