#!/usr/bin/env bash
# "cmake --install" of the build folder into scratch prefixes: the component
# "groupsynth" alone gives a working groupsynth with its man page and
# completions (installed_tree.sh); the whole install adds the C++ library
# (library_tree.sh) and, when it is built, the Python module where Debian's
# /usr/bin/python3 finds it under the prefix (python_tree.sh).
#
#   install_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
here=$(dirname "$0")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --component groupsynth --prefix "$scratch/program" \
  >"$scratch/install.log" || { cat "$scratch/install.log"; exit 1; }
bash "$here/installed_tree.sh" "$scratch/program"

cmake --install "$build" --prefix "$scratch/usr" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; exit 1; }
bash "$here/library_tree.sh" "$scratch/usr" "$scratch/usr/bin/groupsynth"
if [[ -n $(find "$build/python" -name 'groupsynth*.so' 2>/dev/null) ]]; then
  bash "$here/python_tree.sh" "$scratch/usr/lib/python3/dist-packages" \
    "$scratch/usr/bin/groupsynth"
fi
