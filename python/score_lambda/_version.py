"""The package's version: the library's, SCORE_LAMBDA_VERSION_STRING of its header."""

__version__ = "1.1.0"
