#!/usr/bin/env bash
# The man page renders without warnings and names every subcommand and every
# option that the program's usage texts list: those of "groupsynth --help"
# and of "groupsynth SUBCOMMAND --help" for each subcommand the first names.
# The options are read from the texts, so an option added later and left out
# of the man page fails here.
#
#   man_page_test.sh PROGRAM MAN_PAGE
set -euo pipefail
program=$1
page=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Wide lines, so that no option is broken across two.
MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -l "$page" >"$scratch/page.txt" \
  2>"$scratch/warnings.txt"
if [[ -s $scratch/warnings.txt ]]; then
  echo "man -l $page warns:"
  cat "$scratch/warnings.txt"
  exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" "$scratch/page.txt" || {
    echo "the man page has no section $section"
    exit 1
  }
done

# The words of the rendered page, split at blanks and at , [ ] | ( ) = .
tr -s ' \t,[]|()=.' '\n' <"$scratch/page.txt" | sort -u >"$scratch/words.txt"

"$program" --help >"$scratch/help.txt"
subcommands=$(sed -nE 's/^(Usage:)? +groupsynth ([a-z][a-z-]*)( .*|$)/\2/p' \
  "$scratch/help.txt" | sort -u)
missing=0
checked=0
for subcommand in "" $subcommands; do
  if [[ -n $subcommand ]]; then
    "$program" "$subcommand" --help >"$scratch/help.txt"
    grep -qF "groupsynth $subcommand" "$scratch/page.txt" || {
      echo "the man page does not name the subcommand \"groupsynth $subcommand\""
      missing=1
    }
  fi
  # Every --long and -s option anywhere in the text, as a word of its own.
  options=$(grep -oE -- '(^|[ ,[(])--?[a-zA-Z][a-zA-Z0-9-]*' "$scratch/help.txt" |
    sed -E 's/^[ ,[(]//' | sort -u)
  [[ -n $options ]] || { echo "no options found in the usage text"; exit 1; }
  for option in $options; do
    checked=$((checked + 1))
    grep -qxF -- "$option" "$scratch/words.txt" || {
      echo "the man page does not mention ${subcommand:+$subcommand }$option"
      missing=1
    }
  done
done
echo "man page: $checked options of the usage texts checked"
exit $missing
