#!/bin/bash
#SBATCH --job-name=groupsynth-part
#SBATCH --ntasks=1
# Task K of the array writes part K of PARTS with the run's index from
# WORK/index (see slurm-index-and-parts.sh, which submits it and sets SEED,
# RUN, PARTS, GROUPSYNTH and WORK).
set -euo pipefail
# RUN is the four values Dimension Amount RangePercentage Distribution.
# shellcheck disable=SC2086
"$GROUPSYNTH" --progress lines --seed "$SEED" \
  --threads "$SLURM_CPUS_PER_TASK" \
  --index "$WORK/index" --part "$SLURM_ARRAY_TASK_ID/$PARTS" $RUN \
  "$WORK/parts/part$SLURM_ARRAY_TASK_ID.txt"
