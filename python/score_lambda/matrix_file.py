"""Reading the common substitution-matrix text format."""

from ._letters import AMINO_ACIDS, LetterError, choose
from ._matrix import MatrixError


class MatrixFileError(MatrixError):
    """A matrix file that cannot be read, with the file and line."""
    __module__ = "score_lambda"


def _number(token, path, line_no):
    try:
        return float(token)
    except ValueError:
        raise MatrixFileError("%s:%d: not a number: %r" % (path, line_no, token)) from None


def _is_number(token):
    try:
        float(token)
        return True
    except ValueError:
        return False


def read_matrix(path, letters=None):
    """(letters, rows) from a file with '#' comment lines, a header row of
    labels (single letters, or longer labels such as the codons "AAA"),
    then one row per label starting with that label. `letters` ("ACGT",
    "AAA,AAC" or a sequence of labels; letter case ignored) picks rows and
    columns in that order; by default the 20 amino acids when the file
    has them all, else A C G T (or A C G U) when it has those, else all of
    the file's letters, in the order the header writes them. The letters come back as a string when all are single
    characters, else as a list of labels. Raises MatrixFileError (a
    ValueError) naming the file and line, and OSError when the file cannot
    be opened."""
    header = None
    rows = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line_no, line in enumerate(f, 1):
            tokens = line.split()
            if not tokens or tokens[0].startswith("#"):
                continue
            if header is None:
                header = tokens
                bad = [t for t in header if _is_number(t)]
                if bad:
                    raise MatrixFileError("%s:%d: header entry %r is a number, not a letter"
                                          % (path, line_no, bad[0]))
                if len(set(header)) != len(header):
                    raise MatrixFileError("%s:%d: header repeats a letter" % (path, line_no))
                continue
            letter, values = tokens[0], tokens[1:]
            if letter not in header:
                raise MatrixFileError("%s:%d: row letter %r is not in the header"
                                      % (path, line_no, letter))
            if letter in rows:
                raise MatrixFileError("%s:%d: second row for letter %r"
                                      % (path, line_no, letter))
            if len(values) != len(header):
                raise MatrixFileError("%s:%d: row %r has %d scores, the header %d letters"
                                      % (path, line_no, letter, len(values), len(header)))
            rows[letter] = [_number(t, path, line_no) for t in values]
    if header is None:
        raise MatrixFileError("%s: no header row of letters" % path)

    own = [label for label in header if label in rows]
    if not own:
        raise MatrixFileError("%s: no rows" % path)
    try:
        chosen = [own[k] for k in choose(own, letters)]
    except LetterError as e:
        raise MatrixFileError("%s: %s" % (path, e)) from None
    columns = [header.index(label) for label in chosen]
    matrix = [[rows[r][c] for c in columns] for r in chosen]
    if all(len(label) == 1 for label in chosen):
        return "".join(chosen), matrix
    return chosen, matrix


__all__ = ["AMINO_ACIDS", "MatrixFileError", "read_matrix"]
