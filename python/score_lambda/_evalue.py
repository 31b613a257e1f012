"""Bit scores and E-values of raw scores from lambda and K (Karlin and
Altschul), over the C entries score_lambda_bit_score and
score_lambda_evalue."""

import ctypes
import math

from . import _library

_declared = None


def _entries():
    """The two C entries, their prototypes declared once."""
    global _declared
    if _declared is None:
        lib = _library.library()
        lib.score_lambda_bit_score.argtypes = [ctypes.c_double] * 3
        lib.score_lambda_bit_score.restype = ctypes.c_double
        lib.score_lambda_evalue.argtypes = [ctypes.c_double] * 5
        lib.score_lambda_evalue.restype = ctypes.c_double
        _declared = lib
    return _declared


def _number(name, value):
    """`value` as a float, or TypeError naming the argument."""
    if isinstance(value, bool) or value is None:
        raise TypeError("%s must be a number, not %r" % (name, value))
    try:
        return float(value)
    except (TypeError, ValueError):
        raise TypeError("%s must be a number, not %r" % (name, value)) from None


def bit_score(lambda_, k, score):
    """The bit score (lambda * score - ln k) / ln 2 of a raw score, for the
    lambda and K of a background (such as statistics(...).lambda_ and .k).
    Raises ValueError when lambda_ or k is not a positive finite number or
    score is not finite."""
    args = [_number(n, v) for n, v in (("lambda_", lambda_), ("k", k), ("score", score))]
    bits = _entries().score_lambda_bit_score(*args)
    if math.isnan(bits):
        raise ValueError("bit_score: lambda_ and k must be positive and finite, score finite "
                         "(got lambda_=%r, k=%r, score=%r)" % tuple(args))
    return bits


def evalue(lambda_, k, score, m, n):
    """The expected number k * m * n * exp(-lambda_ * score) of chance local
    alignments scoring `score` or more between sequences of m and n letters.
    Raises ValueError when lambda_, k, m or n is not a positive finite
    number or score is not finite. Far below 0 a score gives inf, far above
    it 0.0."""
    args = [_number(name, v) for name, v in
            (("lambda_", lambda_), ("k", k), ("score", score), ("m", m), ("n", n))]
    e = _entries().score_lambda_evalue(*args)
    if math.isnan(e):
        raise ValueError("evalue: lambda_, k, m and n must be positive and finite, score finite "
                         "(got lambda_=%r, k=%r, score=%r, m=%r, n=%r)" % tuple(args))
    return e
