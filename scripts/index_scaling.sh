#!/usr/bin/env bash
# Measures how a run of C or A shares out over N machines, with and without
# the index, simulated on this machine: every task runs alone, one after
# another, on THREADS threads (a machine of that many cores), and is timed
# with /usr/bin/time. Prints, per distribution: the whole run (its rows
# kept), the N parts without the index, and the M index tasks plus the N
# parts with it: the sum of their processor time and the slowest task's
# wall time, each against the whole run.
#
#   bash scripts/index_scaling.sh [BUILD_FOLDER]
#
# Settings from the environment: RUN_VALUES (default "9 20000000 0.1"),
# LETTERS (default "C A"), N (8), M (8), THREADS (2), OUT (/dev/null),
# PLAIN (1; 0 leaves out the parts without the index, which cost N whole
# runs), INDEX_BYTES (1; prints the index's size per candidate), BIG (0;
# 1 adds runs past 32 bits of rows, below).
set -euo pipefail
build=${1:-build}
program=$build/groupsynth
: "${RUN_VALUES:=9 20000000 0.1}" "${LETTERS:=C A}" "${N:=8}" "${M:=8}"
: "${THREADS:=2}" "${OUT:=/dev/null}" "${PLAIN:=1}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs the program with the arguments (after "index", when that is the
# first) and prints "wall cpu" in seconds.
timed() {
  local command=()
  if [[ $1 == index ]]; then
    command=(index)
    shift
  fi
  /usr/bin/time -f "%e %U %S" -o "$scratch/time" "$program" "${command[@]}" \
    --quiet --threads "$THREADS" "$@" >/dev/null
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$scratch/time"
}

# Sums "wall cpu" lines: prints "total_cpu slowest_wall".
total() {
  awk '{ cpu += $2; if ($1 > wall) wall = $1 } END { printf "%.2f %.2f\n", cpu, wall }'
}

echo "cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg); values: $RUN_VALUES;" \
  "N=$N parts, M=$M index tasks, $THREADS threads a task, to $OUT"
printf '%-4s %-24s %9s %9s %10s %10s\n' run tasks "cpu s" "wall s" \
  "cpu/whole" "wall/(whole/N)"
for letter in $LETTERS; do
  # shellcheck disable=SC2086
  read -r whole_wall whole_cpu < <(timed --seed 1 --memory 8G $RUN_VALUES \
    "$letter" "$OUT")
  row() {
    awk -v name="$1" -v what="$2" -v cpu="$3" -v wall="$4" -v wc="$whole_cpu" \
      -v ww="$whole_wall" -v n="$N" -v l="$letter" 'BEGIN {
        printf "%-4s %-24s %9.2f %9.2f %10.2f %10.2f\n", l, what, cpu, wall,
          cpu / wc, wall / (ww / n) }'
  }
  row "$letter" "whole run" "$whole_cpu" "$whole_wall"
  if ((PLAIN)); then
    for k in $(seq 1 "$N"); do
      # shellcheck disable=SC2086
      timed --seed 1 --part "$k/$N" $RUN_VALUES "$letter" "$OUT"
    done | total >"$scratch/plain"
    read -r cpu wall <"$scratch/plain"
    row "$letter" "$N parts, no index" "$cpu" "$wall"
  fi
  rm -rf "$scratch/index" "$scratch/one" && mkdir "$scratch/index" "$scratch/one"
  for k in $(seq 1 "$M"); do
    # shellcheck disable=SC2086
    timed index --seed 1 --slice "$k/$M" $RUN_VALUES "$letter" "$scratch/index"
  done >"$scratch/stage"
  for k in $(seq 1 "$N"); do
    # shellcheck disable=SC2086
    timed --seed 1 --index "$scratch/index" --part "$k/$N" $RUN_VALUES \
      "$letter" "$OUT"
  done >"$scratch/parts"
  read -r cpu wall < <(total <"$scratch/stage")
  row "$letter" "$M index tasks" "$cpu" "$wall"
  read -r cpu wall < <(total <"$scratch/parts")
  row "$letter" "$N parts with the index" "$cpu" "$wall"
  read -r cpu wall < <(cat "$scratch/stage" "$scratch/parts" | total)
  row "$letter" "index + parts" "$cpu" "$wall"
  # The index's size, and per candidate: the candidates its slices cover
  # are those the index command counts (its progress lines' last total).
  # shellcheck disable=SC2086
  candidates=$("$program" index --progress lines --threads "$THREADS" --seed 1 \
    --slice 1/1 $RUN_VALUES "$letter" "$scratch/one" 2>&1 >/dev/null |
    awk '/candidates/ { n = $4 } END { gsub(",", "", n); print n }') || true
  bytes=$(cat "$scratch/index"/slice-*.gsi | wc -c)
  awk -v l="$letter" -v b="$bytes" -v c="$candidates" 'BEGIN {
    printf "%-4s index of %d slices: %d bytes for %d candidates, %.4f bytes a candidate\n",
      l, '"$M"', b, c, b / c }'
done

# BIG=1: runs of C and A past 32 bits of rows through their index, too long
# for the test command (a part of C or A depends on every candidate, so the
# index stage covers the whole run: about 4 minutes of a 2-thread task per
# letter here for BIG_VALUES). Times the index stage, then checks parts of
# five rows near the start, in the middle and at the end (--part K/N, N =
# Amount / 5) against the same rows made another way, as the two halves of
# each (parts 2K - 1 and 2K of 2N), and prints each part's time.
: "${BIG:=0}" "${BIG_VALUES:=1 5000000000 0.1}" "${BIG_SLICES:=50}"
if ((BIG)); then
  read -r _ amount _ <<<"$BIG_VALUES"
  n=$((amount / 5))
  for letter in $LETTERS; do
    rm -rf "$scratch/big" && mkdir "$scratch/big"
    for k in $(seq 1 "$BIG_SLICES"); do
      # shellcheck disable=SC2086
      timed index --seed 1 --slice "$k/$BIG_SLICES" $BIG_VALUES "$letter" \
        "$scratch/big"
    done | total >"$scratch/bigstage"
    read -r cpu wall <"$scratch/bigstage"
    echo "$letter $BIG_VALUES: $BIG_SLICES index tasks: cpu $cpu s, slowest $wall s"
    for k in 1 $((n / 2 + 1)) "$n"; do
      # shellcheck disable=SC2086
      read -r wall cpu < <(timed --seed 1 --index "$scratch/big" \
        --part "$k/$n" $BIG_VALUES "$letter" "$scratch/part.txt")
      for half in $((2 * k - 1)) $((2 * k)); do
        # shellcheck disable=SC2086
        "$program" --quiet --seed 1 --threads "$THREADS" --index "$scratch/big" \
          --part "$half/$((2 * n))" $BIG_VALUES "$letter" \
          "$scratch/half$half.txt" >/dev/null
      done
      if cat "$scratch/half$((2 * k - 1)).txt" "$scratch/half$((2 * k)).txt" |
        cmp -s - "$scratch/part.txt"; then
        echo "$letter part $k/$n: ${wall} s, its rows $(cut -f1 "$scratch/part.txt" |
          paste -sd,), the same as its halves"
      else
        echo "$letter part $k/$n: differs from its halves" >&2
        exit 1
      fi
    done
  done
fi
