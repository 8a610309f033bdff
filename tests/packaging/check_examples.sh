#!/usr/bin/env bash
# Runs a groupsynth on every stored example (tests/examples/NAME: its
# arguments.txt, console.txt and groups.txt) in a scratch folder and compares
# the console text and the group file byte for byte.
#
#   check_examples.sh [--] PROGRAM [WRAPPER...]
#
# WRAPPER, when given, runs the program: e.g. qemu-s390x. Prints one line per
# example and fails on the first difference.
set -euo pipefail
program=$1
shift
# The runs happen in a scratch folder: a path to the program must hold there.
[[ $program != */* ]] || program=$(realpath "$program")
examples=$(cd "$(dirname "$0")/../examples" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for example in "$examples"/*/; do
  name=$(basename "$example")
  read -ra arguments <"$example/arguments.txt"
  mkdir "$scratch/$name"
  (cd "$scratch/$name" && "$@" "$program" "${arguments[@]}" >console.txt)
  for file in console.txt groups.txt; do
    if ! cmp "$example/$file" "$scratch/$name/$file"; then
      echo "example $name: $file differs from tests/examples/$name/$file"
      exit 1
    fi
  done
  echo "example $name: same bytes"
done
