"""Which letters of a labelled matrix to solve, as the command-line tool picks them."""

AMINO_ACIDS = "ARNDCQEGHILKMFPSTWYV"
DNA = "ACGT"
RNA = "ACGU"


class LetterError(ValueError):
    """Letters asked for that the matrix cannot give, with the reason."""
    __module__ = "score_lambda"


def parse_letters(given):
    """The labels of `given`: a sequence of labels as they are; a string with
    a comma as a comma-separated list ("AAA, AAC"); any other string one
    label per character ("ACGT"). Raises LetterError for an empty label."""
    if isinstance(given, str):
        labels = [s.strip() for s in given.split(",")] if "," in given else list(given)
    else:
        labels = [str(s) for s in given]
    for k, label in enumerate(labels):
        if not label:
            raise LetterError("label %d of the letters is empty" % (k + 1))
    if not labels:
        raise LetterError("no letters given")
    return labels


def _find(labels, want):
    """Index of `want` in labels: exact, else the one label equal regardless of case."""
    if want in labels:
        return labels.index(want)
    matches = [k for k, label in enumerate(labels) if label.lower() == want.lower()]
    if len(matches) > 1:
        raise LetterError("letter %r matches several letters that differ only in case; "
                          "give it exactly" % want)
    if not matches:
        raise LetterError("letter %r is not in the matrix (its letters: %s)"
                          % (want, join_labels(labels)))
    return matches[0]


def join_labels(labels):
    """"ACGT" for single letters, "AAA,AAC" for longer labels."""
    single = all(len(label) == 1 for label in labels)
    return ("" if single else ",").join(labels)


def choose(labels, letters=None):
    """Indices into `labels` of the letters to solve, in order. With
    `letters` (see parse_letters), those letters in that order, matched
    exactly or else regardless of case. Without, the 20 amino acids when
    all are present, else A C G T, else A C G U, else every label, in the
    order of `labels` (the caller's own: an alphabet's, a file's). Raises
    LetterError for a letter missing, ambiguous or given twice."""
    labels = list(labels)
    if letters is None:
        for preferred in (AMINO_ACIDS, DNA, RNA):
            if all(c in labels for c in preferred):
                return sorted(labels.index(c) for c in preferred)
        return list(range(len(labels)))
    chosen = []
    for want in parse_letters(letters):
        k = _find(labels, want)
        if k in chosen:
            raise LetterError("letter %r is given twice" % labels[k])
        chosen.append(k)
    return chosen
