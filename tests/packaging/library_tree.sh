#!/usr/bin/env bash
# The C++ library under PREFIX, as "cmake --install" or the unpacked
# libgroupsynth-dev package leaves it: a program built against it once with
# find_package(groupsynth) and once with pkg-config gives the doubles of
# PROGRAM's npy file of the same run and reads its group file back.
#
#   library_tree.sh PREFIX PROGRAM
set -euo pipefail
prefix=$(realpath "$1")
program=$2
source_dir=$(cd "$(dirname "$0")/library" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$program" --seed 5 --format npy 3 1000 0.1 A "$scratch/run.npy" >/dev/null
"$program" --seed 5 3 1000 0.1 A "$scratch/run.txt" >/dev/null
tail -c +129 "$scratch/run.npy" >"$scratch/expected"

# With find_package.
cmake -S "$source_dir" -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$scratch/configure.log" || { cat "$scratch/configure.log"; exit 1; }
cmake --build "$scratch/cmake-build" >"$scratch/build.log" ||
  { cat "$scratch/build.log"; exit 1; }
"$scratch/cmake-build/table_user" "$scratch/cmake.values" "$scratch/run.txt"
cmp "$scratch/expected" "$scratch/cmake.values"

# With pkg-config, as a Makefile would.
pc=$(find "$prefix" -name groupsynth.pc)
export PKG_CONFIG_PATH=${pc%/*}
[[ $(pkg-config --modversion groupsynth) == "$("$program" --version | cut -d' ' -f2)" ]] ||
  { echo "pkg-config's version is not the program's"; exit 1; }
# shellcheck disable=SC2046  # the flags are words
g++ -std=c++17 -o "$scratch/pkg_user" "$source_dir/table_user.cc" \
  $(pkg-config --cflags --libs groupsynth)
"$scratch/pkg_user" "$scratch/pkg.values" "$scratch/run.txt"
cmp "$scratch/expected" "$scratch/pkg.values"
echo "library under $prefix: find_package and pkg-config builds give the run's values"
