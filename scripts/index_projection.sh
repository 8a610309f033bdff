#!/usr/bin/env bash
# Projects one large run split over many machines from real tasks run on
# this one: for each distribution, the index task of slice 1 of SLICES and
# the parts 1, SLICES/2 and SLICES of SLICES, each timed alone with
# /usr/bin/time on THREADS threads (a machine of that many cores). The parts
# of C and A read the run's whole index, made beforehand in STAGE slices on
# STAGE_THREADS threads (not timed: M and N are independent, and a part
# reads the counts of every slice and the marks of its own stretches
# whatever M is); E needs no index. Then, for each count P of MACHINES: the
# whole run's wall time when each machine runs ceil(SLICES / P) index tasks
# and then as many parts, one after another, each as long as the slowest
# task timed, and its processor time, SLICES times the index task's plus the
# parts' mean.
#
#   bash scripts/index_projection.sh [BUILD_FOLDER]
#
# Settings from the environment: AMOUNT (default 10000000000), DIMENSION
# (5), SHARE (0.1), LETTERS ("E C A"), SLICES (1000), STAGE (20), THREADS
# (2), STAGE_THREADS (4), MACHINES ("64 1000"), WORK (a new temporary
# folder, removed at the end; the index of A at 10^10 rows takes about
# 5 GB).
set -euo pipefail
build=${1:-build}
program=$build/groupsynth
: "${AMOUNT:=10000000000}" "${DIMENSION:=5}" "${SHARE:=0.1}"
: "${LETTERS:=E C A}" "${SLICES:=1000}" "${STAGE:=20}" "${THREADS:=2}"
: "${STAGE_THREADS:=4}" "${MACHINES:=64 1000}"
work=${WORK:-$(mktemp -d)}
trap 'rm -rf "$work"' EXIT

# Runs the program with the arguments and prints "wall cpu" in seconds.
timed() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$program" "$@" >/dev/null
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
}

echo "cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg);" \
  "values: $DIMENSION $AMOUNT $SHARE; $SLICES slices and parts," \
  "$THREADS threads a task"
printf '%-4s %-22s %9s %9s\n' run task "cpu s" "wall s"
for letter in $LETTERS; do
  values=("$DIMENSION" "$AMOUNT" "$SHARE" "$letter")
  index=()
  rm -rf "$work/index" "$work/one" "$work/tasks"
  mkdir "$work/index" "$work/one"
  if [[ $letter != E ]]; then
    for k in $(seq 1 "$STAGE"); do
      "$program" index --quiet --seed 1 --threads "$STAGE_THREADS" \
        --slice "$k/$STAGE" "${values[@]}" "$work/index" >/dev/null
    done
    index=(--index "$work/index")
    read -r wall cpu < <(timed index --quiet --seed 1 --threads "$THREADS" \
      --slice "1/$SLICES" "${values[@]}" "$work/one")
    printf '%-4s %-22s %9.2f %9.2f\n' "$letter" "index slice 1/$SLICES" \
      "$cpu" "$wall"
    echo "index $wall $cpu" >>"$work/tasks"
  fi
  for k in 1 $((SLICES / 2)) "$SLICES"; do
    read -r wall cpu < <(timed --quiet --seed 1 --threads "$THREADS" \
      "${index[@]}" --part "$k/$SLICES" "${values[@]}" /dev/null)
    printf '%-4s %-22s %9.2f %9.2f\n' "$letter" "part $k/$SLICES" "$cpu" \
      "$wall"
    echo "part $wall $cpu" >>"$work/tasks"
  done
  for machines in $MACHINES; do
    awk -v l="$letter" -v p="$machines" -v s="$SLICES" '
      { kind[NR] = $1; wall[NR] = $2; cpu[NR] = $3 }
      END {
        for (i = 1; i <= NR; i++) {
          if (kind[i] == "index") { iw = wall[i]; ic = cpu[i] }
          else { if (wall[i] > pw) pw = wall[i]; pc += cpu[i]; n++ }
        }
        each = int((s + p - 1) / p)
        total = each * (iw + pw)
        printf "%-4s on %4d machines: %6.0f s wall (%.1f min), %.1f h cpu\n",
          l, p, total, total / 60, s * (ic + pc / n) / 3600 }' "$work/tasks"
  done
done
