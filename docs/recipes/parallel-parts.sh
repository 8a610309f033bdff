#!/bin/bash
# Generates one large data set on several machines with GNU parallel over
# ssh, one task at a time per host (-j1): first the index stage, each host
# evaluating slices of the run's candidates and sending its index file back
# (--return); then the parts, each host given every index file (--basefile)
# and writing parts that are fetched back and removed there (--return,
# --cleanup); then the parts joined in order into OUT. HOSTS is parallel's
# -S list; ":" is this machine.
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
seq 1 "$PARTS" | parallel --will-cite -S "$HOSTS" -j1 "${basefiles[@]}" \
  --return part{}.txt --cleanup \
  "$GROUPSYNTH" --seed "$SEED" --index index --part {}/"$PARTS" "$RUN" \
  part{}.txt
for k in $(seq 1 "$PARTS"); do cat "part$k.txt"; done >"$OUT"
