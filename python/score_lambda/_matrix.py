"""Turning a caller's matrix into the library's row-major block of doubles."""

import ctypes
import numbers


class MatrixError(ValueError):
    """A matrix that cannot be handed to the library, with the reason."""
    __module__ = "score_lambda"


def _rows_of(matrix):
    """The rows of `matrix` as a list: nested sequences as they are, a numpy
    array (or anything with tolist) through tolist."""
    if hasattr(matrix, "tolist") and not isinstance(matrix, (list, tuple)):
        matrix = matrix.tolist()
    if isinstance(matrix, (str, bytes)) or not hasattr(matrix, "__len__"):
        raise MatrixError("matrix must be a sequence of rows, not %s" % type(matrix).__name__)
    return list(matrix)


def as_block(matrix):
    """(n, block): the square matrix as n and a ctypes array of n * n doubles,
    row-major. Raises MatrixError for a ragged or non-square matrix, a row
    that is not a sequence, or an entry that is not a real number."""
    rows = _rows_of(matrix)
    n = len(rows)
    if n == 0:
        raise MatrixError("matrix is empty")
    flat = []
    for i, row in enumerate(rows):
        if isinstance(row, (str, bytes)) or not hasattr(row, "__len__"):
            raise MatrixError("row %d is not a sequence: %r" % (i, row))
        if len(row) != len(rows[0]):
            raise MatrixError("ragged matrix: row %d has %d entries, row 0 has %d"
                              % (i, len(row), len(rows[0])))
        if len(row) != n:
            raise MatrixError("matrix is not square: %d rows of %d entries" % (n, len(row)))
        for j, value in enumerate(row):
            if isinstance(value, bool) or not isinstance(value, numbers.Real):
                raise MatrixError("entry at row %d, column %d is not a number: %r"
                                  % (i, j, value))
            flat.append(float(value))
    return n, (ctypes.c_double * len(flat))(*flat)
