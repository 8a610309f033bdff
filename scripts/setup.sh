#!/usr/bin/env bash
# Installs the Debian packages that groupsynth needs and the machine lacks.
#
#   bash scripts/setup.sh              what building and running need
#   bash scripts/setup.sh test         ... and the tests, sanitizers, fuzzing
#   bash scripts/setup.sh bench        ... and the benchmarks
#   bash scripts/setup.sh test bench   both
#
# The lists are scripts/packages/SET.txt, one package a line (a "#" starts a
# comment); build.txt is always included. Safe to run again: only missing
# packages are installed, without the packages they merely recommend.
set -euo pipefail
lists=$(cd "$(dirname "$0")/packages" && pwd)

sets=(build "$@")
packages=()
for set in "${sets[@]}"; do
  if [[ ! -f $lists/$set.txt ]]; then
    echo "setup.sh: no package set \"$set\" (the sets: build, test, bench)" >&2
    exit 2
  fi
  while read -r package _; do
    [[ -n $package && $package != \#* ]] && packages+=("$package")
  done <"$lists/$set.txt"
done

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_prefix=()
  [[ $(id -u) -eq 0 ]] || sudo_prefix=(sudo)
  "${sudo_prefix[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests' npm packages (DuckDB's @duckdb/node-api), from the committed
# lock file with npm ci, into tests/program/duckdb/node_modules; again only
# when the lock file changed since.
if [[ " ${sets[*]} " == *" test "* ]]; then
  duckdb=$(cd "$lists/../../tests/program/duckdb" && pwd)
  if ! cmp -s "$duckdb/package-lock.json" \
    "$duckdb/node_modules/.package-lock.json.installed" 2>/dev/null; then
    echo "installing the npm packages of $duckdb (npm ci)"
    (cd "$duckdb" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$duckdb/package-lock.json" "$duckdb/node_modules/.package-lock.json.installed"
  fi
fi
