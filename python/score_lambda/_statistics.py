"""statistics: lambda, K and H of a score matrix for a background, over the
C entry score_lambda_statistics."""

import ctypes
import enum
import math
import numbers
import os
import re
from collections.abc import Mapping
from dataclasses import dataclass

from . import _library
from ._matrix import MatrixError, labelled
from ._progress import Cancelled
from ._solver import Status, _config, _letter_array, solve
from .matrix_file import AMINO_ACIDS

# Most letters a background file may name (as the command-line tool).
MAX_BACKGROUND_LETTERS = 256
BACKGROUND_NAMES = ("uniform", "implied", "robinson")
# What separates the fields of a background line, as the tool: a newline
# ends the line, and nothing outside ASCII is blank.
_BLANKS = re.compile(r"[ \t\r\v\f]+")
# The decimal numbers the tool takes for a frequency: ASCII digits with an
# optional sign, point and exponent; no digit separators, hexadecimal or
# spelled-out infinities.
_DECIMAL = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?")


class StatisticsStatus(enum.IntEnum):
    """Outcome of score_lambda_statistics, as the C enum."""
    OK = 0
    OK_WITHOUT_K = 1
    NO_POSITIVE_SCORE = 2
    NON_NEGATIVE_EXPECTED = 3
    BAD_INPUT = 4

    def __str__(self):
        return self.name


class BackgroundError(ValueError):
    """A background that cannot be used for a matrix, with the reason."""
    __module__ = "score_lambda"


@dataclass
class Statistics:
    """Lambda, K and H for a background. k is None unless status is OK;
    lambda_ and the entropies are None when there is no lambda; delta is
    None when the scores are on no lattice. sigma_bound bounds what the
    terms of sigma not summed would add."""
    status: StatisticsStatus
    background: str
    message: str
    lambda_: object = None
    k: object = None
    relative_entropy: object = None
    relative_entropy_bits: object = None
    expected_score: float = 0.0
    delta: object = None
    sigma: object = None
    sigma_terms: int = 0
    sigma_bound: float = 0.0

    @property
    def ok(self):
        """True when lambda (and H) were found, with or without K."""
        return self.status in (StatisticsStatus.OK, StatisticsStatus.OK_WITHOUT_K)


def _background_dirs():
    """Places to look for the bundled background tables, in order."""
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(os.path.dirname(here))
    return [os.path.join(here, "backgrounds"), os.path.join(repo, "data", "backgrounds")]


def read_background(path):
    """{letter: frequency} from a file of "letter frequency" lines. A field
    that begins with '#' starts a comment to the end of the line; blank
    lines are skipped. Raises BackgroundError naming the file and line for
    a line of other than two fields, a frequency that is not a finite
    non-negative decimal number, a letter named twice, more than 256
    letters or none; OSError when the file cannot be opened."""
    table = {}
    with open(path, encoding="utf-8", errors="replace", newline="\n") as f:
        for line_no, line in enumerate(f, 1):
            fields = []
            for token in _BLANKS.split(line.rstrip("\n")):
                if not token:
                    continue
                if token.startswith("#"):
                    break
                fields.append(token)
            if not fields:
                continue
            where = "%s:%d: " % (path, line_no)
            if len(fields) != 2:
                raise BackgroundError(where + "expected a letter and its frequency, found %d "
                                      "fields" % len(fields))
            letter, text = fields
            value = float(text) if _DECIMAL.fullmatch(text) else math.nan
            if not math.isfinite(value):
                raise BackgroundError(where + "frequency of %s is not a finite number: %s"
                                      % (letter, text))
            if value < 0:
                raise BackgroundError(where + "frequency of %s is negative: %s" % (letter, text))
            if letter in table:
                raise BackgroundError(where + "second frequency for letter " + letter)
            if len(table) == MAX_BACKGROUND_LETTERS:
                raise BackgroundError(where + "more than %d letters" % MAX_BACKGROUND_LETTERS)
            table[letter] = value
    if not table:
        raise BackgroundError('%s: no "letter frequency" lines' % path)
    return table


def _letter_names(labels, n):
    """The n letter names: the labels the matrix came with or that
    `letters` gave it, else the 20 amino acids for n = 20, else None."""
    if labels is None:
        return list(AMINO_ACIDS) if n == len(AMINO_ACIDS) else None
    return labels


def _from_table(table, names, source):
    if names is None:
        raise BackgroundError("background %s is matched by letter: give letters=" % source)
    missing = [l for l in names if l not in table]
    if missing:
        raise BackgroundError("background %s has no frequency for letter %s" % (source, missing[0]))
    f = [table[l] for l in names]
    return f, f


def _frequencies(background, matrix, letters, n, names, progress):
    """(p, q, name) for the background as statistics() takes it."""
    if isinstance(background, Mapping):
        for letter, value in background.items():
            if isinstance(value, bool) or not isinstance(value, numbers.Real):
                raise BackgroundError("frequency of %s is not a number: %r" % (letter, value))
        return _from_table({str(k): float(v) for k, v in background.items()}, names,
                           "mapping") + ("mapping",)
    if isinstance(background, (str, os.PathLike)):
        name = os.fspath(background)
        lowered = name.lower()
        if lowered == "uniform":
            return [1.0 / n] * n, [1.0 / n] * n, "uniform"
        if lowered == "implied":
            solved = solve(matrix, letters=letters, progress=progress)
            if solved.status == Status.CANCELLED:
                raise Cancelled("statistics cancelled by the progress callback while solving "
                                "for the implied background")
            if not solved.ok:
                raise BackgroundError("no implied background: the matrix has no lambda (%s)"
                                      % solved.message)
            return solved.p, solved.q, "implied"
        if lowered in BACKGROUND_NAMES:
            for directory in _background_dirs():
                path = os.path.join(directory, lowered)
                if os.path.exists(path):
                    return _from_table(read_background(path), names, lowered) + (lowered,)
            raise BackgroundError("bundled background %s not found in %s"
                                  % (lowered, ", ".join(_background_dirs())))
        return _from_table(read_background(name), names, name) + (name,)
    values = list(background)
    if len(values) != n:
        raise BackgroundError("%d frequencies given for a matrix of %d letters" % (len(values), n))
    for k, value in enumerate(values):
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise BackgroundError("frequency %d is not a number: %r" % (k, value))
    f = [float(v) for v in values]
    return f, f, "given"


def statistics(matrix, background="uniform", letters=None, progress=None):
    """Lambda, K and H of a square score matrix for a background.

    background: "uniform"; "implied" (the p and q of the matrix's own
    lambda); "robinson" (Robinson and Robinson's amino-acid frequencies); a
    path to a file of "letter frequency" lines; a mapping {letter:
    frequency}; or a sequence of n frequencies. The matrix and `letters`
    are taken as solve takes them (a matrix that carries its alphabet is cut
    to the letters solve would choose); tables are matched to those letters
    by name, and for a 20 x 20 matrix without names to the 20 amino acids
    ARNDCQEGHILKMFPSTWYV. The same frequencies serve both letters of a
    pair, except for "implied".

    progress, if given, is called as solve calls it while the lambda of
    an "implied" background is solved; when it returns False, Cancelled is
    raised; the statistics themselves make no calls.
    Ctrl-C raises KeyboardInterrupt, as in solve.

    Raises MatrixError for a matrix the library cannot take, LetterError
    for letters that do not fit, and BackgroundError for a background it
    cannot use (a letter missing, frequencies that are negative or do not
    sum to 1 within 1e-3, no implied lambda)."""
    if progress is not None and not callable(progress):
        raise TypeError("progress must be callable, not %s" % type(progress).__name__)
    labels, n, block = labelled(matrix, letters)
    names = _letter_names(labels, n)
    p, q, name = _frequencies(background, matrix, letters, n, names, progress)
    # The statistics read only `letters` of the configuration.
    letter_array = _letter_array(names)
    config = _config(None, None, letter_array)
    out = _library.StatisticsResult()
    out.size = ctypes.sizeof(_library.StatisticsResult)
    lib = _library.library()
    status = StatisticsStatus(lib.score_lambda_statistics(
        block, n, (ctypes.c_double * n)(*p), (ctypes.c_double * n)(*q), ctypes.byref(config),
        ctypes.byref(out)))
    message = out.message.decode("utf-8", "replace")
    if status == StatisticsStatus.BAD_INPUT:
        if out.side >= 0:
            raise BackgroundError("background %s: %s" % (name, message))
        raise MatrixError(message)
    result = Statistics(status=status, background=name, message=message,
                        expected_score=out.expected_score, sigma_terms=out.sigma_terms,
                        sigma_bound=out.sigma_bound)
    if result.ok:
        result.lambda_ = out.lambda_
        result.relative_entropy = out.entropy
        result.relative_entropy_bits = out.entropy_bits
    if out.delta > 0:
        result.delta = out.delta
    if status == StatisticsStatus.OK:
        result.k = out.k
        result.sigma = out.sigma
    return result
