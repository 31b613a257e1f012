"""Reading substitution-matrix files, through the library's reader."""

import os
import warnings

from ._letters import AMINO_ACIDS, LetterError, choose
from ._matrix import MatrixError
from ._reading import READ_CANNOT_READ, ReadFailure, read_matrix_file


class MatrixFileError(MatrixError):
    """A matrix file that cannot be read, with the file and line."""
    __module__ = "score_lambda"


class MatrixFileWarning(UserWarning):
    """A matrix file read with rows left out (a rectangular file)."""
    __module__ = "score_lambda"


def read_matrix(path, letters=None):
    """(letters, rows) of the matrix file at `path`, read by the library
    (the format is the README's "Matrix files"). `letters` ("ACGT",
    "AAA,AAC" or a sequence of labels; letter case ignored) picks rows and
    columns in that order; by default the 20 amino acids when the file
    has them all, else A C G T (or A C G U) when it has those, else all of
    the file's letters, in the order the header writes them. The letters
    come back as a string when all are single characters, else as a list
    of labels, and as None for a file of numbers only. Rows of a
    rectangular file left out are named in a MatrixFileWarning. Raises
    MatrixFileError (a ValueError) with the file, line and reason, and
    OSError when the file cannot be opened or read."""
    try:
        labels, rows, note = read_matrix_file(path)
    except ReadFailure as e:
        if e.status == READ_CANNOT_READ and e.error_number != 0:
            raise OSError(e.error_number, os.strerror(e.error_number), os.fspath(path)) from None
        raise MatrixFileError(str(e)) from None
    if note:
        warnings.warn("%s: %s" % (path, note), MatrixFileWarning, stacklevel=2)
    if labels is None:
        if letters is not None:
            raise MatrixFileError("%s: letters need a header of letters; this matrix has "
                                  "numbers only" % path)
        return None, rows
    try:
        chosen = choose(labels, letters)
    except LetterError as e:
        raise MatrixFileError("%s: %s" % (path, e)) from None
    names = [labels[k] for k in chosen]
    matrix = [[rows[i][j] for j in chosen] for i in chosen]
    if all(len(label) == 1 for label in names):
        return "".join(names), matrix
    return names, matrix


__all__ = ["AMINO_ACIDS", "MatrixFileError", "MatrixFileWarning", "read_matrix"]
