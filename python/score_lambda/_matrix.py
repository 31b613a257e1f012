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
    that is not a sequence, or an entry that is not a real number or is
    beyond the range of a double."""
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
            try:
                flat.append(float(value))
            except OverflowError:
                raise MatrixError("entry at row %d, column %d is beyond the range of a "
                                  "double" % (i, j)) from None
    return n, (ctypes.c_double * len(flat))(*flat)


def _alphabet_rows(matrix, letters):
    """(labels, rows) of a matrix that carries its alphabet, as Biopython's
    substitution_matrices.Array does (an `alphabet` of labels and 2-D
    indexing m[i, j] by position), over the letters chosen as
    _letters.choose picks them. Raises MatrixError for an array that is
    not two-dimensional (a 1-D Array of letter frequencies), an alphabet
    that repeats a letter, or one that m[i, j] cannot index."""
    dimensions = getattr(matrix, "ndim", 2)
    if dimensions != 2:
        raise MatrixError("a score matrix has two dimensions; this %s over %r has %d"
                          % (type(matrix).__name__, _letters.join_labels(
                              [str(label) for label in matrix.alphabet]), dimensions))
    labels = [str(label) for label in matrix.alphabet]
    seen = set()
    for label in labels:
        if label in seen:
            raise MatrixError("the alphabet %r names letter %r twice"
                              % (_letters.join_labels(labels), label))
        seen.add(label)
    chosen = _letters.choose(labels, letters)
    try:
        rows = [[matrix[i, j] for j in chosen] for i in chosen]
    except (IndexError, KeyError, TypeError) as e:
        raise MatrixError("the %s cannot be indexed as a %d x %d matrix over its alphabet: %s"
                          % (type(matrix).__name__, len(labels), len(labels), e)) from None
    return [labels[k] for k in chosen], rows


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
