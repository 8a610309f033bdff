#!/usr/bin/env zsh
# Completes command lines with zsh's own completion system, as a user
# pressing Tab would, and prints what it offers.
#
#   zsh -f zsh_complete.zsh COMPLETION_FILE LINE...
#
# For each LINE, an interactive zsh in a pseudo-terminal (zsh/zpty) loads
# COMPLETION_FILE as _groupsynth through compinit, gets LINE typed and Tab;
# the matches that the completion adds are noted in a file (compadd is
# wrapped: the real compadd still adds them) and printed sorted on one line,
# one output line per LINE. Runs in the current folder, which file and
# folder completion read.
emulate -L zsh
setopt err_return no_unset
zmodload zsh/zpty

completion=${1:A}
shift
scratch=$(mktemp -d)
# Not an EXIT trap: the shells that zpty forks would run it too.
{
mkdir $scratch/functions
cp -- $completion $scratch/functions/_groupsynth

cat >$scratch/setup.zsh <<EOF
PS1='' PROMPT='' RPROMPT=''
unsetopt beep
fpath=($scratch/functions \$fpath)
autoload -Uz compinit
compinit -u -D
zstyle ':completion:*' menu no
zstyle ':completion:*' insert-tab false
# Notes every match added; queries (-O, -A, -D) only pass through.
compadd() {
  if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "\$@"
    return
  fi
  local -a hits
  builtin compadd -A hits "\$@"
  ((\$#hits)) && print -rl -- \$hits >>$scratch/matches
  builtin compadd "\$@"
}
_h7_done() { print -r -- '<end>' >>$scratch/matches }
comppostfuncs=(_h7_done)
EOF

for line in "$@"; do
  : >$scratch/matches
  zpty -b session zsh -f -i
  zpty -w session "source $scratch/setup.zsh"
  zpty -w -n session "$line"$'\t'
  # The shell notes <end> once the completion ran; give up after 30 s.
  integer tries=0
  until grep -sqx '<end>' $scratch/matches; do
    if ((++tries > 600)); then
      print -u2 -- "zsh did not complete \"$line\""
      zpty -d session
      return 1
    fi
    sleep 0.05
  done
  zpty -d session
  print -r -- ${(j: :)${(ou)${(f)"$(grep -vx '<end>' $scratch/matches)"}}}
done
} always {
  rm -rf -- $scratch
}
