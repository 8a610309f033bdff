#!/usr/bin/env bash
# Writes a shell completion of groupsynth from dist/completions.txt, the one
# list of the commands' options and positional arguments.
#
#   make_completion.sh bash|zsh|fish LIST OUT
#
# Each completion is the list's entries as that shell's data, followed by a
# fixed reader of the command line: the first positional argument may name a
# subcommand, whose options count from there on; "--" ends the options; an
# option's value follows it as the next word or after "=".
set -euo pipefail
shell=$1
list=$2
out=$3

# The entries as lines "COMMAND<TAB>NAME<TAB>VALUE<TAB>DESCRIPTION", one per
# name (an alias gets a line of its own).
entries=$(sed -e 's/#.*//' "$list" | awk -F'|' '
  NF == 0 { next }
  NF != 3 { printf "%s:%d: expected COMMAND NAME | VALUE | DESCRIPTION\n",
                   FILENAME, NR > "/dev/stderr"; exit 1 }
  {
    for (i = 1; i <= 3; ++i) gsub(/^[ \t]+|[ \t]+$/, "", $i)
    n = split($1, head, /[ \t]+/)
    for (k = 2; k <= n; ++k) printf "%s\t%s\t%s\t%s\n", head[1], head[k], $2, $3
  }')
commands=$(cut -f1 <<<"$entries" | awk '$0 != "run" && !seen[$0]++' |
  tr '\n' ' ' | sed 's/ $//')

# Quotes a word for a shell in single quotes.
quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# The entries' values (what=value) or descriptions (what=about), one line
# each, printed by FORMAT from the quoted key "COMMAND NAME" and the quoted
# text: the body of a shell's associative array.
keyed() {
  local what=$1 format=$2 command name value about
  while IFS=$'\t' read -r command name value about; do
    [[ $what == about ]] && value=$about
    # shellcheck disable=SC2059  # FORMAT is the layout of the line
    printf "$format\n" "$(quote "$command $name")" "$(quote "$value")"
  done <<<"$entries"
}

header() {
  echo "# $1 completion for groupsynth, written by dist/make_completion.sh from"
  echo "# dist/completions.txt when the program was built: edit those, not this."
}

write_bash() {
  header bash
  echo "_groupsynth_commands=$(quote "$commands")"
  echo "# _groupsynth_values['COMMAND NAME']: the entry's value (see the list)."
  echo "declare -gA _groupsynth_values=("
  keyed value '  [%s]=%s'
  echo ")"
  echo "declare -gA _groupsynth_names=("
  for command in run $commands; do
    names=$(awk -F'\t' -v c="$command" '$1 == c && $2 !~ /^@/ { print $2 }' \
      <<<"$entries" | tr '\n' ' ' | sed 's/ $//')
    echo "  [$command]=$(quote "$names")"
  done
  echo ")"
  cat <<'EOF'

# Whether the word $2 is an option of command $1: "--" and a word beginning
# "--", or a name of the command's own ("-h"); "-" and "-5" are positional.
_groupsynth_is_option() {
  [[ $2 == --* || " ${_groupsynth_names[$1]} " == *" ${2%%=*} "* ]] &&
    [[ $2 == -?* ]]
}

# Fills COMPREPLY from a value of the list for the word being completed.
_groupsynth_offer() {
  local value=$1 cur=$2
  case $value in
    '<file>')
      compopt -o filenames 2>/dev/null || true
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      ;;
    '<dir>')
      compopt -o filenames 2>/dev/null || true
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      ;;
    '<text>' | -) ;;
    *)
      mapfile -t COMPREPLY < <(compgen -W "$value" -- "$cur")
      # The distribution is read in either case: "c" completes to "c".
      ((${#COMPREPLY[@]})) ||
        mapfile -t COMPREPLY < <(compgen -W "${value,,}" -- "$cur")
      ;;
  esac
}

_groupsynth() {
  local cur=${COMP_WORDS[COMP_CWORD]} command=run word option=""
  local positional=0 ended=false i=1
  COMPREPLY=()
  while ((i < COMP_CWORD)); do
    word=${COMP_WORDS[i]}
    if ! $ended && [[ $word == -- ]]; then
      ended=true
    elif ! $ended && _groupsynth_is_option "$command" "$word"; then
      if [[ ${COMP_WORDS[i + 1]} == = ]]; then
        ((i += 2)) # --name=value, split at "=" by bash
      elif [[ $word != *=* &&
        ${_groupsynth_values["$command $word"]:--} != - ]]; then
        ((i += 1))
      fi
    elif ((positional == 0)) && [[ $command == run &&
      " $_groupsynth_commands " == *" $word "* ]]; then
      command=$word
    else
      ((positional += 1))
    fi
    ((i += 1))
  done

  # The value of an option: "--name VALUE" or "--name=VALUE".
  local previous=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $cur == = ]]; then
    option=$previous
    cur=""
  elif [[ $previous == = ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  elif ! $ended && _groupsynth_is_option "$command" "$previous"; then
    option=$previous
  fi
  if [[ -n $option && ${_groupsynth_values["$command $option"]:--} != - ]]
  then
    _groupsynth_offer "${_groupsynth_values["$command $option"]}" "$cur"
    return 0
  fi

  if ! $ended && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${_groupsynth_names[$command]}" \
      -- "$cur")
  elif [[ $command == run ]] && ((positional == 0)); then
    mapfile -t COMPREPLY < <(compgen -W "$_groupsynth_commands" -- "$cur")
  else
    _groupsynth_offer \
      "${_groupsynth_values["$command @$((positional + 1))"]:--}" "$cur"
  fi
  return 0
}

complete -F _groupsynth groupsynth
EOF
}

write_zsh() {
  echo "#compdef groupsynth"
  header zsh
  echo "_groupsynth_commands=($commands)"
  echo "typeset -gA _groupsynth_values _groupsynth_about"
  echo "_groupsynth_values=("
  keyed value '  %s %s'
  echo ")"
  echo "_groupsynth_about=("
  keyed about '  %s %s'
  echo ")"
  cat <<'EOF'

# Offers a value of the list for the word being completed.
_groupsynth_offer() {
  local value=$1 about=$2
  case $value in
    '<file>') _files ;;
    '<dir>') _files -/ ;;
    '<text>' | -) _message -e values "$about" ;;
    # The distribution is read in either case.
    *) compadd -M 'm:{a-z}={A-Z}' -- ${=value} ;;
  esac
}

_groupsynth() {
  local command=run word option="" ended=false key
  integer positional=0 i=2
  local -a names
  while ((i < CURRENT)); do
    word=${words[i]}
    if ! $ended && [[ $word == -- ]]; then
      ended=true
    elif ! $ended && [[ $word == -?* ]] &&
      [[ $word == --* || -n ${_groupsynth_values[$command $word]} ]]; then
      if [[ $word != *=* &&
        ${_groupsynth_values[$command $word]:--} != - ]]; then
        ((i += 1))
      fi
    elif ((positional == 0)) && [[ $command == run ]] &&
      ((${_groupsynth_commands[(Ie)$word]})); then
      command=$word
    else
      ((positional += 1))
    fi
    ((i += 1))
  done

  local cur=${words[CURRENT]} previous=${words[CURRENT - 1]}
  if ! $ended && [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    compset -P '*='
  elif ! $ended && ((CURRENT > 2)) && [[ $previous == -?* ]]; then
    option=$previous
  fi
  key="$command $option"
  if [[ -n $option && ${_groupsynth_values[$key]:--} != - ]]; then
    _groupsynth_offer "${_groupsynth_values[$key]}" "${_groupsynth_about[$key]}"
    return
  fi

  if ! $ended && [[ $cur == -* ]]; then
    for key in ${(k)_groupsynth_values}; do
      [[ $key == "$command "-* ]] || continue
      names+=("${${key#* }//:/\\:}:${_groupsynth_about[$key]}")
    done
    _describe -t options option names
  elif [[ $command == run ]] && ((positional == 0)); then
    compadd -- $_groupsynth_commands
  else
    key="$command @$((positional + 1))"
    _groupsynth_offer "${_groupsynth_values[$key]:--}" "${_groupsynth_about[$key]}"
  fi
}

_groupsynth "$@"
EOF
}

write_fish() {
  header fish
  cat <<EOF
set -g __groupsynth_commands $commands
# The options that take a value, as "COMMAND NAME".
set -g __groupsynth_valued$(awk -F'\t' '$2 !~ /^@/ && $3 != "-" {
      printf " \x27%s %s\x27", $1, $2 }' <<<"$entries")
# The options, as "COMMAND NAME".
set -g __groupsynth_options$(awk -F'\t' '$2 !~ /^@/ {
      printf " \x27%s %s\x27", $1, $2 }' <<<"$entries")
EOF
  cat <<'EOF'

# Prints what the word being completed is: "COMMAND value" after an option
# that takes a value, otherwise "COMMAND N" for the N-th positional
# argument, or "COMMAND option" for a word starting with "-".
function __groupsynth_where
    set -l words (commandline -opc) (commandline -ct)
    set -l command run
    set -l positional 0
    set -l ended false
    set -l i 2
    set -l last (count $words)
    while test $i -lt $last
        set -l word $words[$i]
        if test $ended = false; and test "$word" = --
            set ended true
        else if test $ended = false; and string match -qr -- '^-.' $word; and begin
                string match -q -- '--*' $word
                or contains -- "$command $word" $__groupsynth_options
            end
            if not string match -q -- '*=*' $word
                and contains -- "$command $word" $__groupsynth_valued
                set i (math $i + 1)
            end
        else if test $positional -eq 0; and test $command = run
            and contains -- $word $__groupsynth_commands
            set command $word
        else
            set positional (math $positional + 1)
        end
        set i (math $i + 1)
    end
    set -l cur $words[$last]
    set -l previous $words[(math $last - 1)]
    if test $ended = false; and test $last -gt 2
        and contains -- "$command $previous" $__groupsynth_valued
        echo "$command value"
    else if test $ended = false; and string match -q -- '-*' $cur
        echo "$command option"
    else
        echo "$command" (math $positional + 1)
    end
end

# Whether the word being completed is any of the given places.
function __groupsynth_at
    contains -- (__groupsynth_where) $argv
end

complete -c groupsynth -f
EOF
  local command name value about condition flags
  while IFS=$'\t' read -r command name value about; do
    [[ $name == -- ]] && continue
    case $value in
      '<file>') flags="-r -F" ;;
      '<dir>') flags="-x -a '(__fish_complete_directories)'" ;;
      '<text>') flags="-x" ;;
      -) flags="" ;;
      *) flags="-x -a $(quote "$value")" ;;
    esac
    if [[ $name == @* ]]; then
      condition="'$command ${name#@}'"
      # A value given: "E C A" and the like are completed at that place.
      [[ $value == '<file>' ]] && flags="-F"
      [[ $value == '<text>' ]] && continue
      echo "complete -c groupsynth -n \"__groupsynth_at $condition\"" \
        "${flags#-x } -d $(quote "$about")"
      continue
    fi
    condition="'$command option' '$command value'"
    if [[ $name == --* ]]; then
      echo "complete -c groupsynth -n \"__groupsynth_at $condition\"" \
        "-l ${name#--} $flags -d $(quote "$about")"
    else
      echo "complete -c groupsynth -n \"__groupsynth_at $condition\"" \
        "-s ${name#-} $flags -d $(quote "$about")"
    fi
  done <<<"$entries"
  echo "complete -c groupsynth -n \"__groupsynth_at 'run 1'\"" \
    "-a $(quote "$commands") -d subcommand"
}

case $shell in
  bash) write_bash >"$out.tmp" ;;
  zsh) write_zsh >"$out.tmp" ;;
  fish) write_fish >"$out.tmp" ;;
  *)
    echo "make_completion.sh: no shell \"$shell\" (bash, zsh, fish)" >&2
    exit 2
    ;;
esac
mv "$out.tmp" "$out"
