"""The Python module against the program: a run's array holds exactly the
doubles of the program's npy file of the same run, load() reads the group,
csv and npy files as numpy.load reads the npy file, skyline() gives the rows
of "inspect --skyline-out"; bad arguments, memory that runs short, Ctrl-C
and other Python threads during a call behave as the module promises.

Run by ctest with Debian's /usr/bin/python3: GROUPSYNTH names the built
program, PYTHONPATH holds the built module.
"""

import os
import resource
import signal
import subprocess
import sys
import threading

import numpy
import pytest

import groupsynth

PROGRAM = os.environ["GROUPSYNTH"]
HEADER_BYTES = 128


def run_program(*arguments):
    result = subprocess.run([PROGRAM, *arguments],
                            capture_output=True, text=True, check=False)
    assert result.returncode == 0, result.stderr
    return result


def values_of(run):
    dimension, amount, share, letter = run
    return [str(dimension), str(amount), repr(share), letter]


def program_npy(tmp_path, run, seed, *options, name="run.npy"):
    path = tmp_path / name
    run_program("--seed", str(seed), "--format", "npy", *options,
                *values_of(run), str(path))
    return numpy.load(path)


def same_bits(a, b):
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


# (run, seed, part, threads, with an index, block sizes)
RUN_CASES = [
    ((3, 5000, 0.0, "E"), 7, None, 4, False, [1, 999, 5000, 7000]),
    ((4, 3000, 0.25, "e"), 8, None, 1, False, [64]),
    ((5, 4000, 0.1, "C"), 11, None, 3, False, [333]),
    ((3, 4000, 0.1, "A"), 12, None, 8, False, [1000, 4000]),
    ((2, 10000, 0.3, "E"), 5, (3, 4), 2, False, [100]),
    ((4, 20000, 0.05, "A"), 9, (2, 3), None, False, [4096]),
    ((3, 20000, 0.2, "C"), 13, (3, 5), 4, True, [17]),
    ((6, 9000, 0.1, "A"), 14, (4, 4), 1, True, [2250]),
    ((1, 500, 0.5, "A"), 3, None, 2, False, [8]),
]


@pytest.mark.parametrize("run,seed,part,threads,indexed,block_rows", RUN_CASES)
def test_generate_and_blocks_hold_the_npy_files_values(
        tmp_path, run, seed, part, threads, indexed, block_rows):
    options = []
    if part is not None:
        options += ["--part", f"{part[0]}/{part[1]}"]
    index = None
    if indexed:
        index = tmp_path / "index"
        index.mkdir()
        for piece in (1, 2, 3):
            run_program("index", "--seed", str(seed), "--slice", f"{piece}/3",
                        *values_of(run), str(index))
    expected = program_npy(tmp_path, run, seed, *options)
    array = groupsynth.generate(*run, seed=seed, threads=threads, part=part,
                                index=index)
    assert same_bits(array, expected)
    assert array.flags["C_CONTIGUOUS"] and array.flags["WRITEABLE"]
    for rows in block_rows:
        pieces = list(groupsynth.blocks(*run, rows=rows, seed=seed,
                                        threads=threads, part=part,
                                        index=index))
        assert all(len(piece) == rows for piece in pieces[:-1])
        assert 1 <= len(pieces[-1]) <= rows
        assert same_bits(numpy.concatenate(pieces), expected)


def test_an_empty_part_is_an_array_of_no_rows():
    array = groupsynth.generate(4, 2, 0.0, "C", seed=1, part=(2, 5))
    assert array.shape == (0, 5) and array.dtype == numpy.float64
    assert list(groupsynth.blocks(4, 2, 0.0, "C", seed=1, part=(2, 5),
                                  rows=10)) == []


def test_the_clock_seed_is_recorded_and_makes_the_same_run():
    before = groupsynth.clock_seed()
    array = groupsynth.generate(3, 100, 0.1, "A")
    seed = groupsynth.last_seed
    assert before <= seed <= groupsynth.clock_seed()
    assert same_bits(array, groupsynth.generate(3, 100, 0.1, "A", seed=seed))
    assert groupsynth.blocks(3, 100, 0.1, "A", rows=10, seed=77).seed == 77


@pytest.mark.parametrize("run,seed", [((4, 3000, 0.2, "A"), 21),
                                      ((1, 1000, 0.0, "E"), 22),
                                      ((3, 2000, 1.0, "C"), 23)])
def test_load_reads_group_csv_and_npy_as_numpy_loads_the_npy(tmp_path, run, seed):
    expected = program_npy(tmp_path, run, seed)
    for file_format in ("group", "csv", "npy"):
        path = tmp_path / f"run.{file_format}"
        run_program("--seed", str(seed), "--format", file_format,
                    *values_of(run), str(path))
        assert same_bits(groupsynth.load(path), expected), file_format
        assert same_bits(groupsynth.load(str(path)), expected), file_format
    # Compressed, as --compress writes them.
    for file_format, method in (("group", "zstd"), ("csv", "gzip")):
        path = tmp_path / f"run.{file_format}.{method}"
        run_program("--seed", str(seed), "--format", file_format, "--compress",
                    method, *values_of(run), str(path))
        assert same_bits(groupsynth.load(path), expected), (file_format, method)


@pytest.mark.parametrize("run,prefer", [((3, 3000, 0.1, "A"), "min"),
                                        ((3, 3000, 0.1, "A"), "max"),
                                        ((4, 5000, 0.0, "E"), "min"),
                                        ((2, 2000, 0.5, "C"), "max")])
def test_skyline_gives_the_rows_of_inspect(tmp_path, run, prefer):
    group = tmp_path / "run.txt"
    run_program("--seed", "31", *values_of(run), str(group))
    out = tmp_path / "skyline.txt"
    options = ["--prefer", "max"] if prefer == "max" else []
    run_program("inspect", "--skyline", *options, "--skyline-out", str(out),
                str(group))
    expected = [int(line.split("\t")[0]) - 1
                for line in out.read_text().splitlines()]
    # inspect takes column 1 of a range row at its midpoint.
    table = groupsynth.load(group)
    columns = numpy.column_stack([(table[:, 0] + table[:, 1]) / 2,
                                  table[:, 2:]])
    found = groupsynth.skyline(columns, prefer=prefer)
    assert found.dtype == numpy.int64
    assert found.tolist() == expected
    assert groupsynth.skyline(columns.tolist(), prefer, threads=1).tolist() == expected


def test_skyline_of_small_arrays():
    rows = numpy.array([[3, 3], [5, 1], [2, 2], [1, 6], [1, 6], [4, 4]])
    assert groupsynth.skyline(rows).tolist() == [1, 2, 3, 4]
    assert groupsynth.skyline(rows, "max").tolist() == [1, 3, 4, 5]
    # Not C order, not float64: converted.
    assert groupsynth.skyline(rows.T.copy().T.astype(numpy.int32)).tolist() == [1, 2, 3, 4]
    assert groupsynth.skyline(numpy.zeros((0, 3))).tolist() == []
    assert groupsynth.expected_skyline(1, 3) == 1.0
    assert groupsynth.expected_skyline(100, 2) == pytest.approx(5.187377517639621)


ERROR_CASES = [
    (dict(dimension=3, amount=0), ValueError, "Amount should be greater than 0"),
    (dict(dimension=0), ValueError, "Dimension should be greater than 2"),
    (dict(distribution="X"), ValueError, "Unknown data distribution error."),
    (dict(distribution="EC"), ValueError, "Unknown data distribution error."),
    (dict(dimension=2**31), ValueError,
     "Dimension 2147483648 does not fit a 32-bit integer"),
    (dict(amount=2**63), ValueError,
     "Amount 9223372036854775808 does not fit a 64-bit integer"),
    (dict(dimension=2**31 - 1), ValueError,
     "Dimension 2147483647 is too large: Dimension + 1 must fit a 32-bit integer"),
    (dict(range_share=float("nan")), ValueError,
     "RangePercentage nan is not a finite number"),
    (dict(range_share=1e39), ValueError,
     "RangePercentage 1e+39 is too large for single precision"),
    (dict(seed=-1), ValueError,
     "--seed needs a decimal number from 0 to 4294967295, not -1"),
    (dict(seed=2**32), ValueError,
     "--seed needs a decimal number from 0 to 4294967295, not 4294967296"),
    (dict(threads=0), ValueError,
     "--threads needs a whole number from 1 to 256, not 0"),
    (dict(part=(3, 2)), ValueError,
     "--part needs K/N, part K of N with 1 <= K <= N (2/8), not 3/2"),
    (dict(index="/nonexistent-groupsynth-index"), ValueError,
     "nonexistent-groupsynth-index"),
    (dict(dimension="3"), TypeError, "dimension must be an int, not str"),
    (dict(amount=10.0), TypeError, "amount must be an int, not float"),
    (dict(seed=True), TypeError, "seed must be an int, not bool"),
    (dict(range_share="0.1"), TypeError, "range_share must be a float"),
    (dict(distribution=69), TypeError, "distribution must be a str"),
    (dict(part=[1, 2]), TypeError, "part must be a tuple (k, n)"),
]


@pytest.mark.parametrize("change,error,message", ERROR_CASES)
def test_bad_arguments_raise_the_command_lines_messages(change, error, message):
    arguments = dict(dimension=3, amount=100, range_share=0.1,
                     distribution="C", seed=1)
    arguments.update(change)
    with pytest.raises(error) as raised:
        groupsynth.generate(**arguments)
    assert message in str(raised.value)
    with pytest.raises(error) as raised:
        groupsynth.blocks(**arguments, rows=10)
    assert message in str(raised.value)


def test_other_argument_errors():
    with pytest.raises(ValueError, match="rows needs a whole number above 0, not 0"):
        groupsynth.blocks(3, 100, 0.1, "E", rows=0, seed=1)
    with pytest.raises(TypeError):
        groupsynth.blocks(3, 100, 0.1, "E", seed=1)  # rows is required
    with pytest.raises(ValueError, match="--prefer needs min or max"):
        groupsynth.skyline(numpy.zeros((2, 2)), prefer="best")
    with pytest.raises(ValueError, match="2-dimensional"):
        groupsynth.skyline(numpy.zeros(5))
    with pytest.raises(ValueError, match="NaN"):
        groupsynth.skyline(numpy.array([[1.0, numpy.nan]]))
    with pytest.raises(ValueError):
        groupsynth.expected_skyline(10, 0)


@pytest.mark.parametrize("name,content,where", [
    ("bad.txt", "1\t5.000000\t6.000000\n2\t5.00000\t6.000000\n", ":2: "),
    ("cut.txt", "1\t5.000000\t6.000000\n2\t5.000000\t6.000000", ":2: "),
    ("bad.csv", "row,c1_low,c1_high,c2\n1,1.000000,2.000000,3.000000\n"
                "3,1.000000,1.000000,3.000000\n", ":3: "),
    ("bad.npy", "\x93NUMPY\x01\x00x", "the npy header is cut short"),
])
def test_a_malformed_file_raises_value_error_naming_file_and_line(
        tmp_path, name, content, where):
    path = tmp_path / name
    path.write_bytes(content.encode("latin-1"))
    with pytest.raises(ValueError) as raised:
        groupsynth.load(path)
    assert name in str(raised.value) and where in str(raised.value)


def test_a_missing_file_raises_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError):
        groupsynth.load(tmp_path / "missing.txt")


def test_a_run_that_cannot_fit_raises_memory_error():
    with pytest.raises(MemoryError, match="more than the physical memory"):
        groupsynth.generate(100000, 2_000_000_000, 0.0, "E", seed=1)


def run_child(code, limit_bytes=None):
    """Runs `code` in a child Python with the built module; returns it."""
    def limit():
        if limit_bytes is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))
    return subprocess.Popen([sys.executable, "-c", code], text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=limit)


def test_memory_error_under_an_address_space_limit():
    # 100,000,000 rows of 4 doubles want 3.2 GB; the child may map 1.5 GB.
    child = run_child(
        "import groupsynth\n"
        "try:\n"
        "    groupsynth.generate(3, 100_000_000, 0.0, 'E', seed=1)\n"
        "except MemoryError as error:\n"
        "    print('MemoryError', error)\n", limit_bytes=1_500_000_000)
    out, err = child.communicate(timeout=120)
    assert child.returncode == 0, err
    assert out.startswith("MemoryError "), out


# A part of A without an index evaluates every candidate of the run: many
# seconds of work for a few rows, whose interruption the tests look for.
LONG_CALLS = {
    "generate": "groupsynth.generate(12, 20_000_000, 0.0, 'A', seed=1, "
                "threads=2, part=(1, 1000))",
    "blocks": "next(groupsynth.blocks(12, 20_000_000, 0.0, 'A', seed=1, "
              "threads=2, part=(1, 1000), rows=10))",
}


@pytest.mark.parametrize("call", sorted(LONG_CALLS))
def test_ctrl_c_stops_a_long_call_with_keyboard_interrupt(call):
    child = run_child(
        "import sys, groupsynth\n"
        "print('started', flush=True)\n"
        "try:\n"
        f"    {LONG_CALLS[call]}\n"
        "    print('completed')\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted')\n")
    try:
        assert child.stdout.readline() == "started\n"
        # Once the call has begun: the module is imported and the run planned.
        threading.Event().wait(0.5)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
    assert out == "interrupted\n", err
    assert child.returncode == 0, err


def test_other_python_threads_run_during_a_call(tmp_path):
    counted = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        before = counted[0]
        groupsynth.generate(12, 300_000, 0.0, "A", seed=1, threads=2,
                            part=(1, 1000))
        during = counted[0] - before
    finally:
        stop.set()
        counter.join()
    assert during > 1000


def blocks_peak_growth(amount, rows):
    """The peak resident memory (VmHWM, which starts afresh at exec, unlike
    ru_maxrss) that a child adds while it takes every block of a run."""
    child = run_child(
        "import numpy, groupsynth\n"
        "def peak():\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith('VmHWM:'):\n"
        "            return int(line.split()[1]) * 1024\n"
        "start = peak()\n"
        f"rows = sum(len(b) for b in groupsynth.blocks(5, {amount}, 0.1, 'E', "
        f"seed=1, rows={rows}))\n"
        "print(rows, peak() - start)\n")
    out, err = child.communicate(timeout=300)
    assert child.returncode == 0, err
    taken, grown = map(int, out.split())
    assert taken == amount
    return grown


def test_blocks_keep_memory_within_a_few_blocks():
    # Blocks of 100,000 rows of 6 doubles are 4.8 MB; the runs are 96 MB and
    # 960 MB.
    small = blocks_peak_growth(2_000_000, 100_000)
    large = blocks_peak_growth(20_000_000, 100_000)
    assert large < 20 * 4_800_000, large
    assert large < small + 3 * 4_800_000, (small, large)


def test_a_dropped_iterator_stops_its_run():
    pieces = groupsynth.blocks(5, 200_000_000, 0.0, "E", seed=1, rows=1000)
    first = next(pieces)
    pieces.close()
    with pytest.raises(StopIteration):
        next(pieces)
    assert first.shape == (1000, 6)
    del pieces


def test_the_module_documents_itself():
    assert groupsynth.__version__ == run_program("--version").stdout.split()[1]
    for name in ("generate", "blocks", "load", "skyline", "expected_skyline"):
        assert getattr(groupsynth, name).__doc__
