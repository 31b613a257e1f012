"""The library's readers of matrix and background text, through ctypes.

The file format is the library's (score_lambda_parse_matrix and
score_lambda_parse_background in score_lambda.h); nothing of it is written
here. The structures mirror the header field by field; a test compares
their layout with the C compiler's.
"""

import ctypes
import os

from . import _library

MAX_ALPHABET = _library.MAX_ALPHABET
READ_MESSAGE_SIZE = 256

READ_OK = 0
READ_BAD_TEXT = 1
READ_CANNOT_READ = 2
READ_DOES_NOT_FIT = 3

BACKGROUND_TABLE = 0
BACKGROUND_UNIFORM = 1
BACKGROUND_IMPLIED = 2

FREQUENCY_FRACTIONS = 0


class MatrixStruct(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("status", ctypes.c_int),
        ("n", ctypes.c_int),
        ("letters", ctypes.POINTER(ctypes.c_char_p)),
        ("scores", ctypes.POINTER(ctypes.c_double)),
        ("n_left_out", ctypes.c_int),
        ("left_out_letters", ctypes.POINTER(ctypes.c_char_p)),
        ("line", ctypes.c_int),
        ("field", ctypes.c_int),
        ("error_number", ctypes.c_int),
        ("message", ctypes.c_char * READ_MESSAGE_SIZE),
    ]


class BackgroundStruct(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("status", ctypes.c_int),
        ("kind", ctypes.c_int),
        ("name", ctypes.c_char_p),
        ("alphabet", ctypes.c_char_p),
        ("n", ctypes.c_int),
        ("letters", ctypes.POINTER(ctypes.c_char_p)),
        ("frequencies", ctypes.POINTER(ctypes.c_double)),
        ("line", ctypes.c_int),
        ("field", ctypes.c_int),
        ("error_number", ctypes.c_int),
        ("message", ctypes.c_char * READ_MESSAGE_SIZE),
    ]


class FrequenciesStruct(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("status", ctypes.c_int),
        ("n", ctypes.c_int),
        ("frequencies", ctypes.c_double * MAX_ALPHABET),
        ("scale", ctypes.c_int),
        ("sum", ctypes.c_double),
        ("letter", ctypes.c_int),
        ("message", ctypes.c_char * READ_MESSAGE_SIZE),
    ]


_declared = None


def _lib():
    """The library with the readers' argument and result types set."""
    global _declared
    lib = _library.library()
    if _declared is lib:
        return lib
    matrix_p = ctypes.POINTER(MatrixStruct)
    background_p = ctypes.POINTER(BackgroundStruct)
    lib.score_lambda_parse_matrix.argtypes = [ctypes.c_char_p, ctypes.c_size_t, matrix_p]
    lib.score_lambda_parse_matrix.restype = ctypes.c_int
    lib.score_lambda_read_matrix_file.argtypes = [ctypes.c_char_p, matrix_p]
    lib.score_lambda_read_matrix_file.restype = ctypes.c_int
    lib.score_lambda_matrix_free.argtypes = [matrix_p]
    lib.score_lambda_matrix_free.restype = None
    lib.score_lambda_parse_background.argtypes = [ctypes.c_char_p, ctypes.c_size_t, background_p]
    lib.score_lambda_parse_background.restype = ctypes.c_int
    lib.score_lambda_read_background.argtypes = [ctypes.c_char_p, background_p]
    lib.score_lambda_read_background.restype = ctypes.c_int
    lib.score_lambda_background_free.argtypes = [background_p]
    lib.score_lambda_background_free.restype = None
    lib.score_lambda_background_names.argtypes = []
    lib.score_lambda_background_names.restype = ctypes.c_char_p
    lib.score_lambda_background_fit.argtypes = [
        background_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int,
        ctypes.POINTER(FrequenciesStruct)]
    lib.score_lambda_background_fit.restype = ctypes.c_int
    _declared = lib
    return lib


def _text(raw):
    return raw.decode("utf-8", "replace")


class ReadFailure(Exception):
    """What a reader refused: the status, the place ("path:line: ") and the
    message, as the command-line tool prints them after its own name."""

    def __init__(self, status, where, message, error_number=0):
        super().__init__(where + message)
        self.status = status
        self.error_number = error_number


def _where(name, line):
    return "%s:%d: " % (name, line) if line > 0 else "%s: " % name


def read_matrix_file(path):
    """(labels or None, rows, note) of the matrix file at `path`, as the
    library reads it; note names the rows of a rectangular file left out
    ("" when none). Raises ReadFailure."""
    lib = _lib()
    m = MatrixStruct()
    m.size = ctypes.sizeof(MatrixStruct)
    name = os.fspath(path)
    status = lib.score_lambda_read_matrix_file(os.fsencode(name), ctypes.byref(m))
    try:
        if status != READ_OK:
            raise ReadFailure(status, _where(name, m.line), _text(m.message), m.error_number)
        n = m.n
        labels = None if not m.letters else [_text(m.letters[k]) for k in range(n)]
        rows = [[m.scores[i * n + j] for j in range(n)] for i in range(n)]
        return labels, rows, _text(m.message)
    finally:
        lib.score_lambda_matrix_free(ctypes.byref(m))


class Background:
    """A background as the library read it: kept until the object goes."""

    def __init__(self, given=None, text=None):
        self._lib = _lib()
        self._b = BackgroundStruct()
        self._b.size = ctypes.sizeof(BackgroundStruct)
        if text is not None:
            data = text.encode("utf-8")
            status = self._lib.score_lambda_parse_background(data, len(data),
                                                             ctypes.byref(self._b))
            source = "background" if given is None else os.fspath(given)
        else:
            source = os.fspath(given)
            status = self._lib.score_lambda_read_background(os.fsencode(source),
                                                            ctypes.byref(self._b))
        if status != READ_OK:
            failure = ReadFailure(status, _where(source, self._b.line), _text(self._b.message),
                                  self._b.error_number)
            self._lib.score_lambda_background_free(ctypes.byref(self._b))
            raise failure
        self.kind = self._b.kind
        self.name = _text(self._b.name) if self._b.name else None

    def __del__(self):
        lib = getattr(self, "_lib", None)
        if lib is not None:
            lib.score_lambda_background_free(ctypes.byref(self._b))

    def table(self):
        """{letter: frequency} of a table as written."""
        return {_text(self._b.letters[k]): self._b.frequencies[k] for k in range(self._b.n)}

    def fit(self, names, n):
        """(frequencies, note) for the n letters `names` (None: a matrix
        without names). Raises ReadFailure (status DOES_NOT_FIT) with the
        library's sentence."""
        f = FrequenciesStruct()
        f.size = ctypes.sizeof(FrequenciesStruct)
        letters = None
        if names is not None:
            letters = (ctypes.c_char_p * len(names))(*[s.encode("utf-8") for s in names])
        status = self._lib.score_lambda_background_fit(ctypes.byref(self._b), letters, n,
                                                       ctypes.byref(f))
        if status != READ_OK:
            raise ReadFailure(status, "", _text(f.message))
        return list(f.frequencies[:n]), _text(f.message)


def background_names():
    """"uniform, implied, robinson": the backgrounds known by name."""
    return _text(_lib().score_lambda_background_names())
