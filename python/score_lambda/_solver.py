"""solve, solve_many, evaluate and process_array over the C entries."""

import ctypes
import enum
import math
import numbers
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Union

from . import _library, _progress
from ._letters import join_labels
from ._matrix import MatrixError, as_block, labelled

SIDE_STALLED = -1
SIDE_POLE = -2
# The ranges of the C fields the integer settings go into.
MAX_EVALUATIONS_LIMIT = 2**63 - 1
MAX_THREADS = 2**31 - 1

Letter = Union[str, int]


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
    NO_MEMORY = 8

    def __str__(self):
        return self.name


@dataclass
class Candidate:
    """A refused root: at lambda_, `letter` has the most negative implied
    probability `probability` on `side` ('p' or 'q'); `letter` is the
    result's name for it (its 0-based index when the matrix came without
    names) and `index` its 0-based position. For a refinement that closed
    on no root, letter, index and side are None and `kind` says "pole"
    (where det E = 0) or "stalled". `reason` is the library's sentence,
    with the result's letters."""
    lambda_: float
    letter: Optional[Letter]
    side: Optional[str]
    probability: float
    inverse_sum: float
    kind: str = "negative"
    reason: str = ""
    index: Optional[int] = None


@dataclass(repr=False)
class Result:
    """What a solve reports, in the caller's letters: `letters` names the
    n letters in the order p, q, joint and the *_by_letter mappings follow
    (a labelled matrix's own order, or the `letters` asked for; the 0-based
    indices 0..n-1 when the matrix came without names). A figure that the
    outcome does not give is None: lambda_, p, q, joint, relative_entropy,
    expected_score unless status is OK; upper_bound before the screening
    has set it; letter unless status is REJECTED. candidates are listed for
    NO_ROOT.

    evaluations is how many determinant and inverse evaluations the solve
    made: what max_evaluations counts, so that a limit of exactly this many
    lets the same solve finish (None for a result of solve_many, whose
    entry does not count them per matrix). estimated_evaluations is the
    library's estimate from the grids, which the limit is first checked
    against."""
    status: Status
    lambda_: Optional[float]
    message: str
    n: int
    letters: List[Letter] = field(default_factory=list)
    p: Optional[List[float]] = None
    q: Optional[List[float]] = None
    joint: Optional[List[List[float]]] = None
    upper_bound: Optional[float] = None
    det_zeros: int = 0
    zeros: List[float] = field(default_factory=list)
    letter: Optional[Letter] = None
    letter_index: Optional[int] = None
    undetermined: bool = False
    evaluations: Optional[int] = None
    estimated_evaluations: int = 0
    relative_entropy: Optional[float] = None
    expected_score: Optional[float] = None
    candidates: List[Candidate] = field(default_factory=list)
    candidates_found: int = 0

    def __repr__(self):
        named = all(isinstance(label, str) for label in self.letters)
        parts = ["status=%s" % self.status.name, "lambda_=%r" % self.lambda_,
                 "letters=%r" % join_labels(self.letters) if named else "n=%d" % self.n]
        if self.status == Status.OK:
            parts.append("evaluations=%r" % self.evaluations)
        else:
            parts.append("message=%r" % self.message)
        return "Result(%s)" % ", ".join(parts)

    @property
    def ok(self):
        """True when the matrix determines its lambda: status OK and no
        all-zero row or column (an undetermined lambda counts as none)."""
        return self.status == Status.OK and not self.undetermined

    @property
    def bits_per_unit(self):
        """The score unit in bits, lambda / ln 2 (None without a lambda)."""
        return self.lambda_ / math.log(2) if self.lambda_ is not None else None

    @property
    def p_by_letter(self) -> Optional[Dict[Letter, float]]:
        """p keyed by the letters, in their order (None without a lambda)."""
        return dict(zip(self.letters, self.p)) if self.p is not None else None

    @property
    def q_by_letter(self) -> Optional[Dict[Letter, float]]:
        """q keyed by the letters, in their order (None without a lambda)."""
        return dict(zip(self.letters, self.q)) if self.q is not None else None

    @property
    def rejected_letter(self):
        """The letter the screening rejected (REJECTED only): `letter`."""
        return self.letter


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


def _candidate(c, names, letter_array):
    reason = _describe(c, letter_array)
    if c.letter < 0:
        kind = "pole" if c.side == SIDE_POLE else "stalled"
        return Candidate(c.lambda_, None, None, c.probability, c.inverse_sum, kind, reason)
    return Candidate(c.lambda_, names[c.letter], "p" if c.side == 0 else "q", c.probability,
                     c.inverse_sum, "negative", reason, c.letter)


def _result(out, n, block, labels, letter_array, evaluations):
    """A Result from the C result `out` of the n x n `block`."""
    status = Status(out.status)
    message = out.message.decode("utf-8", "replace")
    names = list(labels) if labels is not None else list(range(n))
    result = Result(status=status, lambda_=None, message=message, n=out.n, letters=names,
                    upper_bound=out.upper_bound if out.upper_bound > 0 else None,
                    det_zeros=out.det_zeros, undetermined=bool(out.undetermined),
                    evaluations=evaluations, estimated_evaluations=out.evaluations,
                    candidates_found=out.candidates_found)
    if status == Status.OK:
        result.lambda_ = out.lambda_
        result.relative_entropy = out.relative_entropy
        result.expected_score = out.expected_score
        result.p = list(out.p[:n])
        result.q = list(out.q[:n])
        joint = (ctypes.c_double * (n * n))()
        if _library.library().score_lambda_joint(block, n, out.lambda_, out.p, out.q,
                                                  joint) == Status.OK:
            result.joint = [list(joint[i * n:(i + 1) * n]) for i in range(n)]
    result.zeros = list(out.zeros[:min(max(out.det_zeros, 0), _library.MAX_ZEROS_LISTED)]) \
        if status != Status.TOO_MANY_ZEROS else []
    if out.letter >= 0:
        result.letter_index = out.letter
        result.letter = names[out.letter]
    result.candidates = [_candidate(out.candidates[k], names, letter_array)
                         for k in range(out.n_candidates)]
    return result


def _count(name, value, high):
    """value, an integer setting from 1 to `high`, or None (the default).
    Raises MatrixError for anything else, before ctypes could cut it to
    the C field's width."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise MatrixError("%s must be an integer, not %r" % (name, value))
    if not 1 <= value <= high:
        raise MatrixError("%s must be from 1 to %d, not %d" % (name, high, value))
    return int(value)


def _config(max_evaluations, threads, letter_array, watch=None):
    config = _library.Config.defaults()
    config.max_evaluations = _count("max_evaluations", max_evaluations,
                                    MAX_EVALUATIONS_LIMIT) or 0
    config.threads = _count("threads", threads, MAX_THREADS) or 1
    config.letters = ctypes.cast(letter_array, ctypes.POINTER(ctypes.c_char_p)) \
        if letter_array is not None else None
    if watch is not None:
        config.progress = watch.function
    return config


def solve(matrix, max_evaluations=None, *, letters=None, threads=None, progress=None):
    """Lambda of a square score matrix, with its implied letter
    probabilities, or the reason there is none. The matrix is nested lists,
    a numpy array, or a matrix that carries its alphabet (such as
    Biopython's substitution_matrices.Array): of that one the 20 amino
    acids are taken when all are present, else A C G T (or A C G U), else
    every letter, as the command-line tool takes them, in the order of the
    matrix's own alphabet; `letters` ("ACGT", "AAA,AAC" or a sequence of
    labels, letter case ignored) picks others, in the order given. For
    nested lists `letters` names the rows. 1 to 64 letters.

    max_evaluations caps the determinant and inverse evaluations the solve
    makes (None: the library's default of 2000000): the limit is checked
    first against the estimate from the grids, then at every evaluation,
    and Result.evaluations reports the count it is compared with. threads
    is how many threads the solve may use (the result does not depend on
    it). progress, if given, is called as progress(done, estimated) after
    each batch of evaluations, on this thread; when it returns False the
    solve stops with status CANCELLED, and an exception it raises stops the
    solve and is raised here. Ctrl-C stops the solve the same way and
    raises KeyboardInterrupt.

    Raises MatrixError for a matrix the library cannot take (ragged,
    non-square, not two-dimensional, a non-number, a value that is not
    finite, too many letters, an alphabet that repeats a letter) or a
    setting out of range, and LetterError (a ValueError) for letters that
    do not fit."""
    labels, n, block = labelled(matrix, letters)
    letter_array = _letter_array(labels)
    watch = _progress.Watch(progress)
    config = _config(max_evaluations, threads, letter_array, watch)
    out = _library.Result()
    with _progress.sigint_stops(watch):
        status = _library.library().score_lambda_solve_with(block, n, ctypes.byref(config),
                                                            ctypes.byref(out))
    if status == Status.BAD_INPUT:
        raise MatrixError(out.message.decode("utf-8", "replace"))
    return _result(out, n, block, labels, letter_array, watch.done)


def solve_many(matrices, threads=None, *, max_evaluations=None, letters=None, progress=None):
    """solve for each of `matrices`, up to `threads` at once (each solve on
    one thread), through the library's batch entry; the results in input
    order, each as solve would give it, except that `evaluations` is None
    (the batch does not count them per matrix). progress, if given, is
    called as progress(done, total) as matrices finish (from the library's
    threads when threads > 1); when it returns False the matrices not begun
    get status CANCELLED. Ctrl-C does the same and raises KeyboardInterrupt
    once the solves under way have finished. Every matrix is checked before
    any is solved: MatrixError (with the matrix's position) or
    LetterError."""
    prepared = []
    for k, matrix in enumerate(matrices):
        try:
            prepared.append(labelled(matrix, letters))
        except ValueError as e:
            raise type(e)("matrix %d: %s" % (k, e)) from None
    # The batch entry names letters from one array for all its matrices, so
    # matrices are solved in groups of equal letters; progress counts all.
    groups = {}
    for k, (labels, _, _) in enumerate(prepared):
        groups.setdefault(tuple(labels) if labels is not None else None, []).append(k)
    total = len(prepared)
    finished = [0]

    def overall(done, count):
        return progress(finished[0] + done, total) if progress is not None else True

    results = [None] * total
    lib = _library.library()
    watch = _progress.Watch(overall)
    _count("threads", threads, MAX_THREADS)
    with _progress.sigint_stops(watch):
        for labels, members in groups.items():
            letter_array = _letter_array(labels)
            config = _config(max_evaluations, threads, letter_array, watch)
            blocks = (ctypes.POINTER(ctypes.c_double) * len(members))(
                *[ctypes.cast(prepared[k][2], ctypes.POINTER(ctypes.c_double))
                  for k in members])
            sizes = (ctypes.c_int * len(members))(*[prepared[k][1] for k in members])
            outs = (_library.Result * len(members))()
            lib.score_lambda_solve_many(blocks, sizes, len(members), ctypes.byref(config),
                                        outs)
            finished[0] += len(members)
            for slot, k in enumerate(members):
                _, n, block = prepared[k]
                if outs[slot].status == Status.BAD_INPUT:
                    raise MatrixError("matrix %d: %s"
                                      % (k, outs[slot].message.decode("utf-8", "replace")))
                results[k] = _result(outs[slot], n, block, labels, letter_array, None)
    return results


def evaluate(matrix, lambda_):
    """(inverse sum, determinant) of exp(lambda_ * S) at one lambda.
    Raises MatrixError for bad input (also a lambda that is not finite, not
    positive, or so large that exp(lambda_ * s) overflows) and RuntimeError
    for a condition the solver cannot evaluate (a row of exp(lambda_ * S)
    that is all zero, or no memory)."""
    n, block = as_block(matrix)
    inverse_sum = ctypes.c_double()
    determinant = ctypes.c_double()
    status = Status(_library.library().score_lambda_evaluate(
        block, n, float(lambda_), ctypes.byref(inverse_sum), ctypes.byref(determinant)))
    if status == Status.BAD_INPUT:
        raise MatrixError("bad input: matrix of 1 to %d letters with finite scores and a "
                          "positive lambda at which exp(lambda * s) is finite expected"
                          % _library.MAX_ALPHABET)
    if status != Status.OK:
        raise RuntimeError("cannot evaluate at lambda = %r: %s"
                           % (lambda_, status_message(status)))
    return inverse_sum.value, determinant.value


def process_array(matrix):
    """The library's 20 x 20 entry as a host calls it: returns lambda or -1
    and prints "Calculated Lambda: ..." on the process's standard output.
    Raises MatrixError unless the matrix is 20 x 20 of finite numbers,
    since the entry itself checks nothing and may end the process.

    Not reentrant: the entry works in the library's global state, and
    ctypes releases the GIL around it, so two threads calling it at once
    (or with another host's call in the same process) corrupt each other's
    results. Call it from one thread at a time; solve is reentrant. It
    cannot be cancelled: Ctrl-C takes effect when it returns."""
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
