"""solve, solve_many, evaluate and process_array over the C entries."""

import ctypes
import enum
import math
from dataclasses import dataclass, field
from typing import Dict, List, Optional

from . import _library
from ._matrix import MatrixError, as_block, labelled

SIDE_STALLED = -1
SIDE_POLE = -2


class Status(enum.IntEnum):
    """Outcome of a solve, as the C enum score_lambda_status."""
    OK = 0
    REJECTED = 1
    TOO_MANY_ZEROS = 2
    NO_ROOT = 3
    BAD_INPUT = 4
    TOO_EXPENSIVE = 5
    FATAL = 6
    CANCELLED = 7

    def __str__(self):
        return self.name


@dataclass
class Candidate:
    """A refused root: at lambda_, letter (0-based) has the most negative
    implied probability `probability` on `side` ('p' or 'q'); for a
    refinement that closed on no root, letter and side are None and `kind`
    says "pole" (where det E = 0) or "stalled". `reason` is the library's
    sentence, with the result's letters."""
    lambda_: float
    letter: Optional[int]
    side: Optional[str]
    probability: float
    inverse_sum: float
    kind: str = "negative"
    reason: str = ""


@dataclass
class Result:
    """What a solve reports. p, q and joint are empty unless status is OK;
    candidates are listed for NO_ROOT. `letters` names the n letters (None
    when the matrix came without them); p_by_letter and q_by_letter key the
    probabilities by them."""
    status: Status
    lambda_: float
    message: str
    n: int
    letters: Optional[List[str]] = None
    p: List[float] = field(default_factory=list)
    q: List[float] = field(default_factory=list)
    joint: List[List[float]] = field(default_factory=list)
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
        """True when the matrix determines its lambda: status OK and no
        all-zero row or column (an undetermined lambda counts as none)."""
        return self.status == Status.OK and not self.undetermined

    @property
    def bits_per_unit(self):
        """The score unit in bits, lambda / ln 2 (None without a lambda)."""
        return self.lambda_ / math.log(2) if self.status == Status.OK else None

    def _by_letter(self, values):
        names = self.letters if self.letters is not None else range(self.n)
        return dict(zip(names, values))

    @property
    def p_by_letter(self) -> Dict:
        """p keyed by letter (by 0-based index without letters)."""
        return self._by_letter(self.p)

    @property
    def q_by_letter(self) -> Dict:
        """q keyed by letter (by 0-based index without letters)."""
        return self._by_letter(self.q)

    @property
    def rejected_letter(self):
        """The letter the screening rejected (REJECTED only), by name when
        the letters are known."""
        if self.letter is None:
            return None
        return self.letters[self.letter] if self.letters is not None else self.letter


def _letter_array(labels):
    """The labels as the C array config->letters points to (None: none)."""
    if labels is None:
        return None
    return (ctypes.c_char_p * len(labels))(*[label.encode() for label in labels])


def _describe(c, letters):
    lib = _library.library()
    size = lib.score_lambda_describe_candidate(ctypes.byref(c), letters, None, 0)
    if size <= 0:
        return ""
    buffer = ctypes.create_string_buffer(size + 1)
    lib.score_lambda_describe_candidate(ctypes.byref(c), letters, buffer, size + 1)
    return buffer.value.decode("utf-8", "replace")


def _candidate(c, letters):
    reason = _describe(c, letters)
    if c.letter < 0:
        kind = "pole" if c.side == SIDE_POLE else "stalled"
        return Candidate(c.lambda_, None, None, c.probability, c.inverse_sum, kind, reason)
    return Candidate(c.lambda_, c.letter, "p" if c.side == 0 else "q", c.probability,
                     c.inverse_sum, "negative", reason)


def _result(out, n, block, labels, letter_array):
    """A Result from the C result `out` of the n x n `block`."""
    status = Status(out.status)
    message = out.message.decode("utf-8", "replace")
    result = Result(status=status, lambda_=out.lambda_, message=message, n=out.n,
                    letters=list(labels) if labels is not None else None,
                    upper_bound=out.upper_bound, det_zeros=out.det_zeros,
                    undetermined=bool(out.undetermined), evaluations=out.evaluations,
                    relative_entropy=out.relative_entropy, expected_score=out.expected_score,
                    candidates_found=out.candidates_found)
    if status == Status.OK:
        result.p = list(out.p[:n])
        result.q = list(out.q[:n])
        joint = (ctypes.c_double * (n * n))()
        if _library.library().score_lambda_joint(block, n, out.lambda_, out.p, out.q,
                                                  joint) == Status.OK:
            result.joint = [list(joint[i * n:(i + 1) * n]) for i in range(n)]
    result.zeros = list(out.zeros[:min(max(out.det_zeros, 0), _library.MAX_ZEROS_LISTED)]) \
        if status != Status.TOO_MANY_ZEROS else []
    result.letter = out.letter if out.letter >= 0 else None
    result.candidates = [_candidate(out.candidates[k], letter_array)
                         for k in range(out.n_candidates)]
    return result


def _config(max_evaluations, threads, letter_array):
    config = _library.Config.defaults()
    config.max_evaluations = max_evaluations or 0
    config.threads = threads or 1
    config.letters = ctypes.cast(letter_array, ctypes.POINTER(ctypes.c_char_p)) \
        if letter_array is not None else None
    return config


def solve(matrix, max_evaluations=None, *, letters=None, threads=None):
    """Lambda of a square score matrix, with its implied letter
    probabilities, or the reason there is none. The matrix is nested lists,
    a numpy array, or a matrix that carries its alphabet (such as
    Biopython's substitution_matrices.Array): of that one the 20 amino
    acids are taken when all are present, else A C G T (or A C G U), else
    every letter, as the command-line tool takes them; `letters` ("ACGT",
    "AAA,AAC" or a sequence of labels, letter case ignored) picks others.
    For nested lists `letters` names the rows. 1 to 64 letters.

    max_evaluations caps the determinant and inverse evaluations of the
    whole solve (None: the library's default); threads is how many threads
    the solve may use (the result does not depend on it). Raises
    MatrixError for a matrix the library cannot take (ragged, non-square, a
    non-number, a value that is not finite, too many letters), and
    LetterError (a ValueError) for letters that do not fit."""
    labels, n, block = labelled(matrix, letters)
    letter_array = _letter_array(labels)
    config = _config(max_evaluations, threads, letter_array)
    out = _library.Result()
    status = _library.library().score_lambda_solve_with(block, n, ctypes.byref(config),
                                                        ctypes.byref(out))
    if status == Status.BAD_INPUT:
        raise MatrixError(out.message.decode("utf-8", "replace"))
    return _result(out, n, block, labels, letter_array)


def solve_many(matrices, threads=None, *, max_evaluations=None, letters=None):
    """solve for each of `matrices`, up to `threads` at once (each solve on
    one thread), through the library's batch entry; the results in input
    order, each as solve would give it. Every matrix is checked before any
    is solved: MatrixError (with the matrix's position) or LetterError."""
    prepared = []
    for k, matrix in enumerate(matrices):
        try:
            prepared.append(labelled(matrix, letters))
        except ValueError as e:
            raise type(e)("matrix %d: %s" % (k, e)) from None
    # The batch entry names letters from one array for all its matrices, so
    # matrices are solved in groups of equal letters.
    groups = {}
    for k, (labels, _, _) in enumerate(prepared):
        groups.setdefault(tuple(labels) if labels is not None else None, []).append(k)
    results = [None] * len(prepared)
    lib = _library.library()
    for labels, members in groups.items():
        letter_array = _letter_array(labels)
        config = _config(max_evaluations, threads, letter_array)
        blocks = (ctypes.POINTER(ctypes.c_double) * len(members))(
            *[ctypes.cast(prepared[k][2], ctypes.POINTER(ctypes.c_double)) for k in members])
        sizes = (ctypes.c_int * len(members))(*[prepared[k][1] for k in members])
        outs = (_library.Result * len(members))()
        lib.score_lambda_solve_many(blocks, sizes, len(members), ctypes.byref(config), outs)
        for slot, k in enumerate(members):
            _, n, block = prepared[k]
            if outs[slot].status == Status.BAD_INPUT:
                raise MatrixError("matrix %d: %s"
                                  % (k, outs[slot].message.decode("utf-8", "replace")))
            results[k] = _result(outs[slot], n, block, labels, letter_array)
    return results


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


def library_version():
    """The loaded library's version, "MAJOR.MINOR.PATCH"."""
    return _library.library().score_lambda_version().decode()
