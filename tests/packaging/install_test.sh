#!/usr/bin/env bash
# "cmake --install" of the build folder into a scratch prefix gives a working
# groupsynth with its man page and bash completion (installed_tree.sh).
#
#   install_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/usr" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; exit 1; }
bash "$(dirname "$0")/installed_tree.sh" "$scratch/usr"
