#!/usr/bin/env bash
# The Python module in the folder SITE, as "cmake --install" (PREFIX/lib/
# python3/dist-packages) or the unpacked python3-groupsynth package leaves
# it: Debian's /usr/bin/python3 imports it there, with its stub beside it,
# and its array of a run holds the doubles of PROGRAM's npy file.
#
#   python_tree.sh SITE PROGRAM
set -euo pipefail
site=$(realpath "$1")
program=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
[[ -f $site/groupsynth.pyi ]] || { echo "no groupsynth.pyi in $site"; exit 1; }
"$program" --seed 5 --format npy 3 1000 0.1 A "$scratch/run.npy" >/dev/null
PYTHONPATH=$site /usr/bin/python3 - "$scratch/run.npy" "$site" <<'PYTHON'
import sys
import numpy
import groupsynth
assert groupsynth.__file__.startswith(sys.argv[2]), groupsynth.__file__
expected = numpy.load(sys.argv[1])
array = groupsynth.generate(3, 1000, 0.1, "A", seed=5)
assert array.tobytes() == expected.tobytes() and array.shape == expected.shape
assert groupsynth.load(sys.argv[1]).tobytes() == expected.tobytes()
PYTHON
echo "Python module in $site: imported, the run's values"
