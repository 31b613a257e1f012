"""progress= on solve, solve_many, statistics and gapped_statistics; Ctrl-C
stopping a long solve or simulation."""

import os
import subprocess
import sys
import textwrap
import unittest

import score_lambda
from score_lambda import Status

MATRICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                        "matrices")


# +1/-1 on four letters: a low cutoff, so small tables and many rounds of
# a gapped run.
PLUS_MINUS_ONE = [[1 if i == j else -1 for j in range(4)] for i in range(4)]


def blosum62():
    return score_lambda.read_matrix(os.path.join(MATRICES, "BLOSUM62"))


class Recorder:
    """A progress callback that records its calls and stops after `stop_after`."""

    def __init__(self, stop_after=None, raises=None):
        self.calls = []
        self.stop_after = stop_after
        self.raises = raises

    def __call__(self, done, estimated):
        self.calls.append((done, estimated))
        if self.raises is not None:
            raise self.raises
        return self.stop_after is None or len(self.calls) < self.stop_after


class ProgressTest(unittest.TestCase):
    def setUp(self):
        self.unraisable = []
        self.hook, sys.unraisablehook = sys.unraisablehook, self.unraisable.append

    def tearDown(self):
        sys.unraisablehook = self.hook
        self.assertEqual(self.unraisable, [], "an exception was lost in a ctypes callback")

    def test_solve_reports_every_batch_and_stops_when_asked(self):
        letters, rows = blosum62()
        seen = Recorder()
        result = score_lambda.solve(rows, letters=letters, progress=seen)
        self.assertEqual(result.status, Status.OK)
        done = [d for d, _ in seen.calls]
        self.assertEqual(done, sorted(set(done)))
        self.assertEqual(done[-1], result.evaluations)
        self.assertTrue(all(d <= e for d, e in seen.calls[:-1]), seen.calls[:3])
        cases = [("False on the 3rd call", Recorder(stop_after=3), 3),
                 ("False on the first", Recorder(stop_after=1), 1)]
        for label, stopper, calls in cases:
            with self.subTest(label):
                stopped = score_lambda.solve(rows, progress=stopper)
                self.assertEqual(stopped.status, Status.CANCELLED)
                self.assertEqual(len(stopper.calls), calls)
                self.assertEqual(stopped.evaluations, stopper.calls[-1][0])
                self.assertIsNone(stopped.lambda_)

    def test_an_exception_in_the_callback_is_raised_by_the_call(self):
        letters, rows = blosum62()
        calls = [
            ("solve", lambda p: score_lambda.solve(rows, progress=p)),
            ("solve_many", lambda p: score_lambda.solve_many([rows, rows], progress=p)),
            ("solve_many on threads",
             lambda p: score_lambda.solve_many([rows, rows, rows], threads=2, progress=p)),
            ("statistics", lambda p: score_lambda.statistics(rows, "implied", letters, progress=p)),
            ("gapped_statistics",
             lambda p: score_lambda.gapped_statistics(PLUS_MINUS_ONE, 5, 2, progress=p)),
        ]
        for label, call in calls:
            with self.subTest(label):
                failing = Recorder(raises=ZeroDivisionError("in the callback"))
                with self.assertRaisesRegex(ZeroDivisionError, "in the callback"):
                    call(failing)
                self.assertEqual(len(failing.calls), 1)
        with self.assertRaisesRegex(TypeError, "progress must be callable, not int"):
            score_lambda.solve(rows, progress=1)

    def test_solve_many_counts_matrices(self):
        letters, rows = blosum62()
        matrices = [rows, [[5, -4, -4], [-4, 5, -4], [-4, -4, 5]], rows, rows]
        for threads in (1, 2):
            with self.subTest(threads=threads):
                seen = Recorder()
                results = score_lambda.solve_many(matrices, threads=threads, progress=seen)
                self.assertEqual(sorted(seen.calls), [(k, 4) for k in range(1, 5)])
                self.assertTrue(all(r.status == Status.OK for r in results))
                self.assertTrue(all(r.evaluations is None for r in results))
        stopper = Recorder(stop_after=1)
        results = score_lambda.solve_many(matrices, progress=stopper)
        self.assertEqual([r.status for r in results],
                         [Status.OK] + [Status.CANCELLED] * 3)

    def test_gapped_statistics_report_cells_and_stop_when_asked(self):
        settings = {"precision": -1, "max_cells": 200000000, "seed": 3}
        plain = score_lambda.gapped_statistics(PLUS_MINUS_ONE, 5, 2, **settings)
        seen = Recorder()
        watched = score_lambda.gapped_statistics(PLUS_MINUS_ONE, 5, 2, progress=seen, **settings)
        done = [d for d, _ in seen.calls]
        self.assertGreater(len(done), 1)
        self.assertEqual(done, sorted(set(done)))
        self.assertEqual(done[-1], watched.cells)
        self.assertEqual((watched.lambda_, watched.k, watched.cells),
                         (plain.lambda_, plain.k, plain.cells))
        stopped = score_lambda.gapped_statistics(PLUS_MINUS_ONE, 5, 2,
                                                 progress=Recorder(stop_after=1), **settings)
        self.assertEqual(stopped.status, score_lambda.GappedStatus.CANCELLED)
        self.assertIsNone(stopped.lambda_)
        self.assertLess(stopped.cells, plain.cells)

    def test_statistics_report_the_implied_solve(self):
        letters, rows = blosum62()
        seen = Recorder()
        stats = score_lambda.statistics(rows, "implied", letters, progress=seen)
        self.assertTrue(stats.ok)
        self.assertEqual(seen.calls[-1][0], score_lambda.solve(rows).evaluations)
        quiet = Recorder()
        score_lambda.statistics(rows, "robinson", letters, progress=quiet)
        self.assertEqual(quiet.calls, [])
        with self.assertRaisesRegex(score_lambda.Cancelled, "implied background"):
            score_lambda.statistics(rows, "implied", letters, progress=Recorder(stop_after=2))


# The child: SIGINT to itself, from a timer, during a solve that takes
# seconds (BLOSUM62 scaled by 1e-4: over three million evaluations), during
# one on two of the library's threads (32 letters), during a batch on two
# threads, and during a gapped run on two threads; each must raise
# KeyboardInterrupt before the end, leave no thread of any kind running
# (/proc/self/task) beside the library's pool, whose threads stay between
# calls asleep, and the default handler in place, and the next solve must
# work.
CHILD = textwrap.dedent("""
    import os, signal, sys, threading, time
    import score_lambda

    def threads():
        # Threads but the library's asleep ("S", named score_lambda). A thread
        # that has ended stays listed for a moment while the kernel reaps it,
        # a pool thread watches for more work for a moment before it sleeps;
        # one still solving stays for the rest of its solve.
        for _ in range(50):
            count = 0
            for task in os.listdir("/proc/self/task"):
                try:
                    with open("/proc/self/task/%s/stat" % task) as f:
                        stat = f.read()
                except FileNotFoundError:  # reaped meanwhile
                    continue
                name = stat[stat.index("(") + 1:stat.rindex(")")]
                state = stat[stat.rindex(")") + 2]
                count += not (name == "score_lambda" and state == "S")
            if count == 1:
                break
            time.sleep(0.001)
        return count

    letters, rows = score_lambda.read_matrix(sys.argv[1])
    long_rows = [[s * 1e-4 for s in row] for row in rows]
    medium_rows = [[s * 1e-3 for s in row] for row in rows]
    wide_rows = [[(5 if i == j else -1) * 1e-3 for j in range(32)] for i in range(32)]

    def interrupted(call, total):
        last = [0]
        def progress(done, estimated):
            last[0] = done
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        try:
            call(progress)
        except KeyboardInterrupt:
            timer.join()
            print("KeyboardInterrupt before the end: %s, threads %d, default handler %s"
                  % (last[0] < total, threads(),
                     signal.getsignal(signal.SIGINT) is signal.default_int_handler))
        else:
            print("not interrupted")

    interrupted(lambda p: score_lambda.solve(long_rows, 10**9, progress=p), 3295204)
    interrupted(lambda p: score_lambda.solve(wide_rows, 10**9, threads=2, progress=p), 1064613)
    interrupted(lambda p: score_lambda.solve_many([medium_rows] * 16, threads=2, progress=p), 16)
    interrupted(lambda p: score_lambda.gapped_statistics(rows, 11, 1, letters=letters,
                                                         precision=1e-4, threads=2, progress=p),
                10**15)
    print(score_lambda.solve(rows, letters=letters).status)
""")


class InterruptTest(unittest.TestCase):
    def test_ctrl_c_stops_a_long_solve(self):
        child = subprocess.run([sys.executable, "-c", CHILD, os.path.join(MATRICES, "BLOSUM62")],
                               capture_output=True, text=True, timeout=120)
        self.assertEqual(child.stderr, "")
        self.assertEqual(child.stdout.splitlines(), [
            "KeyboardInterrupt before the end: True, threads 1, default handler True",
            "KeyboardInterrupt before the end: True, threads 1, default handler True",
            "KeyboardInterrupt before the end: True, threads 1, default handler True",
            "KeyboardInterrupt before the end: True, threads 1, default handler True",
            "OK",
        ])
        self.assertEqual(child.returncode, 0)


if __name__ == "__main__":
    unittest.main()
