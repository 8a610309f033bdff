#!/bin/bash
# Generates one large data set on a Slurm cluster in two job arrays: the
# index stage (SLICES tasks, each evaluating one slice of the run's
# candidates, slurm-index.sbatch), then the parts (PARTS tasks, each writing
# one part with the index, slurm-part.sbatch), which start only once every
# index task has succeeded (--dependency=afterok). Waits for both (sbatch
# --wait) and joins the parts in order into OUT. Run it on a node that
# submits jobs, in a folder that every node of the cluster sees.
#
# The settings come from the environment; the defaults make a data set of
# 10^9 rows of C in 64 parts from an index of 16 slices, on 16 cores a task.
set -euo pipefail
: "${SEED:=42}"                  # one seed for every task
: "${RUN:=10 1000000000 0.1 C}"  # Dimension Amount RangePercentage Distribution
: "${SLICES:=16}"                # index tasks
: "${PARTS:=64}"                 # parts, one task each
: "${CPUS:=16}"                  # cores per task
: "${GROUPSYNTH:=groupsynth}"    # the program, the same build on every node
: "${WORK:=groupsynth-work}"     # a shared folder for index/, parts/, logs/
: "${OUT:=groups.txt}"           # the joined file
export SEED RUN SLICES PARTS GROUPSYNTH WORK
recipes=$(dirname "$0")
mkdir -p "$WORK/index" "$WORK/parts" "$WORK/logs"

index=$(sbatch --parsable --array=1-"$SLICES" --cpus-per-task="$CPUS" \
  --output="$WORK/logs/index-%a.txt" "$recipes/slurm-index.sbatch")
# A failed index task cancels the parts instead of leaving them waiting.
sbatch --wait --dependency=afterok:"${index%%;*}" --kill-on-invalid-dep=yes \
  --array=1-"$PARTS" --cpus-per-task="$CPUS" \
  --output="$WORK/logs/part-%a.txt" "$recipes/slurm-part.sbatch"

for k in $(seq 1 "$PARTS"); do cat "$WORK/parts/part$k.txt"; done >"$OUT"
