"""Runs the shell examples of README.md and docs/*.md that are marked
runnable, as a reader pasting them would, against the built program.

    doc_examples_test.py SOURCE_FOLDER PROGRAM

A block is marked by the line "<!-- runnable -->" right before its fence
(```, ```sh or ```console; blank lines between are allowed). Two kinds:

- A block with lines that start with "$ " shows a console: each such line
  is a command (a line ending in "\\" continues on the next), and the lines
  up to the next command are what it prints, standard output and standard
  error together, compared exactly. Every command must succeed.
- Any other block is a script: it runs with "bash -euo pipefail" and must
  succeed; its output is not checked.

The blocks of one document run in order in one scratch folder of their own,
so a later block may use the files an earlier one wrote. "groupsynth" is
PROGRAM, first on the PATH, and "./build/groupsynth" is rewritten to it. A
marker with no block after it fails, so that a marker cannot silently stop
working.
"""

import difflib
import os
import pathlib
import re
import subprocess
import sys
import tempfile

MARKER = "<!-- runnable -->"
FENCE = re.compile(r"^```(sh|console|bash)?\s*$")


def find_blocks(path):
    """Yields (line number of the fence, the block's lines) of each marked
    block; raises ValueError for a marker not followed by a fence."""
    lines = path.read_text(encoding="utf-8").split("\n")
    for index, line in enumerate(lines):
        if line.strip() != MARKER:
            continue
        start = index + 1
        while start < len(lines) and not lines[start].strip():
            start += 1
        if start >= len(lines) or not FENCE.match(lines[start]):
            raise ValueError(f"{path}:{index + 1}: {MARKER} is not followed "
                             "by a ```, ```sh or ```console block")
        end = start + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        if end >= len(lines):
            raise ValueError(f"{path}:{start + 1}: the block has no end")
        yield start + 1, lines[start + 1:end]


def split_console(block):
    """The (command, expected output) pairs of a console block."""
    pairs = []
    i = 0
    while i < len(block):
        if not block[i].startswith("$ "):
            raise ValueError(f"console line before any command: {block[i]!r}")
        command = block[i][2:]
        while command.endswith("\\") and i + 1 < len(block):
            i += 1
            command = command[:-1] + "\n" + block[i]
        i += 1
        output = []
        while i < len(block) and not block[i].startswith("$ "):
            output.append(block[i])
            i += 1
        pairs.append((command, output))
    return pairs


def run(command, folder, environment):
    return subprocess.run(["bash", "-euo", "pipefail", "-c", command],
                          cwd=folder, env=environment,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, check=False)


def check_block(where, block, folder, environment):
    """Runs one block; returns the faults found, as lines."""
    block = [line.replace("./build/groupsynth", "groupsynth") for line in block]
    if not any(line.startswith("$ ") for line in block):
        result = run("\n".join(block) + "\n", folder, environment)
        if result.returncode != 0:
            return [f"{where}: the script ended with status "
                    f"{result.returncode}:", result.stdout]
        return []
    faults = []
    for command, expected in split_console(block):
        result = run(command, folder, environment)
        if result.returncode != 0:
            faults += [f"{where}: \"{command}\" ended with status "
                       f"{result.returncode}:", result.stdout]
            break
        got = result.stdout.split("\n")
        if got and got[-1] == "":
            got.pop()
        if got != expected:
            faults.append(f"{where}: \"{command}\" printed other lines:")
            faults += difflib.unified_diff(expected, got, "the document",
                                           "the program", lineterm="")
    return faults


def main():
    source = pathlib.Path(sys.argv[1])
    program = pathlib.Path(sys.argv[2]).resolve()
    documents = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    faults = []
    blocks = 0
    with tempfile.TemporaryDirectory() as scratch:
        bin_folder = pathlib.Path(scratch, "bin")
        bin_folder.mkdir()
        (bin_folder / "groupsynth").symlink_to(program)
        environment = dict(os.environ, LC_ALL="C.UTF-8")
        environment["PATH"] = f"{bin_folder}:{environment['PATH']}"
        for document in documents:
            name = document.relative_to(source)
            try:
                found = list(find_blocks(document))
            except ValueError as fault:
                faults.append(str(fault))
                continue
            if not found:
                continue
            folder = pathlib.Path(scratch, str(name).replace("/", "-"))
            folder.mkdir()
            for line, block in found:
                blocks += 1
                faults += check_block(f"{name}:{line}", block, folder,
                                      environment)
            print(f"{name}: {len(found)} runnable blocks run")
    if blocks == 0:
        faults.append(f"no block is marked {MARKER}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
