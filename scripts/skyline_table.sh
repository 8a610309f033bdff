#!/usr/bin/env bash
# Prints the table of docs/skyline.md: the skyline sizes of E, C and A files
# of ROWS rows (default 100000, no range rows) at Dimension 2 to 8, each the
# mean over the seeds SEEDS (default "1 2 3"), as "groupsynth inspect
# --skyline" reports them, beside A(n, d), the expected size for independent
# columns. Uses build/groupsynth (bash scripts/example.sh builds it), or
# GROUPSYNTH.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${GROUPSYNTH:-build/groupsynth}
rows=${ROWS:-100000}
seeds=${SEEDS:-"1 2 3"}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

field() { sed -n "s/.*\"$1\": \([0-9.e+-]*\).*/\1/p"; }

echo "| Dimension | A(n, d) independent | E | C | A | A / A(n, d) |"
echo "|---:|---:|---:|---:|---:|---:|"
cells=""
for dimension in 2 3 4 5 6 7 8; do
  line="| $dimension"
  expected=""
  a_mean=""
  for letter in E C A; do
    sum=0
    count=0
    for seed in $seeds; do
      "$program" --quiet --seed "$seed" "$dimension" "$rows" 0 "$letter" \
        "$folder/g.txt" >/dev/null
      report=$("$program" inspect "$folder/g.txt" --skyline --format json |
        grep '"skyline"')
      size=$(field size <<<"$report")
      expected=$(field expected_independent <<<"$report")
      sum=$((sum + size))
      count=$((count + 1))
    done
    mean=$(awk -v s="$sum" -v n="$count" 'BEGIN { printf "%.0f", s / n }')
    [[ $letter == A ]] && a_mean=$mean
    cells="$cells | $mean"
  done
  printf '%s | %.1f%s | %.1f |\n' "$line" "$expected" "$cells" \
    "$(awk -v a="$a_mean" -v e="$expected" 'BEGIN { print a / e }')"
  cells=""
done
