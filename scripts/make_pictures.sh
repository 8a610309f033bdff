#!/usr/bin/env bash
# Draws the scatter plots in docs/ with groupsynth itself: one file each of
# E, C and A, Dimension 2, 2000 rows, the first 10% of them range rows, from
# seed 1, plotted by "groupsynth inspect --svg". The same program gives the
# same bytes, so running this again changes nothing unless the program
# changed.
#
#   bash scripts/make_pictures.sh           rewrite docs/scatter-{E,C,A}.svg
#   bash scripts/make_pictures.sh --check   draw them in a scratch folder and
#                                           fail if docs/ differs
#
# GROUPSYNTH names the program to use; by default build/groupsynth, built
# first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
if [[ ${1:-} == --check ]]; then check=true; fi

program=${GROUPSYNTH:-}
if [[ -z $program ]]; then
  program=$PWD/build/groupsynth
  if [[ ! -x $program ]]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j8 --target groupsynth >/dev/null
  fi
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
docs=$PWD/docs

for picture in E:independent C:correlated A:anti-correlated; do
  letter=${picture%%:*}
  name=${picture#*:}
  # Inside the scratch folder, so that the title shows the plain file name.
  (
    cd "$scratch"
    "$program" --seed 1 2 2000 0.1 "$letter" "$name.txt" >/dev/null
    "$program" inspect "$name.txt" --svg "scatter-$letter.svg" >/dev/null
  )
  if $check; then
    if ! cmp -s "$scratch/scatter-$letter.svg" "$docs/scatter-$letter.svg"; then
      echo "docs/scatter-$letter.svg is not what the program draws now;" \
           "run bash scripts/make_pictures.sh"
      exit 1
    fi
  else
    cp "$scratch/scatter-$letter.svg" "$docs/scatter-$letter.svg"
    echo "docs/scatter-$letter.svg"
  fi
done
