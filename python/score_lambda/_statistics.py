"""statistics: lambda, K and H of a score matrix for a background, over the
C entry score_lambda_statistics."""

import ctypes
import enum
import numbers
import os
import warnings
from collections.abc import Mapping
from dataclasses import dataclass

from . import _library
from ._matrix import MatrixError, labelled
from ._progress import Cancelled
from ._reading import BACKGROUND_IMPLIED, BACKGROUND_TABLE, Background, ReadFailure
from ._solver import Status, _config, _letter_array, solve
from .matrix_file import AMINO_ACIDS


class StatisticsStatus(enum.IntEnum):
    """Outcome of score_lambda_statistics, as the C enum."""
    OK = 0
    OK_WITHOUT_K = 1
    NO_POSITIVE_SCORE = 2
    NON_NEGATIVE_EXPECTED = 3
    BAD_INPUT = 4
    NO_MEMORY = 5

    def __str__(self):
        return self.name


class BackgroundError(ValueError):
    """A background that cannot be used for a matrix, with the reason."""
    __module__ = "score_lambda"


class BackgroundWarning(UserWarning):
    """A background table read as percent or as counts, and normalised."""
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


def _read(given, text=None):
    """The library's Background for a name or path (or for table text).
    Raises BackgroundError with the library's message, which for a file
    that cannot be opened lists the named backgrounds."""
    try:
        return Background(given, text)
    except ReadFailure as e:
        raise BackgroundError(str(e)) from None


def read_background(path):
    """{letter: frequency} of a file of "letter frequency" lines, read by
    the library (the format is the README's "Background files"), or of a
    named table ("robinson"). Raises BackgroundError naming the file and
    line, or saying why it cannot be opened."""
    b = _read(path)
    if b.kind != BACKGROUND_TABLE:
        raise BackgroundError("%s: background %s has no table" % (path, b.name))
    return b.table()


def _letter_names(labels, n):
    """The n letter names: the labels the matrix came with or that
    `letters` gave it, else the 20 amino acids for n = 20, else None."""
    if labels is None:
        return list(AMINO_ACIDS) if n == len(AMINO_ACIDS) else None
    return labels


def _fit(b, names, n, source):
    """The frequencies of the library's background `b` for the n letters
    `names`; a note on a table read as percent or counts is a warning."""
    try:
        f, note = b.fit(names, n)
    except ReadFailure as e:
        if names is None:
            raise BackgroundError("background %s is matched by letter: give letters=" % source) \
                from None
        raise BackgroundError("background %s: %s" % (source, e)) from None
    if note:
        warnings.warn("background %s: %s" % (source, note), BackgroundWarning, stacklevel=4)
    return f


def _frequencies(background, matrix, letters, n, names, progress, implied):
    """(p, q, name): the frequencies of a pair's first and second letters
    for the background as statistics() takes it; p and q are the same list
    except for "implied", the matrix's own p and q, solved at most once per
    call through `implied` (a one-entry cache the caller keeps)."""
    if isinstance(background, Mapping):
        lines = []
        for letter, value in background.items():
            if isinstance(value, bool) or not isinstance(value, numbers.Real):
                raise BackgroundError("frequency of %s is not a number: %r" % (letter, value))
            lines.append("%s %r\n" % (letter, float(value)))
        f = _fit(_read("mapping", "".join(lines)), names, n, "mapping")
        return f, f, "mapping"
    if isinstance(background, (str, os.PathLike)):
        name = os.fspath(background)
        b = _read(name)
        shown = b.name or name
        if b.kind == BACKGROUND_IMPLIED:
            if not implied:
                implied.append(_implied(matrix, letters, progress))
            return implied[0][0], implied[0][1], shown
        f = _fit(b, names, n, shown)
        return f, f, shown
    values = list(background)
    if len(values) != n:
        raise BackgroundError("%d frequencies given for a matrix of %d letters" % (len(values), n))
    for k, value in enumerate(values):
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise BackgroundError("frequency %d is not a number: %r" % (k, value))
    f = [float(v) for v in values]
    return f, f, "given"


def _implied(matrix, letters, progress):
    """(p, q) of the matrix's own lambda; raises Cancelled or BackgroundError."""
    solved = solve(matrix, letters=letters, progress=progress)
    if solved.status == Status.CANCELLED:
        raise Cancelled("statistics cancelled by the progress callback while solving "
                        "for the implied background")
    if not solved.ok:
        raise BackgroundError("no implied background: the matrix has no lambda (%s)"
                              % solved.message)
    return solved.p, solved.q


def _pair_frequencies(background, subject_background, matrix, letters, n, names, progress):
    """(p, q, name) of a pair's first and second letters: `background` for
    p, `subject_background` for q (by default the same; "implied": the
    matrix's own q), and the name the result shows."""
    implied = []
    p, q, name = _frequencies(background, matrix, letters, n, names, progress, implied)
    if subject_background is not None:
        _, q, subject = _frequencies(subject_background, matrix, letters, n, names, progress,
                                     implied)
        return p, q, "%s, subject %s" % (name, subject)
    return p, q, name


def statistics(matrix, background="uniform", letters=None, subject_background=None,
               progress=None):
    """Lambda, K and H of a square score matrix for a background.

    background: "uniform"; "implied" (the p and q of the matrix's own
    lambda); "robinson" (Robinson and Robinson's frequencies, for the 20
    amino acids); a path to a file of "letter frequency" lines (fractions,
    percent or counts: a table in percent or of counts is normalised, with
    a BackgroundWarning saying so); a mapping {letter: frequency}; or a
    sequence of n frequencies. The names and files are read by the library,
    as the command-line tool reads them. The matrix and `letters` are taken
    as solve takes them (a matrix that carries its alphabet is cut to the
    letters solve would choose); tables are matched to those letters by
    name (exactly, else regardless of letter case), and for a 20 x 20
    matrix without names to the 20 amino acids ARNDCQEGHILKMFPSTWYV.
    `background` gives the frequencies of the first letter of a pair (p);
    `subject_background`, in the same forms, those of the second (q), by
    default the same ("implied": the matrix's own q).

    progress, if given, is called as solve calls it while the lambda of
    an "implied" background is solved; when it returns False, Cancelled is
    raised; the statistics themselves make no calls.
    Ctrl-C raises KeyboardInterrupt, as in solve.

    Raises MatrixError for a matrix the library cannot take, LetterError
    for letters that do not fit, and BackgroundError for a background it
    cannot use (a letter missing, frequencies that are negative or sum
    neither to 1 within 1e-3, nor to 100 within 0.1, nor are counts; a
    named table on other letters than its own; a file that cannot be
    opened and names no background; no implied lambda)."""
    if progress is not None and not callable(progress):
        raise TypeError("progress must be callable, not %s" % type(progress).__name__)
    labels, n, block = labelled(matrix, letters)
    names = _letter_names(labels, n)
    p, q, name = _pair_frequencies(background, subject_background, matrix, letters, n, names,
                                   progress)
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
