"""gapped_statistics: lambda and K of gapped local alignment with affine gap
costs, estimated by simulation, over the C entry
score_lambda_gapped_statistics."""

import ctypes
import enum
from dataclasses import dataclass

from . import _library, _progress
from ._matrix import MatrixError, labelled
from ._solver import _letter_array
from ._statistics import BackgroundError, _letter_names, _pair_frequencies

# Defaults of score_lambda_gapped_config_init.
DEFAULT_PRECISION = 0.005


class GappedStatus(enum.IntEnum):
    """Outcome of score_lambda_gapped_statistics, as the C enum."""
    OK = 0
    LIMIT_REACHED = 1
    NOT_LOCAL = 2
    NO_POSITIVE_SCORE = 3
    BAD_INPUT = 4
    NO_MEMORY = 5
    CANCELLED = 6

    def __str__(self):
        return self.name


@dataclass
class GappedStatistics:
    """Gapped lambda and K with their standard errors (jackknife over the
    simulation's independent batches). lambda_, k and their errors are
    None without figures (NOT_LOCAL, NO_POSITIVE_SCORE, CANCELLED); for
    LIMIT_REACHED they are those reached. cutoff is the island peak from
    which islands were counted, cutoff_scale lambda times it; growth the
    locality check (mean best score of 4L x 4L tables over L x L ones).
    cutoff_low is True when a limit stopped the run below the cutoff the
    figures need (cutoff_needed, where lambda c is about 11): the figures
    are kept but carry the low cutoff's bias (lambda and K overstated).
    NOT_LOCAL at the transition between local and global keeps the cutoff
    reached and the one asked for. fit_cutoff is the lowest cutoff of the
    drift fit (estimator "fit"), None for the cutoff count (also when the
    fit missed and the run counted instead; the message says so). entropy
    is H in nats per aligned pair, from the lengths of the counted islands'
    alignments, with its standard error (None where they do not give it).
    replicates and split_cells: level splitting's replicates and the cells
    they took (part of cells); 0 for the other estimators."""
    status: GappedStatus
    background: str
    gap_open: float
    gap_extend: float
    message: str
    lambda_: object = None
    lambda_error: object = None
    k: object = None
    k_error: object = None
    cutoff: object = None
    cutoff_scale: object = None
    ungapped_lambda: object = None
    growth: float = 0.0
    islands: int = 0
    cells: int = 0
    batches: int = 0
    table_length: int = 0
    seed: int = 1
    seconds: float = 0.0
    cutoff_low: bool = False
    cutoff_needed: object = None
    fit_cutoff: object = None
    entropy: object = None
    entropy_error: object = None
    replicates: int = 0
    split_cells: int = 0

    @property
    def ok(self):
        """True when the precision asked was reached (at a trusted cutoff)."""
        return self.status == GappedStatus.OK


def _default_background(names):
    """Robinson's frequencies for the 20 amino acids, else uniform."""
    amino = "ARNDCQEGHILKMFPSTWYV"
    if names is not None and sorted(names) == sorted(amino):
        return "robinson"
    return "uniform"

# The library's score_lambda_gapped_estimator values.
_ESTIMATORS = {"count": 0, "fit": 1, "split": 2}


def gapped_statistics(matrix, gap_open, gap_extend, background=None, letters=None, seed=1,
                      precision=DEFAULT_PRECISION, k_precision=None, threads=1, max_cells=0,
                      max_seconds=0.0, subject_background=None, estimator="count", *,
                      progress=None, cutoff_scale=None, table_length=None):
    """Gapped lambda and K of a square integer score matrix, with gaps of
    length k costing gap_open + gap_extend * k (some tools write the opening
    cost as gap_open + gap_extend), estimated from simulated random
    sequences by the island method, with standard errors.

    background and subject_background: as statistics() takes them; a
    background of None means "robinson" for the 20 amino acids and
    "uniform" otherwise. The run goes on until the relative
    standard error of lambda is at most `precision` and that of K at most
    `k_precision` (default 10 * precision), or until max_cells table cells
    or max_seconds seconds (0: the library's default work limit, no time
    limit). The figures depend on `seed`, not on `threads`. estimator:
    "count" (the islands above one cutoff, lambda c about 11), "fit" (the
    islands above each cutoff from lambda c of about 6 to 10, the drift
    with c fitted and extrapolated, its uncertainty in the errors) or
    "split" (lambda by level splitting of alignments grown from one start,
    K from the islands above lambda c of 8.5 to 11, higher for finer
    precisions, with that lambda: the fastest for a given precision).
    progress, if given, is called as progress(cells, estimated) on this
    thread after each round of batches (estimated: the cells the precision
    asked for would need, from the errors so far); when it returns False
    the run stops with status CANCELLED, and an exception it raises stops
    the run and is raised here. Ctrl-C stops the run the same way and
    raises KeyboardInterrupt. cutoff_scale (lambda c of the cutoff counted
    from, default 11, or 8.5 to 11 by k_precision for "split") and
    table_length (the tables' side, default chosen from the cutoff) are for
    experts; a value the library refuses raises ValueError.

    Raises MatrixError for scores or gap costs the library cannot take
    (scores and gap costs must be whole numbers) and BackgroundError for a
    background it cannot use."""
    if estimator not in _ESTIMATORS:
        raise ValueError("estimator %r: 'count', 'fit' or 'split'" % (estimator,))
    labels, n, block = labelled(matrix, letters)
    names = _letter_names(labels, n)
    if background is None:
        background = _default_background(names)
    p, q, name = _pair_frequencies(background, subject_background, matrix, letters, n, names,
                                   None)
    letter_array = _letter_array(names)
    config = _library.GappedConfig()
    config.size = ctypes.sizeof(_library.GappedConfig)
    config.seed = int(seed)
    config.threads = int(threads)
    config.precision_lambda = float(precision)
    config.precision_k = float(10 * precision if k_precision is None else k_precision)
    config.max_cells = int(max_cells)
    config.max_seconds = float(max_seconds)
    config.letters = letter_array
    config.estimator = _ESTIMATORS[estimator]
    config.cutoff_scale = float(cutoff_scale) if cutoff_scale is not None else 0.0
    config.table_length = int(table_length) if table_length is not None else 0
    watch = _progress.Watch(progress)
    config.progress = watch.function
    out = _library.GappedResult()
    out.size = ctypes.sizeof(_library.GappedResult)
    lib = _library.library()
    with _progress.sigint_stops(watch):
        status = GappedStatus(lib.score_lambda_gapped_statistics(
            block, n, (ctypes.c_double * n)(*p), (ctypes.c_double * n)(*q), float(gap_open),
            float(gap_extend), ctypes.byref(config), ctypes.byref(out)))
    message = out.message.decode("utf-8", "replace")
    if status == GappedStatus.BAD_INPUT:
        if message.startswith(("table length", "cutoff scale")):
            raise ValueError(message)
        if "frequenc" in message or message.startswith(("p[", "q[")):
            raise BackgroundError("background %s: %s" % (name, message))
        raise MatrixError(message)
    result = GappedStatistics(status=status, background=name, gap_open=float(gap_open),
                              gap_extend=float(gap_extend), message=message,
                              growth=out.growth, islands=out.islands, cells=out.cells,
                              batches=out.batches, table_length=out.table_length,
                              seed=int(seed), seconds=out.seconds,
                              cutoff_low=bool(out.cutoff_low), replicates=out.replicates,
                              split_cells=out.split_cells)
    if out.cutoff_needed > 0:
        result.cutoff_needed = out.cutoff_needed
    if out.fit_cutoff > 0:
        result.fit_cutoff = out.fit_cutoff
    if out.cutoff > 0:
        result.cutoff = out.cutoff
        result.cutoff_scale = out.cutoff_scale
    if out.ungapped_lambda > 0:
        result.ungapped_lambda = out.ungapped_lambda
    if status in (GappedStatus.OK, GappedStatus.LIMIT_REACHED) and out.lambda_ > 0:
        result.lambda_ = out.lambda_
        result.lambda_error = out.lambda_error
        result.k = out.k
        result.k_error = out.k_error
        if out.entropy > 0:
            result.entropy = out.entropy
            result.entropy_error = out.entropy_error
        result.cutoff = out.cutoff
        result.cutoff_scale = out.cutoff_scale
    return result
