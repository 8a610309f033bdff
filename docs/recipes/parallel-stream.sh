#!/bin/bash
# As parallel-parts.sh, but each part writes its rows to standard output
# ("-" as the file name; messages go to standard error), and parallel passes
# them on in order (--keep-order) straight into OUT: nothing is stored on
# the hosts.
set -euo pipefail
: "${HOSTS:=host1,host2,host3}"  # ssh logins, or ":" for this machine
: "${SEED:=42}"                  # one seed for every part
: "${RUN:=10 1000000000 0.1 C}"  # Dimension Amount RangePercentage Distribution
: "${PARTS:=64}"                 # parts of the run
: "${GROUPSYNTH:=groupsynth}"    # the program, the same build on every host
: "${OUT:=groups.txt}"           # the joined file

seq 1 "$PARTS" | parallel --will-cite -S "$HOSTS" -j1 --keep-order \
  "$GROUPSYNTH" --seed "$SEED" --part {}/"$PARTS" "$RUN" - >"$OUT"
