"""Turning a caller's matrix into the library's row-major block of doubles."""

import ctypes
import numbers

from . import _letters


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


def _alphabet_rows(matrix, letters):
    """(labels, rows) of a matrix that carries its alphabet, as Biopython's
    substitution_matrices.Array does (an `alphabet` of labels and 2-D
    indexing m[i, j] by position), over the letters chosen as
    _letters.choose picks them."""
    labels = [str(label) for label in matrix.alphabet]
    chosen = _letters.choose(labels, letters)
    return ([labels[k] for k in chosen],
            [[matrix[i, j] for j in chosen] for i in chosen])


def labelled(matrix, letters=None):
    """(labels, n, block) for solve: labels a list of n names, or None when
    the matrix comes without an alphabet and no `letters` name its rows.
    A matrix with an `alphabet` is cut to the chosen letters; for nested
    sequences `letters` (if given) names the n rows in order. Raises
    MatrixError as as_block does, and LetterError for letters that do not
    fit."""
    if hasattr(matrix, "alphabet"):
        labels, rows = _alphabet_rows(matrix, letters)
        n, block = as_block(rows)
        return labels, n, block
    n, block = as_block(matrix)
    if letters is None:
        return None, n, block
    labels = _letters.parse_letters(letters)
    if len(labels) != n:
        raise _letters.LetterError("%d letters given for a %d x %d matrix"
                                   % (len(labels), n, n))
    if len(set(labels)) != n:
        raise _letters.LetterError("letters %r repeat a letter" % (letters,))
    return labels, n, block
