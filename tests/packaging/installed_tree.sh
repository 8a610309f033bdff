#!/usr/bin/env bash
# Checks an installed groupsynth under ROOT/PREFIX, as "cmake --install" or
# the unpacked .deb leaves it: exactly the program, the compressed man page,
# the bash, zsh and fish completions, the licence and the changelog; the program
# reproduces the stored examples; "man -l" renders the page without
# warnings; the licence is MIT; the changelog's latest entry is the
# program's version; the completion loads and completes.
#
#   installed_tree.sh ROOT/PREFIX
set -euo pipefail
prefix=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

expected="bin/groupsynth
share/bash-completion/completions/groupsynth
share/doc/groupsynth/changelog.gz
share/doc/groupsynth/copyright
share/fish/vendor_completions.d/groupsynth.fish
share/man/man1/groupsynth.1.gz
share/zsh/vendor-completions/_groupsynth"
found=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [[ $found != "$expected" ]]; then
  echo "installed files under $prefix:"
  echo "$found"
  echo "expected:"
  echo "$expected"
  exit 1
fi
[[ -x $prefix/bin/groupsynth ]] || { echo "bin/groupsynth is not executable"; exit 1; }

bash "$here/check_examples.sh" "$prefix/bin/groupsynth"

page=$prefix/share/man/man1/groupsynth.1.gz
warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || { echo "man -l $page warns: $warnings"; exit 1; }
version=$("$prefix/bin/groupsynth" --version)
MANWIDTH=80 man -l "$page" | grep -qF "groupsynth ${version##* }" || {
  echo "the man page does not name the version of the program ($version)"
  exit 1
}

doc=$prefix/share/doc/groupsynth
grep -qx 'License: Expat' "$doc/copyright" &&
  grep -qx 'Copyright: 2026 the groupsynth authors' "$doc/copyright" || {
  echo "$doc/copyright does not give the MIT (Expat) licence of the authors"
  exit 1
}
changelog=$(gzip -dc "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[[ $changelog == "${version##* }" ]] || {
  echo "the changelog's latest version is $changelog, the program's $version"
  exit 1
}

bash "$here/completion_test.sh" "$prefix/bin/groupsynth" \
  "$here/../../dist/completions.txt" \
  "$prefix/share/bash-completion/completions/groupsynth" \
  "$prefix/share/zsh/vendor-completions/_groupsynth" \
  "$prefix/share/fish/vendor_completions.d/groupsynth.fish"
echo "installed tree under $prefix: complete"
