#!/usr/bin/env bash
# Installs what building and testing groupsynth needs and the machine lacks.
# Safe to run again: it installs only missing Debian packages.
set -euo pipefail

# clang and libclang-rt-dev: the fuzz targets (libFuzzer and the sanitizers).
# parallel: the test that runs the parts of a run concurrently.
# postgresql: the tests that load files into a throwaway server.
packages=(cmake g++ make libgtest-dev libbenchmark-dev libexpat1-dev clang
          libclang-rt-dev parallel postgresql)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_prefix=()
  [[ $(id -u) -eq 0 ]] || sudo_prefix=(sudo)
  "${sudo_prefix[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -q "${missing[@]}"
fi
