#!/bin/bash
# As parallel-parts.sh, but each part writes its rows to standard output
# ("-" as the file name; messages and progress go to standard error), and
# parallel passes them on in order (--keep-order) into a temporary file
# beside OUT, renamed to OUT once every part has succeeded: no part is
# stored on the hosts. The index stage is the same.
set -euo pipefail
: "${HOSTS:=host1,host2,host3}"  # ssh logins, or ":" for this machine
: "${SEED:=42}"                  # one seed for every task
: "${RUN:=10 1000000000 0.1 C}"  # Dimension Amount RangePercentage Distribution
: "${SLICES:=16}"                # index tasks
: "${PARTS:=64}"                 # parts of the run
: "${GROUPSYNTH:=groupsynth}"    # the program, the same build on every host
: "${WORK:=groupsynth-work}"     # this machine's folder for index/
: "${OUT:=groups.txt}"           # the joined file
fail() {
  echo "parallel-stream.sh: $*" >&2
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

seq 1 "$SLICES" | parallel --will-cite -S "$HOSTS" -j1 --halt now,fail=1 \
  --return index/slice-{}-of-"$SLICES".gsi --cleanup \
  mkdir -p index '&&' "$GROUPSYNTH" index --progress lines --seed "$SEED" \
  --slice {}/"$SLICES" "$RUN" index ||
  fail "the index stage failed; OUT not written"

basefiles=()
for k in $(seq 1 "$SLICES"); do
  basefiles+=(--basefile "index/slice-$k-of-$SLICES.gsi")
done
partial="$out.partial.$$"
trap 'rm -f "$partial"' EXIT
seq 1 "$PARTS" | parallel --will-cite -S "$HOSTS" -j1 --halt now,fail=1 \
  --keep-order "${basefiles[@]}" --cleanup \
  "$GROUPSYNTH" --progress lines --seed "$SEED" --index index \
  --part {}/"$PARTS" "$RUN" - >"$partial" ||
  fail "the parts failed; OUT not written"
mv "$partial" "$out"
