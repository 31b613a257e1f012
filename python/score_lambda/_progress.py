"""The progress callback of the C entries, and Ctrl-C during a solve.

ctypes ignores (prints and drops) an exception raised inside a callback, and
a Python signal handler runs only when the main thread runs Python code, not
while it waits in the library. So the callback never lets an exception out:
it records it and asks the library to stop; and while a call runs, SIGINT
(when its handler is Python's default one, which raises KeyboardInterrupt)
only sets a flag that the next callback reads. The flag is set as soon as
the main thread runs Python code again, that is in the next callback made
on it: a solve calls back on the calling thread, and a batch's calling
thread is one of those that solve its matrices, calling back after each
of its own. After the call the recorded exception, or KeyboardInterrupt,
is raised; the library has stopped, and its threads have left the call, by then.
"""

import signal
import threading
from contextlib import contextmanager

from . import _library


class Cancelled(Exception):
    """A call that returns no result was stopped by its progress callback."""
    __module__ = "score_lambda"


class Watch:
    """One call's progress: hands (done, estimated) to the caller's
    `progress` (a callable, or None), stops the call when it returns False,
    raises an exception or Ctrl-C is pressed, and records the last `done`."""

    def __init__(self, progress=None):
        if progress is not None and not callable(progress):
            raise TypeError("progress must be callable, not %s" % type(progress).__name__)
        self._progress = progress
        self.done = 0
        self.cancelled = False  # the caller's callback returned False
        self.error = None
        self.interrupted = False
        self.function = _library.PROGRESS_FN(self._called)

    def _called(self, done, estimated, data):
        try:
            self.done = done
            if self.interrupted or self.error is not None or self.cancelled:
                return 1
            if self._progress is not None and self._progress(done, estimated) is False:
                self.cancelled = True
                return 1
            return 0
        except BaseException as e:  # noqa: B902 -- ctypes would drop it
            self.error = e
            return 1

    def raise_pending(self):
        """Raises what stopped the call: the callback's exception, else
        KeyboardInterrupt for Ctrl-C."""
        if self.error is not None:
            error, self.error = self.error, None
            raise error
        if self.interrupted:
            raise KeyboardInterrupt


@contextmanager
def sigint_stops(watch):
    """Within the block, Ctrl-C sets watch.interrupted instead of raising,
    when this is the main thread and SIGINT has Python's default handler;
    on leaving, the handler is restored and what stopped the call raised."""
    installed = False
    if (threading.current_thread() is threading.main_thread()
            and signal.getsignal(signal.SIGINT) is signal.default_int_handler):
        def interrupted(signum, frame):
            watch.interrupted = True
        previous = signal.signal(signal.SIGINT, interrupted)
        installed = True
    try:
        yield
    finally:
        if installed:
            signal.signal(signal.SIGINT, previous)
    watch.raise_pending()

