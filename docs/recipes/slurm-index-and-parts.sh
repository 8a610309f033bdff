#!/bin/bash
# Generates one large data set on a Slurm cluster: the parts of the run as a
# job array, one task per part; waits for every task (sbatch --wait) and
# joins the parts in order into OUT. Run it on a node that submits jobs, in
# a folder that every node of the cluster sees.
#
# The settings come from the environment; the defaults below make a data set
# of 10^9 rows of C in 64 parts on nodes of 16 cores.
set -euo pipefail
: "${SEED:=42}"                  # one seed for every task
: "${RUN:=10 1000000000 0.1 C}"  # Dimension Amount RangePercentage Distribution
: "${PARTS:=64}"                 # parts of the run, one task each
: "${CPUS:=16}"                  # cores per task
: "${GROUPSYNTH:=groupsynth}"    # the program, the same build on every node
: "${WORK:=groupsynth-work}"     # a shared folder for parts/ and logs/
: "${OUT:=groups.txt}"           # the joined file
export SEED RUN PARTS GROUPSYNTH WORK
recipes=$(dirname "$0")
mkdir -p "$WORK/parts" "$WORK/logs"

sbatch --wait --array=1-"$PARTS" --cpus-per-task="$CPUS" \
  --output="$WORK/logs/part-%a.txt" "$recipes/slurm-part.sbatch"

for k in $(seq 1 "$PARTS"); do cat "$WORK/parts/part$k.txt"; done >"$OUT"
