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


PROGRESS_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_longlong, ctypes.c_longlong,
                               ctypes.c_void_p)


class Config(ctypes.Structure):
    """score_lambda_config: `size` tells the library how much of it the
    caller knows; Config.defaults() fills it as score_lambda_config_init."""
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("max_evaluations", ctypes.c_longlong),
        ("threads", ctypes.c_int),
        ("letters", ctypes.POINTER(ctypes.c_char_p)),
        ("progress", PROGRESS_FN),
        ("progress_data", ctypes.c_void_p),
        ("max_statistics_work", ctypes.c_longlong),
    ]

    @classmethod
    def defaults(cls):
        config = cls()
        config.size = ctypes.sizeof(cls)
        config.max_evaluations = 0
        config.threads = 1
        return config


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


class StatisticsResult(ctypes.Structure):
    """score_lambda_statistics_result: `size` tells the library how much of
    it the caller has room for."""
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("status", ctypes.c_int),
        ("lambda_", ctypes.c_double),
        ("entropy", ctypes.c_double),
        ("entropy_bits", ctypes.c_double),
        ("k", ctypes.c_double),
        ("delta", ctypes.c_double),
        ("expected_score", ctypes.c_double),
        ("sigma", ctypes.c_double),
        ("sigma_terms", ctypes.c_int),
        ("sigma_bound", ctypes.c_double),
        ("letter", ctypes.c_int),
        ("side", ctypes.c_int),
        ("message", ctypes.c_char * MESSAGE_SIZE),
    ]


class GappedConfig(ctypes.Structure):
    """score_lambda_gapped_config: `size` tells the library how much of it
    the caller filled."""
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("seed", ctypes.c_ulonglong),
        ("threads", ctypes.c_int),
        ("precision_lambda", ctypes.c_double),
        ("precision_k", ctypes.c_double),
        ("max_cells", ctypes.c_longlong),
        ("max_seconds", ctypes.c_double),
        ("cutoff_scale", ctypes.c_double),
        ("table_length", ctypes.c_int),
        ("letters", ctypes.POINTER(ctypes.c_char_p)),
        ("progress", PROGRESS_FN),
        ("progress_data", ctypes.c_void_p),
        ("estimator", ctypes.c_int),
    ]


class GappedResult(ctypes.Structure):
    """score_lambda_gapped_result: `size` tells the library how much of it
    the caller has room for."""
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("status", ctypes.c_int),
        ("lambda_", ctypes.c_double),
        ("lambda_error", ctypes.c_double),
        ("k", ctypes.c_double),
        ("k_error", ctypes.c_double),
        ("entropy", ctypes.c_double),
        ("cutoff", ctypes.c_double),
        ("cutoff_scale", ctypes.c_double),
        ("ungapped_lambda", ctypes.c_double),
        ("growth", ctypes.c_double),
        ("cells", ctypes.c_longlong),
        ("islands", ctypes.c_longlong),
        ("batches", ctypes.c_longlong),
        ("area", ctypes.c_double),
        ("table_length", ctypes.c_int),
        ("margin", ctypes.c_int),
        ("seconds", ctypes.c_double),
        ("message", ctypes.c_char * MESSAGE_SIZE),
        ("cutoff_low", ctypes.c_int),
        ("cutoff_needed", ctypes.c_double),
        ("fit_cutoff", ctypes.c_double),
        ("entropy_error", ctypes.c_double),
        ("replicates", ctypes.c_longlong),
        ("split_cells", ctypes.c_longlong),
    ]


def _here():
    return os.path.dirname(os.path.abspath(__file__))


def _bundled():
    """The shared objects in the package's own directory: the one a wheel
    or a source install carries, or the link a CMake install puts there."""
    return [path for path in (os.path.join(_here(), name) for name in _LIBRARY_NAMES)
            if os.path.lexists(path)]


def _build_tree():
    """The library of the source tree's build/ directory, when the package
    runs from a source checkout that has one; else None."""
    repo = os.path.dirname(os.path.dirname(_here()))
    path = os.path.join(repo, "build", _LIBRARY_NAMES[0])
    if os.path.exists(os.path.join(repo, "CMakeLists.txt")) and os.path.exists(path):
        return path
    return None


def _declare(lib):
    """Sets the argument and result types of the exported functions."""
    double_p = ctypes.POINTER(ctypes.c_double)
    lib.process_array.argtypes = [double_p, ctypes.c_int]
    lib.process_array.restype = ctypes.c_double
    lib.score_lambda_solve.argtypes = [
        double_p, ctypes.c_int, ctypes.POINTER(Options), ctypes.POINTER(Result)]
    lib.score_lambda_solve.restype = ctypes.c_int
    lib.score_lambda_solve_with.argtypes = [
        double_p, ctypes.c_int, ctypes.POINTER(Config), ctypes.POINTER(Result)]
    lib.score_lambda_solve_with.restype = ctypes.c_int
    lib.score_lambda_solve_many.argtypes = [
        ctypes.POINTER(double_p), ctypes.POINTER(ctypes.c_int), ctypes.c_int,
        ctypes.POINTER(Config), ctypes.POINTER(Result)]
    lib.score_lambda_solve_many.restype = ctypes.c_int
    lib.score_lambda_evaluate.argtypes = [
        double_p, ctypes.c_int, ctypes.c_double, double_p, double_p]
    lib.score_lambda_evaluate.restype = ctypes.c_int
    lib.score_lambda_joint.argtypes = [
        double_p, ctypes.c_int, ctypes.c_double, double_p, double_p, double_p]
    lib.score_lambda_joint.restype = ctypes.c_int
    lib.score_lambda_statistics.argtypes = [
        double_p, ctypes.c_int, double_p, double_p, ctypes.POINTER(Config),
        ctypes.POINTER(StatisticsResult)]
    lib.score_lambda_statistics.restype = ctypes.c_int
    lib.score_lambda_gapped_statistics.argtypes = [
        double_p, ctypes.c_int, double_p, double_p, ctypes.c_double, ctypes.c_double,
        ctypes.POINTER(GappedConfig), ctypes.POINTER(GappedResult)]
    lib.score_lambda_gapped_statistics.restype = ctypes.c_int
    lib.score_lambda_describe_candidate.argtypes = [
        ctypes.POINTER(Candidate), ctypes.POINTER(ctypes.c_char_p), ctypes.c_char_p,
        ctypes.c_size_t]
    lib.score_lambda_describe_candidate.restype = ctypes.c_int
    lib.score_lambda_status_message.argtypes = [ctypes.c_int]
    lib.score_lambda_status_message.restype = ctypes.c_char_p
    lib.score_lambda_version.argtypes = []
    lib.score_lambda_version.restype = ctypes.c_char_p
    return lib


_lib = None


def library():
    """The loaded library: $SCORE_LAMBDA_LIBRARY when set (and nothing
    else then), else the shared object the package carries, else the
    system's loader path (an installed library), else, in a source
    checkout, its build/ directory. Raises OSError naming each candidate
    that was there and why it did not load."""
    global _lib
    if _lib is not None:
        return _lib
    explicit = os.environ.get("SCORE_LAMBDA_LIBRARY")
    if explicit:
        try:
            _lib = _declare(ctypes.CDLL(explicit))
            return _lib
        except OSError as e:
            raise OSError("libscore_lambda not loaded from SCORE_LAMBDA_LIBRARY=%s: %s"
                          % (explicit, e)) from None
    tried = []
    for path in _bundled():
        try:
            _lib = _declare(ctypes.CDLL(path))
            return _lib
        except OSError as e:
            tried.append("%s: %s" % (path, e))
    if not tried:
        tried.append("the package carries none (%s)" % _here())
    try:
        _lib = _declare(ctypes.CDLL(_LIBRARY_NAMES[1]))
        return _lib
    except OSError as e:
        tried.append("the loader path: %s" % e)
    path = _build_tree()
    if path is not None:
        try:
            _lib = _declare(ctypes.CDLL(path))
            return _lib
        except OSError as e:
            tried.append("%s: %s" % (path, e))
    raise OSError("libscore_lambda not found: " + "; ".join(tried)
                  + "; set SCORE_LAMBDA_LIBRARY to the library's path")
