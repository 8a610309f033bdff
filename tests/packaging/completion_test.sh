#!/usr/bin/env bash
# The bash completion: a table of command lines and what completing their
# last word offers, and every option of the usage texts offered after "-".
#
#   completion_test.sh PROGRAM COMPLETION_FILE
set -euo pipefail
program=$(realpath "$1")
completion=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch groups.txt notes.md

# The completion finds the program by the command's first word, as bash does:
# here a wrapper that notes each run of it.
mkdir bin
printf '#!/bin/sh\necho "$*" >>"%s"\nexec "%s" "$@"\n' "$scratch/runs.txt" \
  "$program" >bin/groupsynth
chmod +x bin/groupsynth
PATH=$scratch/bin:$PATH
# shellcheck source=/dev/null
source "$completion"

# Sets `got` to what completing the last of the words offers, sorted, on one
# line. Runs in this shell, as bash runs a completion.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _groupsynth
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
}

failed=0
# Each case: the words, the last being completed | what is offered.
cases=(
  'groupsynth --se|--seed'
  'groupsynth --qu|--quiet'
  'groupsynth --progress |auto bar lines none'
  'groupsynth index --progress l|lines'
  'groupsynth i|index inspect'
  'groupsynth in|index inspect'
  'groupsynth ins|inspect'
  'groupsynth co|convert'
  'groupsynth |convert index inspect'
  'groupsynth convert --fo|--format'
  'groupsynth convert gr|groups.txt'
  'groupsynth convert groups.txt no|notes.md'
  'groupsynth --fo|--format'
  'groupsynth index --sl|--slice'
  'groupsynth --ind|--index'
  'groupsynth 3 1000 0.2 |A C E'
  'groupsynth 3 1000 0.2 c|c'
  'groupsynth --seed 5 3 1000 0.2 |A C E'
  'groupsynth --seed = 5 3 --quiet 1000 0.2 |A C E'
  'groupsynth --threads 4 -- 3 1000 0.2 |A C E'
  'groupsynth 3 1000 0.2 C gr|groups.txt'
  'groupsynth 3 1000 0.2 C groups.txt |'
  'groupsynth --seed |'
  'groupsynth --part |'
  'groupsynth inspect --fo|--format'
  'groupsynth inspect groups.txt --format |json text'
  'groupsynth inspect groups.txt --format = j|json'
  'groupsynth inspect groups.txt --svg no|notes.md'
  'groupsynth inspect gr|groups.txt'
  'groupsynth inspect --columns 1,2 gr|groups.txt'
)
for case in "${cases[@]}"; do
  read -ra words <<<"${case%%|*}"
  [[ ${case%%|*} == *' ' ]] && words+=("")
  expected=${case#*|}
  complete_words "${words[@]}"
  if [[ $got != "$expected" ]]; then
    echo "completing \"${case%%|*}\": offered \"$got\", expected \"$expected\""
    failed=1
  fi
done

# The usage texts were read once each for all those completions.
for text in "--help" "inspect --help"; do
  runs=$(grep -cxF -- "$text" runs.txt || true)
  if [[ $runs -ne 1 ]]; then
    echo "the completion ran \"groupsynth $text\" $runs times, not once"
    failed=1
  fi
done

# Every option that a usage text lists on a line of its own is offered after
# "-" (the run's usage line also shows inspect's options, which are not the
# run's).
subcommands=$(groupsynth --help |
  sed -nE 's/^(Usage:)? +groupsynth ([a-z][a-z-]*)( .*|$)/\2/p' | sort -u)
for subcommand in "" $subcommands; do
  help=$(groupsynth $subcommand --help)
  complete_words groupsynth $subcommand -
  offered=" $got "
  for option in $(grep -oE -- '^ +-[-a-zA-Z0-9]+(, -[-a-zA-Z0-9]+)*' <<<"$help" |
    tr -d ' ' | tr ',' '\n' | sort -u); do
    [[ $option != -- ]] || continue
    if [[ $offered != *" $option "* ]]; then
      echo "completing \"groupsynth $subcommand -\" does not offer $option"
      failed=1
    fi
  done
done
[[ $failed -eq 0 ]] && echo "completion: ${#cases[@]} command lines as expected"
exit $failed
