#!/usr/bin/env bash
# The .deb packages: cpack builds them from the build folder into a scratch
# folder, groupsynth, libgroupsynth-dev and (when the module is built)
# python3-groupsynth; their control fields name the package and its
# dependencies; lintian, Debian's checker, finds no error and no warning in
# any; "dpkg-deb -x" unpacks each into a scratch root of its own, where /usr
# holds a working groupsynth with its man page and completions
# (installed_tree.sh), the C++ library (library_tree.sh) and the Python
# module (python_tree.sh).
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
dev=("$scratch"/package/libgroupsynth-dev_*.deb)
python=("$scratch"/package/python3-groupsynth_*.deb)
[[ -f ${dev[0]} ]] || { echo "cpack made no libgroupsynth-dev_*.deb"; exit 1; }
with_python=false
[[ -n $(find "$build/python" -name 'groupsynth*.so' 2>/dev/null) ]] &&
  with_python=true
if $with_python && [[ ! -f ${python[0]} ]]; then
  echo "cpack made no python3-groupsynth_*.deb"
  exit 1
fi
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

python_depends=$($with_python && dpkg-deb -f "${python[0]}" Depends || true)
if $with_python && [[ $python_depends != *python3-numpy* ]]; then
  echo "python3-groupsynth's Depends \"$python_depends\" lacks python3-numpy"
  exit 1
fi

# Lintian's notes ("I:") are advice, not faults; its pedantic and
# experimental tags are not asked for. It warns that it runs as root.
for package in "$scratch"/package/*.deb; do
  if ! lintian --fail-on error,warning "$package" >"$scratch/lintian.txt" \
    2>"$scratch/lintian-errors.txt"; then
    echo "lintian $(basename "$package"):"
    cat "$scratch/lintian.txt" "$scratch/lintian-errors.txt"
    exit 1
  fi
  grep -E '^[EW]: ' "$scratch/lintian.txt" && exit 1
done
echo "lintian: no errors, no warnings"

here=$(dirname "$0")
dpkg-deb -x "$deb" "$scratch/root"
bash "$here/installed_tree.sh" "$scratch/root/usr"
dpkg-deb -x "${dev[0]}" "$scratch/dev"
bash "$here/library_tree.sh" "$scratch/dev/usr" "$scratch/root/usr/bin/groupsynth"
if $with_python; then
  dpkg-deb -x "${python[0]}" "$scratch/python"
  bash "$here/python_tree.sh" "$scratch/python/usr/lib/python3/dist-packages" \
    "$scratch/root/usr/bin/groupsynth"
fi
