#!/usr/bin/env python3
"""Measures how the columns of each distribution relate, with groupsynth
itself, and writes the tables into docs/distributions.md.

For each distribution E, C, A and each Dimension from 2 to 10 it generates
ROWS rows without range rows from a fixed seed, reads the report of
"groupsynth inspect --format json" and prints the mean Pearson correlation
of the pairs of columns, with its smallest and largest value, by how far
apart the two columns are. A row is made from Dimension + 1 values in a ring
(the last passes to the first, which a plain row does not write), so columns
i and j are k = min(|i - j|, Dimension + 1 - |i - j|) steps apart: columns 1
and Dimension are two steps apart, through the value not written.

  neighbouring  k = 1: columns i and i + 1
  two apart     k = 2: columns i and i + 2, and columns 1 and Dimension
  further       k >= 3
  stddev        the mean of the columns' standard deviations

The same program gives the same bytes, so running this again changes nothing
unless the program changed.

  scripts/correlation_table.py           rewrite the tables in the docs
  scripts/correlation_table.py --check   fail if the docs differ
  scripts/correlation_table.py --print   print the tables only

GROUPSYNTH names the program to use; by default build/groupsynth.
Uses only the Python standard library.
"""

import json
import os
import subprocess
import sys
import tempfile

SEED = 1
ROWS = 200000
DIMENSIONS = range(2, 11)
DISTRIBUTIONS = [("E", "independent"), ("C", "correlated"),
                 ("A", "anti-correlated")]
BEGIN = "<!-- The tables below are written by scripts/correlation_table.py. -->"
END = "<!-- End of the tables of scripts/correlation_table.py. -->"

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOCS = os.path.join(ROOT, "docs", "distributions.md")


def measure(program, folder, letter, dimension):
    """Returns the inspect report of one run as a dict."""
    name = os.path.join(folder, "groups.txt")
    subprocess.run([program, "--seed", str(SEED), str(dimension), str(ROWS),
                    "0", letter, name], check=True, stdout=subprocess.DEVNULL)
    report = subprocess.run([program, "inspect", name, "--format", "json"],
                            check=True, stdout=subprocess.PIPE, text=True)
    os.remove(name)
    return json.loads(report.stdout)


def signed(value):
    """The value with three decimals and its sign; no sign when it is 0.000."""
    text = f"{value:+.3f}"
    return "0.000" if text in ("+0.000", "-0.000") else text


def summarize(values):
    """'mean (min to max)' of a list, or a dash when it is empty."""
    if not values:
        return "–"
    mean = sum(values) / len(values)
    if len(values) == 1:
        return signed(mean)
    return f"{signed(mean)} ({signed(min(values))} to {signed(max(values))})"


def table(program, folder, letter, title):
    lines = [f"**{letter}, {title}** ({ROWS:,} rows, seed {SEED}, no range rows)",
             "",
             "| Dimension | neighbouring | two apart | further | stddev |",
             "|---:|---|---|---|---:|"]
    for dimension in DIMENSIONS:
        report = measure(program, folder, letter, dimension)
        matrix = report["correlation"]
        apart = {1: [], 2: [], 3: []}
        for i in range(dimension):
            for j in range(i + 1, dimension):
                steps = min(j - i, dimension + 1 - (j - i))
                apart[min(steps, 3)].append(matrix[i][j])
        stddev = sum(c["values"]["stddev"] for c in report["columns"])
        stddev /= len(report["columns"])
        lines.append(f"| {dimension} | {summarize(apart[1])} | "
                     f"{summarize(apart[2])} | {summarize(apart[3])} "
                     f"| {stddev:.2f} |")
    return "\n".join(lines)


def tables(program):
    with tempfile.TemporaryDirectory() as folder:
        return "\n\n".join(table(program, folder, letter, title)
                           for letter, title in DISTRIBUTIONS)


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode not in ("", "--check", "--print"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program = os.environ.get("GROUPSYNTH",
                             os.path.join(ROOT, "build", "groupsynth"))
    text = tables(program)
    if mode == "--print":
        print(text)
        return 0
    with open(DOCS, encoding="utf-8") as f:
        docs = f.read()
    begin, end = docs.find(BEGIN), docs.find(END)
    if begin < 0 or end < begin:
        print(f"{DOCS} lacks the lines\n{BEGIN}\n{END}", file=sys.stderr)
        return 1
    updated = docs[:begin + len(BEGIN)] + "\n\n" + text + "\n\n" + docs[end:]
    if mode == "--check":
        if updated != docs:
            print("docs/distributions.md does not hold the correlations the "
                  "program gives now; run scripts/correlation_table.py",
                  file=sys.stderr)
            return 1
        print("docs/distributions.md: the correlation tables are current")
        return 0
    with open(DOCS, "w", encoding="utf-8") as f:
        f.write(updated)
    print(DOCS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
