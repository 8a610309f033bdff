#!/bin/bash
# Generates one large data set on several machines with GNU parallel over
# ssh: each host runs one part at a time (-j1); the parts are written on the
# hosts, fetched back (--return) and removed there (--cleanup), then joined
# in order into OUT. HOSTS is parallel's -S list; ":" is this machine.
set -euo pipefail
: "${HOSTS:=host1,host2,host3}"  # ssh logins, or ":" for this machine
: "${SEED:=42}"                  # one seed for every part
: "${RUN:=10 1000000000 0.1 C}"  # Dimension Amount RangePercentage Distribution
: "${PARTS:=64}"                 # parts of the run
: "${GROUPSYNTH:=groupsynth}"    # the program, the same build on every host
: "${OUT:=groups.txt}"           # the joined file

seq 1 "$PARTS" | parallel --will-cite -S "$HOSTS" -j1 \
  --return part{}.txt --cleanup \
  "$GROUPSYNTH" --seed "$SEED" --part {}/"$PARTS" "$RUN" part{}.txt
for k in $(seq 1 "$PARTS"); do cat "part$k.txt"; done >"$OUT"
rm -f $(seq -f 'part%g.txt' 1 "$PARTS")
