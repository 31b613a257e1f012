"""Reading the common substitution-matrix text format."""

from ._matrix import MatrixError

AMINO_ACIDS = "ARNDCQEGHILKMFPSTWYV"


class MatrixFileError(MatrixError):
    """A matrix file that cannot be read, with the file and line."""
    __module__ = "score_lambda"


def _number(token, path, line_no):
    try:
        return float(token)
    except ValueError:
        raise MatrixFileError("%s:%d: not a number: %r" % (path, line_no, token)) from None


def read_matrix(path, letters=None):
    """(letters, rows) from a file with '#' comment lines, a header row of
    letters, then one row per letter starting with that letter. `letters`
    (a string such as "ACGT") picks rows and columns in that order; by
    default the 20 amino acids ARNDCQEGHILKMFPSTWYV when the file has them
    all, else the file's own letters in header order. Raises
    MatrixFileError (a ValueError) naming the file and line, and OSError
    when the file cannot be opened."""
    header = None
    rows = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line_no, line in enumerate(f, 1):
            tokens = line.split()
            if not tokens or tokens[0].startswith("#"):
                continue
            if header is None:
                header = tokens
                bad = [t for t in header if len(t) != 1]
                if bad:
                    raise MatrixFileError("%s:%d: header entry %r is not a single letter"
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

    own = "".join(l for l in header if l in rows)
    if letters is None:
        letters = AMINO_ACIDS if all(l in rows for l in AMINO_ACIDS) else own
    letters = "".join(letters)
    if not letters:
        raise MatrixFileError("%s: no rows" % path)
    for l in letters:
        if l not in rows:
            raise MatrixFileError("%s: no row for letter %r" % (path, l))
    if len(set(letters)) != len(letters):
        raise MatrixFileError("%s: letters %r repeat a letter" % (path, letters))
    columns = [header.index(l) for l in letters]
    return letters, [[rows[r][c] for c in columns] for r in letters]
