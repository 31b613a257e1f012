"""Optional modules of the tests: numpy and Biopython.

requires(NAME) marks a test that needs module NAME: it skips where NAME is
missing, except in CI (CI set in the environment), where the interpreter is
meant to have every module and a skip would hide the test.
"""

import importlib
import os
import sys
import unittest


def load(name):
    """The module `name`, or None where it is not installed."""
    try:
        return importlib.import_module(name)
    except ImportError:
        return None


def requires(name):
    if load(name) is not None:
        return lambda test: test
    if os.environ.get("CI"):
        def missing(test):
            def fail(self):
                self.fail("%s is not installed for %s, which CI runs the Python tests with "
                          "(scripts/install-deps --ci installs it)" % (name, sys.executable))
            fail.__name__ = test.__name__
            return fail
        return missing
    return unittest.skip("%s not installed" % name)
