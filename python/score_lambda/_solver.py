"""solve, evaluate and process_array over the C entries."""

import ctypes
import enum
from dataclasses import dataclass, field
from typing import List, Optional

from . import _library
from ._matrix import MatrixError, as_block


class Status(enum.IntEnum):
    """Outcome of a solve, as the C enum score_lambda_status."""
    OK = 0
    REJECTED = 1
    TOO_MANY_ZEROS = 2
    NO_ROOT = 3
    BAD_INPUT = 4
    TOO_EXPENSIVE = 5
    FATAL = 6

    def __str__(self):
        return self.name


@dataclass
class Candidate:
    """A refused root: at lambda_, letter (0-based) has the most negative
    implied probability `probability` on `side` ('p' or 'q'); letter None
    and side None for a refinement that stalled."""
    lambda_: float
    letter: Optional[int]
    side: Optional[str]
    probability: float
    inverse_sum: float


@dataclass
class Result:
    """What score_lambda_solve reports. p and q are empty unless status is
    OK; candidates are listed for NO_ROOT."""
    status: Status
    lambda_: float
    message: str
    n: int
    p: List[float] = field(default_factory=list)
    q: List[float] = field(default_factory=list)
    upper_bound: float = 0.0
    det_zeros: int = 0
    zeros: List[float] = field(default_factory=list)
    letter: Optional[int] = None
    undetermined: bool = False
    evaluations: int = 0
    relative_entropy: float = 0.0
    expected_score: float = 0.0
    candidates: List[Candidate] = field(default_factory=list)
    candidates_found: int = 0

    @property
    def ok(self):
        return self.status == Status.OK


def _candidate(c):
    if c.letter < 0:
        return Candidate(c.lambda_, None, None, c.probability, c.inverse_sum)
    return Candidate(c.lambda_, c.letter, "p" if c.side == 0 else "q", c.probability,
                     c.inverse_sum)


def solve(matrix, max_evaluations=None):
    """Lambda of a square score matrix (nested lists or a numpy array), with
    its implied letter probabilities, or the reason there is none. The
    matrix may have 1 to 64 letters. max_evaluations caps the
    determinant and inverse evaluations of the whole solve (None: the
    library's default). Raises MatrixError for a
    matrix the library cannot take (ragged, non-square, a non-number, a
    value that is not finite, too many letters)."""
    n, block = as_block(matrix)
    options = _library.Options(max_evaluations or 0)
    out = _library.Result()
    lib = _library.library()
    status = Status(lib.score_lambda_solve(block, n, ctypes.byref(options), ctypes.byref(out)))
    message = out.message.decode("utf-8", "replace")
    if status == Status.BAD_INPUT:
        raise MatrixError(message)
    result = Result(status=status, lambda_=out.lambda_, message=message, n=out.n,
                    upper_bound=out.upper_bound, det_zeros=out.det_zeros,
                    undetermined=bool(out.undetermined), evaluations=out.evaluations,
                    relative_entropy=out.relative_entropy, expected_score=out.expected_score,
                    candidates_found=out.candidates_found)
    if status == Status.OK:
        result.p = list(out.p[:n])
        result.q = list(out.q[:n])
    result.zeros = list(out.zeros[:min(max(out.det_zeros, 0), _library.MAX_ZEROS_LISTED)]) \
        if status != Status.TOO_MANY_ZEROS else []
    result.letter = out.letter if out.letter >= 0 else None
    result.candidates = [_candidate(out.candidates[k]) for k in range(out.n_candidates)]
    return result


def evaluate(matrix, lambda_):
    """(inverse sum, determinant) of exp(lambda_ * S) at one lambda.
    Raises MatrixError for bad input (also a lambda that is not finite) and
    RuntimeError for a condition the solver cannot evaluate (a row of
    exp(lambda_ * S) that is all zero)."""
    n, block = as_block(matrix)
    inverse_sum = ctypes.c_double()
    determinant = ctypes.c_double()
    status = Status(_library.library().score_lambda_evaluate(
        block, n, float(lambda_), ctypes.byref(inverse_sum), ctypes.byref(determinant)))
    if status == Status.BAD_INPUT:
        raise MatrixError("bad input: matrix of 1 to %d letters with finite scores and a "
                          "finite lambda expected" % _library.MAX_ALPHABET)
    if status != Status.OK:
        raise RuntimeError("cannot evaluate at lambda = %r: %s"
                           % (lambda_, status_message(status)))
    return inverse_sum.value, determinant.value


def process_array(matrix):
    """The library's 20 x 20 entry as a host calls it: returns lambda or -1
    and prints "Calculated Lambda: ..." on the process's standard output.
    Raises MatrixError unless the matrix is 20 x 20 of finite numbers,
    since the entry itself checks nothing and may end the process."""
    n, block = as_block(matrix)
    if n != 20:
        raise MatrixError("process_array takes a 20 x 20 matrix, not %d x %d" % (n, n))
    for k, value in enumerate(block):
        if value != value or value in (float("inf"), float("-inf")):
            raise MatrixError("entry at row %d, column %d is not finite: %r"
                              % (k // 20, k % 20, value))
    return _library.library().process_array(block, n * n)


def status_message(status):
    """The library's fixed text for a status."""
    return _library.library().score_lambda_status_message(int(status)).decode()
