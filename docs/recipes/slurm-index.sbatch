#!/bin/bash
#SBATCH --job-name=groupsynth-index
#SBATCH --ntasks=1
# Task K of the array evaluates slice K of SLICES of the run's candidates
# into WORK/index (see slurm-index-and-parts.sh, which submits it and sets
# SEED, RUN, SLICES, GROUPSYNTH and WORK).
set -euo pipefail
# RUN is the four values Dimension Amount RangePercentage Distribution.
# shellcheck disable=SC2086
"$GROUPSYNTH" index --progress lines --seed "$SEED" \
  --threads "$SLURM_CPUS_PER_TASK" \
  --slice "$SLURM_ARRAY_TASK_ID/$SLICES" $RUN "$WORK/index"
