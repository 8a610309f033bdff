#!/usr/bin/env bash
# The same bytes on every machine: cross-builds the program (only the
# program) for ARM64 and for big-endian s390x with Debian's cross compilers
# (cmake/TARGET-linux-gnu.cmake, linked statically), runs each build under
# qemu-user on the stored examples and on the table of cases below, and
# compares every byte of what each case leaves (standard output, standard
# error, exit status and every file it writes) with the native build's.
#
#   bash scripts/cross_check.sh
#
#   GROUPSYNTH     the native program (default build/groupsynth, built first
#                  when missing)
#   CROSS_BUILD    folder of the cross builds (default build-cross), kept, so
#                  that a second check rebuilds only what changed
#   CROSS_TARGETS  the targets (default "aarch64 s390x")
#   CROSS_JOBS     build jobs (default: the cores, at most 8)
#   CROSS_ALSO     other native programs to compare the same way, e.g. a
#                  clang++ build (default none)
#
# Needs the packages g++-aarch64-linux-gnu, g++-s390x-linux-gnu and qemu-user
# (bash scripts/setup.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

cores=$(nproc)
jobs=${CROSS_JOBS:-$((cores > 8 ? 8 : cores))}
targets=${CROSS_TARGETS-"aarch64 s390x"}
cross=${CROSS_BUILD:-$root/build-cross}

native=${GROUPSYNTH:-}
if [[ -z $native ]]; then
  native=$root/build/groupsynth
  if [[ ! -x $native ]]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j"$jobs" --target groupsynth >/dev/null
  fi
fi
native=$(realpath "$native")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The cases: a name, then a bash command in which g runs the program under
# test. Each runs in an empty folder of its own; the programs of one case
# must leave exactly the same bytes. Kept small: under qemu the program runs
# some ten times slower.
cases=(
  # Each distribution, several thread counts, range rows at the top.
  "E-threads-1|g --seed 11 --threads 1 3 20000 0.1 E out.txt"
  "E-threads-4|g --seed 11 --threads 4 3 20000 0.1 E out.txt"
  "C-threads-2|g --seed 12 --threads 2 5 20000 0.2 C out.txt"
  "C-threads-5|g --seed 12 --threads 5 5 20000 0.2 c out.txt"
  "A-threads-3|g --seed 13 --threads 3 4 20000 0.3 A out.txt"
  "A-dimension-8|g --seed 14 8 3000 0.1 Anti out.txt"
  "E-dimension-1-all-ranges|g --seed 15 1 2000 1.5 E out.txt"
  "C-dimension-12-all-ranges|g --seed 16 12 500 1 C out.txt"
  "A-range-share-0.7|g --seed 17 2 10 0.7 A out.txt"
  # Parts of a run, and their concatenation.
  "E-part-3-of-4|g --seed 18 --part 3/4 6 10001 0.25 E out.txt"
  "C-parts-joined|for k in 1 2 3; do g --seed 19 --part \$k/3 --threads 2 4 9000 0.5 C p\$k.txt || exit; done; cat p1.txt p2.txt p3.txt > all.txt; rm p1.txt p2.txt p3.txt"
  "A-part-1-of-2|g --seed 20 --part 1/2 3 5000 0.2 A out.txt"
  # Streamed: the table of C (about 8 MB) does not fit 1 MiB of rows.
  "C-streamed|g --seed 21 --memory 1M 9 100000 0.1 C out.txt"
  "A-streamed-part|g --seed 22 --memory 1M --part 2/3 5 150000 0.1 A out.txt"
  # Standard output as the file, and the console dialogue.
  "E-to-standard-output|g --seed 23 2 500 0.1 E -"
  "dialogue|printf '3\n200\n0.25\nC\ndialogue.txt\n' | g --seed 24"
  # Refusals and usage errors, with their messages.
  "refused-letter|g --seed 1 3 10 0.1 x out.txt"
  "refused-letter-not-ascii|g --seed 1 3 10 0.1 $'\xc3\xa9' out.txt"
  "refused-amount|g --seed 1 3 0 0.1 E out.txt"
  "bad-share|g --seed 1 3 10 abc E out.txt"
  "bad-seed|g --seed 4294967296 3 10 0.1 E out.txt"
  # The csv and npy formats (npy: little-endian doubles on every machine),
  # and convert of a group file into each.
  "C-csv-part-1-of-2|g --seed 26 --format csv --part 1/2 3 4000 0.2 C out.csv"
  "A-npy-threads-3|g --seed 27 --format npy --threads 3 5 3000 0.1 A out.npy"
  "E-npy-to-standard-output|g --seed 28 --format npy 2 300 0.5 E - > out.npy"
  "convert|g --seed 29 4 2000 0.3 C a.txt && g convert a.txt a.csv --format csv && g convert a.txt a.npy --format npy"
  # inspect: the text and JSON reports and a picture.
  "inspect|g --seed 25 4 3000 0.2 A a.txt && g inspect a.txt && g inspect a.txt --format json --svg a.svg --columns 2,4"
  "inspect-malformed|printf '1\t2.000000\n3\t4.000000\n' > bad.txt; g inspect bad.txt"
)

# Runs every case with the program "$@" (a runner such as qemu-s390x, then
# the program) in folders under $1/.
run_cases() {
  local into=$1
  shift
  local program=("$@") entry name command
  for entry in "${cases[@]}"; do
    name=${entry%%|*}
    command=${entry#*|}
    mkdir -p "$into/$name"
    (
      cd "$into/$name"
      g() { "${program[@]}" "$@"; }
      set +e
      eval "$command" >stdout 2>stderr
      echo "$?" >status
    )
  done
}

echo "native: $native"
run_cases "$scratch/native" "$native"
compared=()
for other in ${CROSS_ALSO:-}; do
  other=$(realpath "$other")
  echo "== $other: ${#cases[@]} cases against $native"
  run_cases "$scratch/other" "$other"
  if ! diff -r "$scratch/native" "$scratch/other" >"$scratch/other.diff"; then
    head -c 4000 "$scratch/other.diff"
    echo
    echo "$other: the bytes differ from $native's (above)"
    exit 1
  fi
  rm -rf "$scratch/other"
  echo "$other: every case gives the same bytes"
  compared+=("$other")
done
for target in $targets; do
  toolchain=$root/cmake/$target-linux-gnu.cmake
  [[ -f $toolchain ]] || { echo "no toolchain file $toolchain"; exit 1; }
  command -v "qemu-$target" >/dev/null ||
    { echo "qemu-$target is missing (bash scripts/setup.sh test)"; exit 1; }
  echo "== $target: cross build"
  cmake -S . -B "$cross/$target" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DGROUPSYNTH_TESTS=OFF -DGROUPSYNTH_WERROR=ON \
    >"$scratch/$target-configure.log" 2>&1 ||
    { cat "$scratch/$target-configure.log"; exit 1; }
  cmake --build "$cross/$target" -j"$jobs" --target groupsynth \
    >"$scratch/$target-build.log" 2>&1 ||
    { cat "$scratch/$target-build.log"; exit 1; }
  program=$cross/$target/groupsynth

  echo "== $target: stored examples under qemu-$target"
  bash tests/packaging/check_examples.sh "$program" "qemu-$target"

  echo "== $target: ${#cases[@]} cases under qemu-$target against the native build"
  run_cases "$scratch/$target" "qemu-$target" "$program"
  if ! diff -r "$scratch/native" "$scratch/$target" >"$scratch/$target.diff"; then
    head -c 4000 "$scratch/$target.diff"
    echo
    echo "$target: the bytes differ from the native build's (above)"
    exit 1
  fi
  echo "$target: every case gives the native build's bytes"
  compared+=("$target under qemu")
done
if ((${#compared[@]} == 0)); then
  echo "cross check: nothing compared (CROSS_TARGETS and CROSS_ALSO are empty)"
  exit 2
fi
summary=$(printf ', %s' "${compared[@]}")
echo "cross check: ${#cases[@]} cases give $native's bytes on ${summary#, }"
