#!/usr/bin/env bash
# Whole-run throughput benchmark. For each case it times, on one file system:
#   copy       cat of the program's own output into a new file
#   program    groupsynth with the default thread count
#   threads 1  groupsynth --threads 1
#   baseline   bench/baseline_writer.cc: the same rows through an ofstream,
#              std::endl after every line
# and prints bytes, seconds, MB/s, the ratio of each throughput to the
# copy's, and the speed-up over the baseline. All outputs are compared byte
# for byte. Absolute times depend on the machine; the ratios are measured in
# the same run.
#
# The copy and both program runs are timed REPEAT times (default 3) and the
# best time is shown, because the shared page cache makes single runs noisy;
# the baseline, which takes far longer, runs once.
#
# A second table times each output format (--format group, csv, npy) of the
# same cases against a copy of that format's own bytes, and checks that the
# format's file is the same for --threads 1.
#
# Usage: scripts/benchmark.sh [FOLDER]   (FOLDER: where the files are written;
#        default: build/benchmark-files). Set CASES to a subset, e.g.
#        CASES="E5 C5", REPEAT=1, SKIP_BASELINE=1 to leave the baseline out,
#        FORMATS="csv npy" to time some formats (FORMATS= none) and
#        SKIP_MAIN=1 to print only the formats' table.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

folder=${1:-$root/build/benchmark-files}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

bash scripts/setup.sh bench
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGROUPSYNTH_BENCH=ON >/dev/null
cmake --build build -j"$jobs" --target groupsynth groupsynth_baseline >/dev/null
program=$root/build/groupsynth
baseline=$root/build/bench/groupsynth_baseline

# name: Dimension Amount RangePercentage Distribution
declare -A case_arguments=(
  [E5]="5 10000000 0.1 E"
  [C5]="5 2000000 0.1 C"
  [A8]="8 1000000 0.1 A"
  [E1]="1 20000000 0.1 E"
)
cases=${CASES:-"E5 C5 A8 E1"}
repeat=${REPEAT:-3}
seed=20240917

now() { date +%s.%N; }

# Runs the command after a sync (not timed) and prints the seconds it took.
timed() {
  sync
  local start end
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

# Runs "$@" REPEAT times, removing the file $1 before each, and prints the best
# time. The file of the last run is kept.
best_of() {
  local file=$1 best="" t
  shift
  for ((r = 0; r < repeat; ++r)); do
    rm -f "$file"
    t=$(timed "$@")
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  echo "$best"
}

mbps() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.1f", n / 1e6 / t }'; }
# Throughput of a run of $1 seconds relative to one of $2 seconds.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }

echo "cores: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg);" \
  "folder: $folder ($(df -T "$folder" | awk 'NR==2 {print $2}'))"
[[ -n ${SKIP_MAIN:-} ]] || {
printf '%-4s %-26s %11s | %-15s | %-27s | %-27s | %-15s\n' \
  case arguments bytes "copy s MB/s" "program s MB/s copy× base×" \
  "threads 1 s MB/s copy× base×" "baseline s MB/s"
for name in $cases; do
  read -r dimension amount share letter <<<"${case_arguments[$name]}"
  out=$folder/program-$name.txt
  one=$folder/threads1-$name.txt
  copy=$folder/copy-$name.txt
  base=$folder/baseline-$name.txt
  rm -f "$out" "$one" "$copy" "$base"

  t_program=$(best_of "$out" "$program" --seed "$seed" "$dimension" "$amount" "$share" "$letter" "$out")
  bytes=$(stat -c %s "$out")
  t_copy=$(best_of "$copy" sh -c "cat '$out' > '$copy'")
  rm -f "$copy"
  t_one=$(best_of "$one" "$program" --seed "$seed" --threads 1 "$dimension" "$amount" "$share" "$letter" "$one")
  cmp -s "$out" "$one" || { echo "$name: --threads 1 wrote different bytes" >&2; exit 1; }
  rm -f "$one"
  if [[ -z ${SKIP_BASELINE:-} ]]; then
    t_base=$(timed "$baseline" "$seed" "$dimension" "$amount" "$share" "$letter" "$base")
    cmp -s "$out" "$base" || { echo "$name: the baseline wrote different bytes" >&2; exit 1; }
    rm -f "$base"
    base_program=$(ratio "$t_program" "$t_base")
    base_one=$(ratio "$t_one" "$t_base")
    base_text="$(printf '%6.2f %7s' "$t_base" "$(mbps "$bytes" "$t_base")")"
  else
    base_program=-; base_one=-; base_text=-
  fi
  rm -f "$out"
  printf '%-4s %-26s %11d | %6.3f %8s | %6.3f %7s %5s %6s | %6.3f %7s %5s %6s | %s\n' \
    "$name" "$dimension $amount $share $letter" "$bytes" \
    "$t_copy" "$(mbps "$bytes" "$t_copy")" \
    "$t_program" "$(mbps "$bytes" "$t_program")" "$(ratio "$t_program" "$t_copy")" "$base_program" \
    "$t_one" "$(mbps "$bytes" "$t_one")" "$(ratio "$t_one" "$t_copy")" "$base_one" \
    "$base_text"
done
}

formats=${FORMATS-"group csv npy"}
if [[ -n $formats ]]; then
  echo
  printf '%-4s %-26s %-6s %11s | %-15s | %-20s\n' \
    case arguments format bytes "copy s MB/s" "program s MB/s copy×"
  for name in $cases; do
    read -r dimension amount share letter <<<"${case_arguments[$name]}"
    for format in $formats; do
      out=$folder/format-$name.$format
      one=$folder/format1-$name.$format
      copy=$folder/formatcopy-$name.$format
      rm -f "$out" "$one" "$copy"
      t_program=$(best_of "$out" "$program" --format "$format" --seed "$seed" "$dimension" "$amount" "$share" "$letter" "$out")
      bytes=$(stat -c %s "$out")
      t_copy=$(best_of "$copy" sh -c "cat '$out' > '$copy'")
      rm -f "$copy"
      "$program" --format "$format" --threads 1 --seed "$seed" "$dimension" "$amount" "$share" "$letter" "$one" >/dev/null
      cmp -s "$out" "$one" || { echo "$name $format: --threads 1 wrote different bytes" >&2; exit 1; }
      rm -f "$out" "$one"
      printf '%-4s %-26s %-6s %11d | %6.3f %8s | %6.3f %7s %5s\n' \
        "$name" "$dimension $amount $share $letter" "$format" "$bytes" \
        "$t_copy" "$(mbps "$bytes" "$t_copy")" \
        "$t_program" "$(mbps "$bytes" "$t_program")" "$(ratio "$t_program" "$t_copy")"
    done
  done
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
