#!/bin/bash
# Generates one large data set on several machines with GNU parallel over
# ssh, one task at a time per host (-j1): first the index stage, each host
# evaluating slices of the run's candidates and sending its index file back
# (--return); then the parts, each host given every index file (--basefile)
# and writing parts that are fetched back and removed there (--return,
# --cleanup); then the parts joined in order into OUT through a temporary
# name, so that OUT is either the whole data set or left as it was. HOSTS is
# parallel's -S list; ":" is this machine. The first task that fails stops
# the stage (--halt), and the recipe says which stage failed.
#
# WORK is the recipe's own folder on this machine, emptied at the start (it
# refuses a folder it did not make); it keeps the index after the run, and
# the parts are removed when the recipe ends. The
# tasks show their progress as lines (--progress lines) in the terminal.
set -euo pipefail
: "${HOSTS:=host1,host2,host3}"  # ssh logins, or ":" for this machine
: "${SEED:=42}"                  # one seed for every task
: "${RUN:=10 1000000000 0.1 C}"  # Dimension Amount RangePercentage Distribution
: "${SLICES:=16}"                # index tasks
: "${PARTS:=64}"                 # parts of the run
: "${GROUPSYNTH:=groupsynth}"    # the program, the same build on every host
: "${WORK:=groupsynth-work}"     # this machine's folder for index/, parts
: "${OUT:=groups.txt}"           # the joined file
fail() {
  echo "parallel-parts.sh: $*" >&2
  exit 1
}
out=$(realpath -m "$OUT")
if [[ -e $WORK && ! -e $WORK/.groupsynth-work ]]; then
  fail "$WORK exists and was not made by this recipe; set WORK"
fi
rm -rf "$WORK"
mkdir -p "$WORK/index"
touch "$WORK/.groupsynth-work"
cd "$WORK"
partial="$out.partial.$$"
# The parts, joined or not, and a partial OUT go when the recipe ends.
trap 'rm -f part*.txt "$partial"' EXIT

seq 1 "$SLICES" | parallel --will-cite -S "$HOSTS" -j1 --halt now,fail=1 \
  --return index/slice-{}-of-"$SLICES".gsi --cleanup \
  mkdir -p index '&&' "$GROUPSYNTH" index --progress lines --seed "$SEED" \
  --slice {}/"$SLICES" "$RUN" index ||
  fail "the index stage failed; OUT not written"

basefiles=()
for k in $(seq 1 "$SLICES"); do
  basefiles+=(--basefile "index/slice-$k-of-$SLICES.gsi")
done
seq 1 "$PARTS" | parallel --will-cite -S "$HOSTS" -j1 --halt now,fail=1 \
  "${basefiles[@]}" --return part{}.txt --cleanup \
  "$GROUPSYNTH" --progress lines --seed "$SEED" --index index \
  --part {}/"$PARTS" "$RUN" part{}.txt ||
  fail "the parts failed; OUT not written"

for k in $(seq 1 "$PARTS"); do
  [[ -f part$k.txt ]] || fail "part $k is missing; OUT not written"
done
for k in $(seq 1 "$PARTS"); do cat "part$k.txt"; done >"$partial"
mv "$partial" "$out"
