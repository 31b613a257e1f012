"""The scale factor lambda of a substitution score matrix.

    >>> import score_lambda
    >>> letters, rows = score_lambda.read_matrix("data/matrices/BLOSUM62")
    >>> result = score_lambda.solve(rows)
    >>> result.status, result.lambda_

Binds libscore_lambda.so through ctypes; no other dependency. Matrices are
nested lists or numpy arrays.
"""

from ._matrix import MatrixError
from ._solver import Candidate, Result, Status, evaluate, process_array, solve, status_message
from .matrix_file import AMINO_ACIDS, MatrixFileError, read_matrix

__all__ = [
    "AMINO_ACIDS", "Candidate", "MatrixError", "MatrixFileError", "Result", "Status",
    "evaluate", "process_array", "read_matrix", "solve", "status_message",
]
from ._statistics import BackgroundError, Statistics, StatisticsStatus, read_background, statistics  # noqa: E402
__all__ += ["BackgroundError", "Statistics", "StatisticsStatus", "read_background", "statistics"]
