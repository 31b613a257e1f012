"""The scale factor lambda of a substitution score matrix.

    >>> import score_lambda
    >>> letters, rows = score_lambda.read_matrix("data/matrices/BLOSUM62")
    >>> result = score_lambda.solve(rows, letters=letters)
    >>> result.status, result.lambda_, result.p_by_letter["W"]

Binds libscore_lambda.so through ctypes; no other dependency. Matrices are
nested lists, numpy arrays, or matrices that carry their alphabet (such as
Biopython's substitution_matrices.Array); results come in the caller's
letters and order, with None for a figure the outcome does not give. The
library is found through $SCORE_LAMBDA_LIBRARY, then the one the package
carries, then the system's loader path.
"""

from ._evalue import bit_score, evalue
from ._gapped import GappedStatistics, GappedStatus, gapped_statistics
from ._letters import LetterError
from ._matrix import MatrixError
from ._progress import Cancelled
from ._solver import (Candidate, Result, Status, evaluate, library_version, process_array,
                      solve, solve_many, status_message)
from ._statistics import (BackgroundError, BackgroundWarning, Statistics, StatisticsStatus,
                          read_background, statistics)
from ._version import __version__
from .matrix_file import AMINO_ACIDS, MatrixFileError, MatrixFileWarning, read_matrix

__all__ = [
    "AMINO_ACIDS", "BackgroundError", "BackgroundWarning", "Cancelled", "Candidate",
    "GappedStatistics", "GappedStatus", "LetterError", "MatrixError", "MatrixFileError",
    "MatrixFileWarning", "Result", "Statistics", "StatisticsStatus", "Status", "__version__",
    "bit_score", "evalue", "evaluate", "gapped_statistics", "library_version", "process_array",
    "read_background", "read_matrix", "solve", "solve_many", "statistics", "status_message",
]
