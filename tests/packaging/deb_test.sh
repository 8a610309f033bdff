#!/usr/bin/env bash
# The .deb package: cpack builds it from the build folder into a scratch
# folder; its control fields name the package and its dependencies;
# lintian, Debian's checker, finds no error and no warning in it;
# "dpkg-deb -x" unpacks it into a scratch root, where /usr holds a working
# groupsynth with its man page and completions (installed_tree.sh).
#
#   deb_test.sh BUILD_FOLDER
set -euo pipefail
build=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/package") >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
packages=("$scratch"/package/groupsynth_*.deb)
if [[ ${#packages[@]} -ne 1 || ! -f ${packages[0]} ]]; then
  echo "cpack made no single groupsynth_*.deb:"
  ls "$scratch/package"
  exit 1
fi
deb=${packages[0]}
echo "package: $(basename "$deb")"

for field in Package:groupsynth "Architecture:$(dpkg --print-architecture)"; do
  value=$(dpkg-deb -f "$deb" "${field%%:*}")
  [[ $value == "${field#*:}" ]] || {
    echo "${field%%:*} is \"$value\", expected \"${field#*:}\""
    exit 1
  }
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] || {
  echo "Depends \"$depends\" does not name the C and C++ runtime libraries"
  exit 1
}
version=$("$build/groupsynth" --version)
[[ $(dpkg-deb -f "$deb" Version) == "${version##* }" ]] || {
  echo "package version $(dpkg-deb -f "$deb" Version), program: $version"
  exit 1
}

# Lintian's notes ("I:") are advice, not faults; its pedantic and
# experimental tags are not asked for. It warns that it runs as root.
if ! lintian --fail-on error,warning "$deb" >"$scratch/lintian.txt" \
  2>"$scratch/lintian-errors.txt"; then
  echo "lintian $(basename "$deb"):"
  cat "$scratch/lintian.txt" "$scratch/lintian-errors.txt"
  exit 1
fi
grep -E '^[EW]: ' "$scratch/lintian.txt" && exit 1
echo "lintian: no errors, no warnings"

dpkg-deb -x "$deb" "$scratch/root"
bash "$(dirname "$0")/installed_tree.sh" "$scratch/root/usr"
