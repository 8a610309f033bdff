#!/bin/bash
# Generates one large data set on a Slurm cluster in two job arrays: the
# index stage (SLICES tasks, each evaluating one slice of the run's
# candidates, slurm-index.sbatch), then the parts (PARTS tasks, each writing
# one part with the index, slurm-part.sbatch), which start only once every
# index task has succeeded (--dependency=afterok). Waits for both (sbatch
# --wait), checks that every slice and every part is there, and joins the
# parts in order into OUT through a temporary name, so that OUT is either
# the whole data set or left as it was. Run it on a node that submits jobs,
# in a folder that every node of the cluster sees.
#
# Before submitting, it checks that a node has CPUS cores (a task that asks
# for more than any node has would wait for ever). WORK is the recipe's
# own: emptied at the start (it refuses a folder it did not make), it keeps
# the index and the jobs' logs (with progress lines) after the run; the
# parts are removed when the recipe ends.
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
fail() {
  echo "slurm-index-and-parts.sh: $*" >&2
  exit 1
}

# What the run asks of the cluster, before anything is submitted.
for name in SLICES PARTS CPUS; do
  [[ ${!name} =~ ^[1-9][0-9]*$ ]] || fail "$name=${!name} is not a count"
done
most=$(sinfo --noheader --Node --format=%c | sort -n | tail -n 1)
[[ -n $most ]] || fail "sinfo shows no node"
((CPUS <= most)) ||
  fail "CPUS=$CPUS is more than the $most CPUs of the largest node; set CPUS"

# A clean work folder of the recipe's own.
if [[ -e $WORK && ! -e $WORK/.groupsynth-work ]]; then
  fail "$WORK exists and was not made by this recipe; set WORK"
fi
rm -rf "$WORK"
mkdir -p "$WORK/index" "$WORK/parts" "$WORK/logs"
touch "$WORK/.groupsynth-work"

index=$(sbatch --parsable --array=1-"$SLICES" --cpus-per-task="$CPUS" \
  --output="$WORK/logs/index-%a.txt" "$recipes/slurm-index.sbatch")
# A failed index task cancels the parts instead of leaving them waiting.
# sbatch --wait may end with 0 for cancelled tasks: the files tell.
sbatch --wait --dependency=afterok:"${index%%;*}" --kill-on-invalid-dep=yes \
  --array=1-"$PARTS" --cpus-per-task="$CPUS" \
  --output="$WORK/logs/part-%a.txt" "$recipes/slurm-part.sbatch" || true

partial="$OUT.partial.$$"
# The parts, joined or not, and a partial OUT go when the recipe ends.
trap 'rm -rf "$WORK/parts" "$partial"' EXIT

# The numbers K from 1 to $3 whose file $1K$2 is missing.
missing() {
  local k
  for k in $(seq 1 "$3"); do [[ -f $1$k$2 ]] || printf ' %s' "$k"; done
}
lost=$(missing "$WORK/index/slice-" "-of-$SLICES.gsi" "$SLICES")
[[ -z $lost ]] ||
  fail "index slices failed:$lost (see $WORK/logs/index-K.txt); OUT not written"
lost=$(missing "$WORK/parts/part" .txt "$PARTS")
[[ -z $lost ]] ||
  fail "parts failed:$lost (see $WORK/logs/part-K.txt); OUT not written"

for k in $(seq 1 "$PARTS"); do cat "$WORK/parts/part$k.txt"; done >"$partial"
mv "$partial" "$OUT"
