"""Finding and loading libscore_lambda.so, and the C types of its interface.

The structures below mirror include/score_lambda/score_lambda.h field by
field; a test compares their layout with the C compiler's.
"""

import ctypes
import os

MAX_ALPHABET = 64
MAX_CANDIDATES = 32
MAX_ZEROS_LISTED = 64
MESSAGE_SIZE = 256

_LIBRARY_NAMES = ("libscore_lambda.so", "libscore_lambda.so.1")


class Candidate(ctypes.Structure):
    _fields_ = [
        ("lambda_", ctypes.c_double),
        ("letter", ctypes.c_int),
        ("side", ctypes.c_int),
        ("probability", ctypes.c_double),
        ("inverse_sum", ctypes.c_double),
    ]


class Options(ctypes.Structure):
    _fields_ = [("max_evaluations", ctypes.c_longlong)]


class Result(ctypes.Structure):
    _fields_ = [
        ("status", ctypes.c_int),
        ("lambda_", ctypes.c_double),
        ("upper_bound", ctypes.c_double),
        ("det_zeros", ctypes.c_int),
        ("zeros", ctypes.c_double * MAX_ZEROS_LISTED),
        ("letter", ctypes.c_int),
        ("undetermined", ctypes.c_int),
        ("evaluations", ctypes.c_longlong),
        ("n", ctypes.c_int),
        ("p", ctypes.c_double * MAX_ALPHABET),
        ("q", ctypes.c_double * MAX_ALPHABET),
        ("relative_entropy", ctypes.c_double),
        ("expected_score", ctypes.c_double),
        ("n_candidates", ctypes.c_int),
        ("candidates_found", ctypes.c_int),
        ("candidates", Candidate * MAX_CANDIDATES),
        ("message", ctypes.c_char * MESSAGE_SIZE),
    ]


def _candidates_paths():
    """Places to look for the shared object, in order."""
    paths = []
    explicit = os.environ.get("SCORE_LAMBDA_LIBRARY")
    if explicit:
        paths.append(explicit)
    here = os.path.dirname(os.path.abspath(__file__))
    paths.extend(os.path.join(here, name) for name in _LIBRARY_NAMES)
    repo = os.path.dirname(os.path.dirname(here))
    paths.append(os.path.join(repo, "build", _LIBRARY_NAMES[0]))
    return paths


def _declare(lib):
    """Sets the argument and result types of the exported functions."""
    double_p = ctypes.POINTER(ctypes.c_double)
    lib.process_array.argtypes = [double_p, ctypes.c_int]
    lib.process_array.restype = ctypes.c_double
    lib.score_lambda_solve.argtypes = [
        double_p, ctypes.c_int, ctypes.POINTER(Options), ctypes.POINTER(Result)]
    lib.score_lambda_solve.restype = ctypes.c_int
    lib.score_lambda_evaluate.argtypes = [
        double_p, ctypes.c_int, ctypes.c_double, double_p, double_p]
    lib.score_lambda_evaluate.restype = ctypes.c_int
    lib.score_lambda_status_message.argtypes = [ctypes.c_int]
    lib.score_lambda_status_message.restype = ctypes.c_char_p
    return lib


_lib = None


def library():
    """The loaded library: $SCORE_LAMBDA_LIBRARY, else next to this package,
    else the repository's build/ directory, else the system's loader path.
    Raises OSError naming every place tried."""
    global _lib
    if _lib is not None:
        return _lib
    tried = []
    explicit = os.environ.get("SCORE_LAMBDA_LIBRARY")
    for path in _candidates_paths():
        if not os.path.exists(path):
            tried.append(path + " (missing)")
            if path == explicit:
                break  # an explicit choice that fails is not silently replaced
            continue
        try:
            _lib = _declare(ctypes.CDLL(path))
            return _lib
        except OSError as e:
            tried.append("%s (%s)" % (path, e))
            if path == explicit:
                break
    if not explicit:
        try:
            _lib = _declare(ctypes.CDLL(_LIBRARY_NAMES[1]))
            return _lib
        except OSError:
            tried.append(_LIBRARY_NAMES[1] + " (not on the loader path)")
    raise OSError("libscore_lambda not found; tried: " + "; ".join(tried))
