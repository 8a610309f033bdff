"""groupsynth: synthetic multi-dimensional test data for skyline, top-k and
dominance queries, as numpy arrays.

A run's array holds exactly the doubles of the npy file that
``groupsynth --format npy`` writes for the same seed and values.
"""

import os
from typing import Iterator, Optional, Tuple, Union

import numpy
import numpy.typing

__version__: str
#: The seed the last generate() or blocks() call used (the clock's when it
#: was given seed=None); None before any.
last_seed: Optional[int]

_Path = Union[str, os.PathLike]

def generate(
    dimension: int,
    amount: int,
    range_share: float,
    distribution: str,
    *,
    seed: Optional[int] = None,
    threads: Optional[int] = None,
    part: Optional[Tuple[int, int]] = None,
    index: Optional[_Path] = None,
) -> numpy.typing.NDArray[numpy.float64]:
    """The run's rows as a float64 array of shape (rows, dimension + 1).

    seed=None takes the clock's seed; groupsynth.last_seed tells it after
    the call. part=(k, n) gives part k of n; index is a folder written by
    ``groupsynth index`` for the run. Raises ValueError or TypeError for
    bad arguments, MemoryError for a run that cannot fit, KeyboardInterrupt
    on Ctrl-C."""

class Blocks(Iterator[numpy.typing.NDArray[numpy.float64]]):
    """Arrays of a run's rows in order, generated while they are taken."""

    @property
    def seed(self) -> int:
        """The run's seed."""
    def __iter__(self) -> "Blocks": ...
    def __next__(self) -> numpy.typing.NDArray[numpy.float64]: ...
    def close(self) -> None:
        """Stops the run and frees what it holds."""

def blocks(
    dimension: int,
    amount: int,
    range_share: float,
    distribution: str,
    *,
    rows: int,
    seed: Optional[int] = None,
    threads: Optional[int] = None,
    part: Optional[Tuple[int, int]] = None,
    index: Optional[_Path] = None,
) -> Blocks:
    """The run's rows in arrays of `rows` rows (the last one shorter), with
    memory that stays within a few blocks whatever the run's size."""

def load(path: _Path) -> numpy.typing.NDArray[numpy.float64]:
    """A group file, or the csv or npy file of a run, as generate() gives
    the run; every line is checked. ValueError names the file and line."""

def skyline(
    array: numpy.typing.ArrayLike,
    prefer: str = "min",
    *,
    threads: Optional[int] = None,
) -> numpy.typing.NDArray[numpy.int64]:
    """The ascending int64 indices of the rows that no other row dominates
    (prefer 'min': smaller is better; 'max': larger)."""

def expected_skyline(n: int, d: int) -> float:
    """The expected skyline size of n rows of d independent columns."""

def clock_seed() -> int:
    """The seed a run without one takes now: the clock's seconds."""
