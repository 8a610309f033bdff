#!/usr/bin/env bash
# Whole-run throughput benchmark. For each case it times, on one file system:
#   copy       cat of the program's own output into a new file
#   write      dd if=/dev/zero bs=1M of the same size into a new file
#   program    groupsynth with the default thread count, into a new file
#   null       the same to /dev/null
#   threads 1  groupsynth --threads 1 to /dev/null, this build and the
#              earlier one (BEFORE), one after the other
#   baseline   bench/baseline_writer.cc: the same rows through an ofstream,
#              std::endl after every line
# and prints bytes, seconds, MB/s, the ratio of the program's throughput to
# the copy's (copy×), of the one-thread rows per second to those of the
# earlier build (before×) and the speed-up over the baseline (base×). Every
# output file is removed before its run, outside the timing, and all outputs
# (the earlier build's too) are compared byte for byte.
#
# Every run but the baseline's is timed REPEAT times (default 5) and the best
# time is shown, because the shared page cache and other work on the machine
# make single runs noisy; the baseline, which takes far longer, runs once.
#
# A second table times each output format (--format group, csv, npy) of the
# same cases against a copy of that format's own bytes, the formats taking
# turns within each of REPEAT rounds, and checks that each format's file is
# the same for --threads 1.
#
# Usage: scripts/benchmark.sh [FOLDER]   (FOLDER: where the files are written;
#        default: build/benchmark-files). Set CASES to a subset, e.g.
#        CASES="E5 C5", REPEAT=1, SKIP_BASELINE=1 to leave the baseline out,
#        FORMATS="csv npy" to time some formats (FORMATS= none) and
#        SKIP_MAIN=1 to print only the formats' table.
#        BEFORE=PATH names the earlier build's program; without it the
#        script builds commit BEFORE_COMMIT (default 6b495f3) in
#        build/before/ (once). BEFORE=none leaves the comparison out.
#
# A third table times --compress zstd and --compress gzip against the plain
# run piped into "zstd -q -T0 -1" and "pigz -1" (every core, as the program
# uses), into new files, the methods taking turns within each of REPEAT
# rounds; it shows the compressed sizes side by side, checks that each
# file decompresses to the plain run's bytes, and times "groupsynth inspect"
# of the plain file against the .zst and .gz. COMPRESS_CASES="E5" runs
# some (default "E5 C5 A8"), COMPRESS_CASES= none.
#
# Then, when the Python module is built, the in-memory table of
# scripts/in_memory_bench.py: groupsynth.generate against numpy's random
# numbers, groupsynth.load against pandas.read_csv, and the peak memory of
# groupsynth.blocks() (IN_MEMORY=0 leaves it out).
#
# Then the skyline of "groupsynth inspect FILE --skyline" as a whole run
# (reading the file included), beside "groupsynth inspect FILE" without it
# and the plain sort-filter skyline (bench/skyline_baseline_main.cc, which
# reads the file the same way), on anti-correlated files; the two skyline
# sizes are compared. "skyline×" is the speed-up of the skyline alone: each
# run less the reading (the run without --skyline). SKYLINE_CASES="SA8" runs
# some, SKYLINE_CASES= none; SKIP_MAIN=1 FORMATS= prints only this table.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

folder=${1:-$root/build/benchmark-files}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

bash scripts/setup.sh bench
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGROUPSYNTH_BENCH=ON >/dev/null
cmake --build build -j"$jobs" --target groupsynth groupsynth_baseline \
  groupsynth_skyline_baseline >/dev/null
if [[ ${IN_MEMORY:-1} != 0 ]] && grep -q '^GROUPSYNTH_PYTHON:STRING=\(ON\|AUTO\)' build/CMakeCache.txt &&
  cmake --build build -j"$jobs" --target groupsynth_python >/dev/null 2>&1; then
  in_memory=1
else
  in_memory=0
fi
program=$root/build/groupsynth
baseline=$root/build/bench/groupsynth_baseline
skyline_baseline=$root/build/bench/groupsynth_skyline_baseline

before=${BEFORE:-}
if [[ -z $before ]]; then
  commit=${BEFORE_COMMIT:-6b495f3}
  source_dir=$root/build/before/src-$commit
  before=$root/build/before/build-$commit/groupsynth
  if [[ ! -x $before ]]; then
    rm -rf "$source_dir"
    mkdir -p "$source_dir"
    git archive "$commit" | tar -x -C "$source_dir"
    cmake -S "$source_dir" -B "$(dirname "$before")" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$(dirname "$before")" -j"$jobs" --target groupsynth >/dev/null
  fi
fi
[[ $before == none || -x $before ]] || { echo "BEFORE: no program $before" >&2; exit 2; }

# name: Dimension Amount RangePercentage Distribution
declare -A case_arguments=(
  [E5]="5 10000000 0.1 E"
  [C5]="5 4000000 0.1 C"
  [A8]="8 2000000 0.1 A"
  [E1]="1 20000000 0.1 E"
)
cases=${CASES:-"E5 C5 A8 E1"}
repeat=${REPEAT:-5}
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

# Runs "$@" REPEAT times, removing the file $1 ("-": none) before each
# (outside the timing), and prints the best time. The file of the last run
# is kept.
best_of() {
  local file=$1 best="" t
  shift
  for ((r = 0; r < repeat; ++r)); do
    [[ $file == - ]] || rm -f "$file"
    t=$(timed "$@")
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  echo "$best"
}

mbps() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", n / 1e6 / t }'; }
# Throughput of a run of $1 seconds relative to one of $2 seconds.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }

echo "cores: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg);" \
  "folder: $folder ($(df -T "$folder" | awk 'NR==2 {print $2}')); before: $before"
[[ -n ${SKIP_MAIN:-} ]] || {
printf '%-3s %-18s %10s | %-10s | %-10s | %-17s | %-10s | %-23s | %-17s\n' \
  case arguments bytes "copy s MB/s" "dd s MB/s" "program s MB/s copy×" \
  "null s MB/s" "threads 1 s before s ×" "baseline s base×"
for name in $cases; do
  read -r dimension amount share letter <<<"${case_arguments[$name]}"
  arguments=("$dimension" "$amount" "$share" "$letter")
  out=$folder/program-$name.txt
  copy=$folder/copy-$name.txt
  zero=$folder/zero-$name.bin
  other=$folder/before-$name.txt
  base=$folder/baseline-$name.txt
  rm -f "$out" "$copy" "$zero" "$other" "$base"

  t_program=$(best_of "$out" "$program" --seed "$seed" "${arguments[@]}" "$out")
  bytes=$(stat -c %s "$out")
  t_copy=$(best_of "$copy" sh -c "cat '$out' > '$copy'")
  rm -f "$copy"
  t_zero=$(best_of "$zero" dd if=/dev/zero of="$zero" bs=1M count="$bytes" \
    iflag=count_bytes status=none)
  rm -f "$zero"
  t_null=$(best_of - "$program" --seed "$seed" "${arguments[@]}" /dev/null)
  one=$folder/threads1-$name.txt
  "$program" --seed "$seed" --threads 1 "${arguments[@]}" "$one" >/dev/null
  cmp -s "$out" "$one" || { echo "$name: --threads 1 wrote different bytes" >&2; exit 1; }
  rm -f "$one"
  # This build and the earlier one in turn, so that both see the same load.
  t_one="" t_before=-
  for ((r = 0; r < repeat; ++r)); do
    t=$(timed "$program" --seed "$seed" --threads 1 "${arguments[@]}" /dev/null)
    t_one=$(awk -v a="$t" -v b="$t_one" 'BEGIN { print (b == "" || a < b) ? a : b }')
    if [[ $before != none ]]; then
      t=$(timed "$before" --seed "$seed" --threads 1 "${arguments[@]}" /dev/null)
      t_before=$(awk -v a="$t" -v b="$t_before" 'BEGIN { print (b == "-" || a < b) ? a : b }')
    fi
  done
  speedup=-
  if [[ $before != none ]]; then
    "$before" --seed "$seed" "${arguments[@]}" "$other" >/dev/null
    cmp -s "$out" "$other" || { echo "$name: the earlier build wrote different bytes" >&2; exit 1; }
    rm -f "$other"
    speedup=$(ratio "$t_one" "$t_before")
  fi
  if [[ -z ${SKIP_BASELINE:-} ]]; then
    t_base=$(timed "$baseline" "$seed" "${arguments[@]}" "$base")
    cmp -s "$out" "$base" || { echo "$name: the baseline wrote different bytes" >&2; exit 1; }
    rm -f "$base"
    base_text="$(printf '%6.2f %6s' "$t_base" "$(ratio "$t_program" "$t_base")")"
  else
    base_text=-
  fi
  rm -f "$out"
  printf '%-3s %-18s %10d | %5.3f %4s | %5.3f %4s | %5.3f %4s %5s | %5.3f %4s | %5.3f %4s %5s %5s | %s\n' \
    "$name" "${arguments[*]}" "$bytes" \
    "$t_copy" "$(mbps "$bytes" "$t_copy")" \
    "$t_zero" "$(mbps "$bytes" "$t_zero")" \
    "$t_program" "$(mbps "$bytes" "$t_program")" "$(ratio "$t_program" "$t_copy")" \
    "$t_null" "$(mbps "$bytes" "$t_null")" \
    "$t_one" "$(mbps "$bytes" "$t_one")" "$t_before" "$speedup" \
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
    # The formats take turns within each round, each followed by the copy
    # of its own bytes, so that a busy moment of a shared machine falls on
    # all of them alike; the best of the rounds is shown.
    declare -A best_program=() best_copy=() size=()
    for ((r = 0; r < repeat; ++r)); do
      for format in $formats; do
        out=$folder/format-$name.$format
        copy=$folder/formatcopy-$name.$format
        rm -f "$out" "$copy"
        t=$(timed "$program" --format "$format" --seed "$seed" "$dimension" "$amount" "$share" "$letter" "$out")
        best_program[$format]=$(awk -v a="$t" -v b="${best_program[$format]:-}" 'BEGIN { print (b == "" || a < b) ? a : b }')
        t=$(timed sh -c "cat '$out' > '$copy'")
        best_copy[$format]=$(awk -v a="$t" -v b="${best_copy[$format]:-}" 'BEGIN { print (b == "" || a < b) ? a : b }')
        size[$format]=$(stat -c %s "$out")
        rm -f "$copy"
        if ((r == 0)); then
          one=$folder/format1-$name.$format
          "$program" --format "$format" --threads 1 --seed "$seed" "$dimension" "$amount" "$share" "$letter" "$one" >/dev/null
          cmp -s "$out" "$one" || { echo "$name $format: --threads 1 wrote different bytes" >&2; exit 1; }
          rm -f "$one"
        fi
        rm -f "$out"
      done
    done
    for format in $formats; do
      bytes=${size[$format]}
      printf '%-4s %-26s %-6s %11d | %6.3f %8s | %6.3f %7s %5s\n' \
        "$name" "$dimension $amount $share $letter" "$format" "$bytes" \
        "${best_copy[$format]}" "$(mbps "$bytes" "${best_copy[$format]}")" \
        "${best_program[$format]}" "$(mbps "$bytes" "${best_program[$format]}")" \
        "$(ratio "${best_program[$format]}" "${best_copy[$format]}")"
    done
    unset best_program best_copy size
  done
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

compress_cases=${COMPRESS_CASES-"E5 C5 A8"}
if [[ -n $compress_cases ]]; then
  echo
  echo "compressed: --compress METHOD against the plain run piped into the tool (best of $repeat; x: the pipe's time / ours; inspect of our file against the plain one)"
  printf '%-4s %-20s %-5s | %-7s | %-8s %11s | %-8s %11s | %5s | %-9s %-9s %5s\n' \
    case arguments tool "plain s" "ours s" "ours bytes" "pipe s" "pipe bytes" x \
    "inspect s" "plain s" "/plain"
  for name in $compress_cases; do
    read -r dimension amount share letter <<<"${case_arguments[$name]}"
    arguments=(--seed "$seed" --quiet "$dimension" "$amount" "$share" "$letter")
    plain=$folder/compress-$name.txt
    declare -A best=()
    for ((r = 0; r < repeat; ++r)); do
      rm -f "$plain"
      t=$(timed "$program" "${arguments[@]}" "$plain")
      best[plain]=$(awk -v a="$t" -v b="${best[plain]:-}" 'BEGIN { print (b == "" || a < b) ? a : b }')
      for method in zstd gzip; do
        ours=$folder/compress-$name.ours.$method
        pipe=$folder/compress-$name.pipe.$method
        tool="zstd -q -T0 -1"
        [[ $method == gzip ]] && tool="pigz -1"
        rm -f "$ours" "$pipe"
        t=$(timed "$program" --compress "$method" "${arguments[@]}" "$ours")
        best[ours$method]=$(awk -v a="$t" -v b="${best[ours$method]:-}" 'BEGIN { print (b == "" || a < b) ? a : b }')
        t=$(timed sh -c "'$program' $(printf "'%s' " "${arguments[@]}") - 2>/dev/null | $tool > '$pipe'")
        best[pipe$method]=$(awk -v a="$t" -v b="${best[pipe$method]:-}" 'BEGIN { print (b == "" || a < b) ? a : b }')
      done
    done
    for method in zstd gzip; do
      ours=$folder/compress-$name.ours.$method
      pipe=$folder/compress-$name.pipe.$method
      decompress="zstd -q -dc"
      [[ $method == gzip ]] && decompress="gzip -dc"
      $decompress <"$ours" | cmp -s - "$plain" || { echo "$name $method: --compress decompresses to other bytes" >&2; exit 1; }
      $decompress <"$pipe" | cmp -s - "$plain" || { echo "$name $method: the pipe decompresses to other bytes" >&2; exit 1; }
      t_plain_inspect=$(best_of - "$program" inspect "$plain")
      t_inspect=$(best_of - "$program" inspect "$ours")
      printf '%-4s %-20s %-5s | %7.3f | %8.3f %11d | %8.3f %11d | %5s | %9.3f %9.3f %5s\n' \
        "$name" "$dimension $amount $share $letter" "$method" "${best[plain]}" \
        "${best[ours$method]}" "$(stat -c %s "$ours")" \
        "${best[pipe$method]}" "$(stat -c %s "$pipe")" \
        "$(ratio "${best[ours$method]}" "${best[pipe$method]}")" \
        "$t_inspect" "$t_plain_inspect" "$(ratio "$t_plain_inspect" "$t_inspect")"
      rm -f "$ours" "$pipe"
    done
    rm -f "$plain"
    unset best
  done
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

if ((in_memory)); then
  echo
  PYTHONPATH=$root/build/python /usr/bin/python3 scripts/in_memory_bench.py \
    "$program" "$folder" "$repeat"
fi

# name: Dimension Amount RangePercentage Distribution
declare -A skyline_arguments=(
  [SA8]="8 200000 0 A"
  [SA5]="5 1000000 0 A"
)
skyline_cases=${SKYLINE_CASES-"SA8 SA5"}
[[ -z $skyline_cases ]] && exit 0
echo
echo "skyline: groupsynth inspect FILE --skyline (whole run, best of $repeat) against the sort-filter baseline (one run)"
printf '%-4s %-22s %8s | %-9s | %-9s | %-15s | %-10s\n' \
  case arguments skyline "report s" "skyline s" "baseline s base×" "skyline×"
for name in $skyline_cases; do
  read -r dimension amount share letter <<<"${skyline_arguments[$name]}"
  file=$folder/skyline-$name.txt
  "$program" --quiet --seed "$seed" "$dimension" "$amount" "$share" "$letter" "$file" >/dev/null
  t_report=$(best_of "$folder/none" "$program" inspect "$file")
  t_skyline=$(best_of "$folder/none" "$program" inspect "$file" --skyline)
  size=$("$program" inspect "$file" --skyline --format json | sed -n 's/.*"skyline": {"size": \([0-9]*\).*/\1/p')
  start=$(now)
  base_size=$("$skyline_baseline" "$file")
  end=$(now)
  t_base=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  rm -f "$file"
  [[ $size == "$base_size" ]] || { echo "$name: skyline $size, baseline $base_size" >&2; exit 1; }
  # skyline×: the speed-up of the skyline alone, taking the reading as the
  # run without --skyline for both.
  printf '%-4s %-22s %8d | %9.3f | %9.3f | %8.3f %6s | %10s\n' \
    "$name" "$dimension $amount $share $letter" "$size" "$t_report" "$t_skyline" \
    "$t_base" "$(ratio "$t_skyline" "$t_base")" \
    "$(awk -v r="$t_report" -v s="$t_skyline" -v b="$t_base" 'BEGIN { d = s - r; if (d <= 0) print "-"; else printf "%.1f", (b - r) / d }')"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
