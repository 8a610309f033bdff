"""The in-memory side of scripts/benchmark.sh: the Python module against
numpy and pandas, side by side in one run.

  generate   groupsynth.generate(5, 10_000_000, 0.1, "E", seed=1) against
             numpy.random.default_rng(1).random((10_000_000, 6))
  load       groupsynth.load of the run's group file (584 MB) against
             pandas.read_csv(sep="\\t", header=None)
  blocks     the peak resident memory that groupsynth.blocks() adds, by the
             run's size, for blocks of 100,000 rows

Usage: /usr/bin/python3 scripts/in_memory_bench.py PROGRAM FOLDER REPEAT,
with the built module on PYTHONPATH. Best of REPEAT for generate and load;
pandas, which takes far longer, runs once.
"""

import os
import subprocess
import sys
import time
import warnings

import numpy

import groupsynth


def best_of(repeat, call):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = call()
        took = time.perf_counter() - start
        del result
        best = took if best is None or took < best else best
    return best


def show(name, seconds, other_name, other_seconds, note=""):
    print(f"{name:<44} {seconds:8.3f} s | {other_name:<44} {other_seconds:8.3f} s"
          f" | {other_seconds / seconds:6.1f}x {note}")


def blocks_peak(amount, rows):
    # VmHWM starts afresh at exec; ru_maxrss would start at the parent's.
    code = (
        "import numpy, groupsynth\n"
        "def peak():\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith('VmHWM:'):\n"
        "            return int(line.split()[1]) * 1024\n"
        "start = peak()\n"
        f"n = sum(len(b) for b in groupsynth.blocks(5, {amount}, 0.1, 'E', "
        f"seed=1, rows={rows}))\n"
        "print(peak() - start)\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True,
                         text=True, check=True).stdout
    return int(out)


def main():
    program, folder, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
    amount = 10_000_000
    print(f"in memory (best of {repeat}; pandas once), load average "
          f"{os.getloadavg()[0]:.1f}")
    t_generate = best_of(repeat, lambda: groupsynth.generate(
        5, amount, 0.1, "E", seed=1))
    t_numpy = best_of(repeat, lambda: numpy.random.default_rng(1).random(
        (amount, 6)))
    show("groupsynth.generate(5, 10_000_000, 0.1, 'E')", t_generate,
         "numpy default_rng(1).random((10_000_000, 6))", t_numpy)

    path = os.path.join(folder, "in-memory-E5.txt")
    subprocess.run([program, "--quiet", "--seed", "1", "5", str(amount), "0.1",
                    "E", path], check=True, stdout=subprocess.DEVNULL)
    size = os.path.getsize(path)
    loaded = groupsynth.load(path)
    assert loaded.tobytes() == groupsynth.generate(
        5, amount, 0.1, "E", seed=1).tobytes()
    del loaded
    t_load = best_of(repeat, lambda: groupsynth.load(path))
    try:
        import pandas
        # Column 1 holds text in the range rows: pandas says so, as expected.
        warnings.simplefilter("ignore", pandas.errors.DtypeWarning)
        start = time.perf_counter()
        frame = pandas.read_csv(path, sep="\t", header=None)
        t_pandas = time.perf_counter() - start
        del frame
    except ImportError:
        t_pandas = float("nan")
    os.remove(path)
    show(f"groupsynth.load ({size / 1e6:.0f} MB group file)", t_load,
         "pandas.read_csv(sep='\\t', header=None)", t_pandas,
         f"({size / t_load / 1e9:.2f} GB/s)")

    for rows_in_run in (1_000_000, 10_000_000, 50_000_000):
        grown = blocks_peak(rows_in_run, 100_000)
        print(f"blocks(5, {rows_in_run:_}, 0.1, 'E', rows=100_000): peak "
              f"memory +{grown / 1e6:.1f} MB (a block: 4.8 MB; the whole "
              f"run: {rows_in_run * 48 / 1e6:.0f} MB)")


if __name__ == "__main__":
    main()
