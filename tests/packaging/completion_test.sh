#!/usr/bin/env bash
# The shell completions, each in its own real shell: a table of command lines
# and what completing their last word offers, in bash, zsh and fish; every
# option of the usage texts offered after "-" by each, and nothing else; the
# words offered for an option's value are those the program accepts.
#
#   completion_test.sh PROGRAM COMPLETIONS_LIST BASH_FILE ZSH_FILE FISH_FILE
#
# COMPLETIONS_LIST is dist/completions.txt, which the three files come from.
set -euo pipefail
program=$(realpath "$1")
list=$(realpath "$2")
bash_file=$(realpath "$3")
zsh_file=$(realpath "$4")
fish_file=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The completions find the program by the command's first word: here a
# wrapper that notes each run of it (a completion needs none).
mkdir "$scratch/bin" "$scratch/work"
printf '#!/bin/sh\necho "$*" >>"%s"\nexec "%s" "$@"\n' "$scratch/runs.txt" \
  "$program" >"$scratch/bin/groupsynth"
chmod +x "$scratch/bin/groupsynth"
PATH=$scratch/bin:$PATH
# The files and folders that the cases complete.
cd "$scratch/work"
touch groups.txt notes.md
mkdir idx sub
# shellcheck source=/dev/null
source "$bash_file"

# Prints what bash offers for the last word of the command line "$1", sorted,
# on one line. Runs in this shell, as bash runs a completion: the line is cut
# into words as bash does, "=" a word of its own.
complete_bash() {
  local line=$1
  read -ra COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _groupsynth
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' |
    sed 's/ $//'
  echo
}

# The same for every line given, one output line each, in zsh (a pseudo
# terminal and Tab) and in fish ("complete -C"). A folder is offered without
# its trailing "/".
complete_zsh() { zsh -f "$here/zsh_complete.zsh" "$zsh_file" "$@"; }
complete_fish() {
  local line
  for line in "$@"; do
    fish -N -c 'source $argv[1]; complete -C $argv[2]' "$fish_file" "$line" |
      cut -f1 | sed 's|/$||' | sort | tr '\n' ' ' | sed 's/ $//'
    echo
  done
}

failed=0
# Compares what a shell offered for each of `lines` (one output line each)
# with `expected`.
compare() {
  local shell=$1 i=0 got
  while IFS= read -r got; do
    if [[ $got != "${expected[i]}" ]]; then
      echo "$shell, completing \"${lines[i]}\": offered \"$got\"," \
        "expected \"${expected[i]}\""
      failed=1
    fi
    i=$((i + 1))
  done
  if ((i != ${#lines[@]})); then
    echo "$shell answered $i of ${#lines[@]} command lines"
    failed=1
  fi
}

# Each case: the command line, its last word being completed | what is
# offered, the same in every shell.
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
  'groupsynth convert groups.txt out.csv --format |csv npy'
  'groupsynth convert --format n|npy'
  'groupsynth --fo|--format'
  'groupsynth --format |csv group npy'
  'groupsynth --seed 1 --format c|csv'
  'groupsynth index --sl|--slice'
  'groupsynth --ind|--index'
  'groupsynth --index |idx sub'
  'groupsynth --index i|idx'
  'groupsynth 3 1000 0.2 |A C E'
  'groupsynth --seed 5 3 1000 0.2 |A C E'
  'groupsynth --threads 4 -- 3 1000 0.2 |A C E'
  'groupsynth --format csv 3 1000 0.2 |A C E'
  'groupsynth 3 1000 0.2 C gr|groups.txt'
  'groupsynth 3 1000 0.2 C groups.txt |'
  'groupsynth --seed |'
  'groupsynth --part |'
  'groupsynth 3 |'
  'groupsynth inspect --fo|--format'
  'groupsynth inspect groups.txt --format |json text'
  'groupsynth inspect groups.txt --skyline --prefer |max min'
  'groupsynth inspect groups.txt --prefer m|max min'
  'groupsynth inspect groups.txt --svg no|notes.md'
  'groupsynth inspect groups.txt --skyline-out no|notes.md'
  'groupsynth inspect gr|groups.txt'
  'groupsynth inspect --columns 1,2 gr|groups.txt'
  'groupsynth index --seed 1 --slice 1/2 3 1000 0.2 |A C E'
  'groupsynth index --seed 1 --slice 1/2 3 1000 0.2 A |idx sub'
  'groupsynth index --seed 1 3 1000 0.2 A s|sub'
  'groupsynth index --quiet 3 1000 0.2 A |idx sub'
  'groupsynth index --slice |'
)
# Bash only: "=" is a word of its own there; the distribution typed in lower
# case stays in lower case.
bash_cases=(
  'groupsynth --seed = 5 3 --quiet 1000 0.2 |A C E'
  'groupsynth --format = |csv group npy'
  'groupsynth inspect groups.txt --format = j|json'
  'groupsynth 3 1000 0.2 c|c'
)
lines=()
expected=()
for case in "${cases[@]}"; do
  lines+=("${case%%|*}")
  expected+=("${case#*|}")
done
for line in "${lines[@]}"; do complete_bash "$line"; done >"$scratch/bash.txt"
compare bash <"$scratch/bash.txt"
complete_zsh "${lines[@]}" >"$scratch/zsh.txt"
compare zsh <"$scratch/zsh.txt"
complete_fish "${lines[@]}" >"$scratch/fish.txt"
compare fish <"$scratch/fish.txt"
zsh_fish_lines=("groupsynth --format=|csv group npy"
  "groupsynth inspect x --prefer=m|max min")
lines=("${bash_cases[@]%%|*}")
expected=("${bash_cases[@]#*|}")
for line in "${lines[@]}"; do complete_bash "$line"; done >"$scratch/bash.txt"
compare bash <"$scratch/bash.txt"
# zsh and fish keep "--name=" in the word.
lines=("${zsh_fish_lines[@]%%|*}")
expected=("${zsh_fish_lines[@]#*|}")
complete_zsh "${lines[@]}" >"$scratch/zsh.txt"
compare zsh <"$scratch/zsh.txt"
expected=("--format=csv --format=group --format=npy"
  "--prefer=max --prefer=min")
complete_fish "${lines[@]}" >"$scratch/fish.txt"
compare fish <"$scratch/fish.txt"

# A completion never runs the program: it knows the options from the list.
if [[ -s $scratch/runs.txt ]]; then
  echo "a completion ran the program:"
  cat "$scratch/runs.txt"
  failed=1
fi
rm -f "$scratch/runs.txt"

# Every option that a usage text lists on a line of its own is offered after
# "-" by every shell, and nothing else is (the run's usage line also shows
# inspect's options, which are not the run's). fish has no "--".
subcommands=$(groupsynth --help |
  sed -nE 's/^(Usage:)? +groupsynth ([a-z][a-z-]*)( .*|$)/\2/p' | sort -u)
for subcommand in "" $subcommands; do
  listed=$(groupsynth $subcommand --help |
    grep -oE -- '^ +-[-a-zA-Z0-9]+(, -[-a-zA-Z0-9]+)*' | tr -d ' ' |
    tr ',' '\n' | sort -u | tr '\n' ' ' | sed 's/ $//')
  line="groupsynth${subcommand:+ $subcommand} -"
  lines=("$line")
  expected=("$listed")
  compare bash < <(complete_bash "$line")
  compare zsh < <(complete_zsh "$line")
  expected=("$(tr ' ' '\n' <<<"$listed" | grep -vx -- -- | tr '\n' ' ' |
    sed 's/ $//')")
  compare fish < <(complete_fish "$line")
done

# The words offered for an option's value are those that the program's
# message for a refused value names ("--format needs group, csv or npy").
while IFS='|' read -r head value _; do
  read -r command name _ <<<"$head"
  value=$(xargs <<<"$value")
  [[ $name == --* && $value != -* && $value != '<'* ]] || continue
  [[ $command == run ]] && command=""
  message=$(groupsynth $command "$name" @ 2>&1 || true)
  accepted=$(sed -E 's/.* needs (.*), not .*/\1/; s/,? or /, /; s/, /\n/g' \
    <<<"$message" | sort | tr '\n' ' ' | sed 's/ $//')
  offered=$(tr ' ' '\n' <<<"$value" | sort | tr '\n' ' ' | sed 's/ $//')
  if [[ $accepted != "$offered" ]]; then
    echo "${command:-run} $name: the completions offer \"$offered\"," \
      "the program accepts \"$accepted\" ($message)"
    failed=1
  fi
done < <(sed 's/#.*//' "$list" | grep '|')

[[ $failed -eq 0 ]] &&
  echo "completion: ${#cases[@]} command lines in bash, zsh and fish as expected"
exit $failed
