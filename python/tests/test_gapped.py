"""gapped_statistics(): gapped lambda and K with standard errors. Small
runs: a work limit stops each after its first batches."""

import os
import unittest

import score_lambda
from score_lambda import GappedStatus, MatrixError

MATRICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                        "matrices")
QUICK = {"max_cells": 1, "precision": 0.5}


def matrix(name, letters=None):
    return score_lambda.read_matrix(os.path.join(MATRICES, name), letters)


class GappedTest(unittest.TestCase):
    def test_blosum62_gives_figures_with_errors_under_robinson(self):
        letters, rows = matrix("BLOSUM62")
        r = score_lambda.gapped_statistics(rows, gap_open=11, gap_extend=1, letters=letters,
                                           **QUICK)
        self.assertEqual(r.status, GappedStatus.OK, r.message)
        self.assertEqual(r.background, "robinson")
        self.assertAlmostEqual(r.lambda_, 0.267, delta=0.03)
        self.assertGreater(r.lambda_error, 0)
        self.assertGreater(r.k_error, 0)
        self.assertAlmostEqual(r.entropy, 0.14, delta=0.05)
        self.assertGreater(r.entropy_error, 0)
        self.assertLess(r.lambda_, r.ungapped_lambda)
        self.assertGreater(r.islands, 0)

    def test_the_seed_not_the_threads_decides_the_figures(self):
        letters, rows = matrix("DNAFULL")
        a = score_lambda.gapped_statistics(rows, 16, 4, letters=letters, seed=3, threads=1,
                                           **QUICK)
        b = score_lambda.gapped_statistics(rows, 16, 4, letters=letters, seed=3, threads=3,
                                           **QUICK)
        self.assertEqual(a.background, "uniform")
        self.assertEqual((a.lambda_, a.k, a.cells), (b.lambda_, b.k, b.cells))

    def test_weak_gaps_are_not_local_and_fractions_are_refused(self):
        letters, rows = matrix("BLOSUM62")
        r = score_lambda.gapped_statistics(rows, 5, 1, letters=letters, **QUICK)
        self.assertEqual(r.status, GappedStatus.NOT_LOCAL)
        self.assertIsNone(r.lambda_)
        self.assertGreater(r.growth, 2.2)
        with self.assertRaisesRegex(MatrixError, "gap open cost is 10.5"):
            score_lambda.gapped_statistics(rows, 10.5, 1, letters=letters, **QUICK)

    def test_a_limit_below_the_cutoff_needed_flags_the_figures(self):
        letters, rows = matrix("BLOSUM62")
        low = score_lambda.gapped_statistics(rows, 8, 1, letters=letters, max_cells=1, threads=2,
                                             precision=0.001)
        self.assertEqual(low.status, GappedStatus.LIMIT_REACHED, low.message)
        self.assertTrue(low.cutoff_low)
        self.assertLess(low.cutoff_scale, 0.9 * 11)
        self.assertGreater(low.cutoff_needed, low.cutoff)
        self.assertIn("the figures need", low.message)
        self.assertIsNotNone(low.lambda_)
        high = score_lambda.gapped_statistics(rows, 11, 1, letters=letters, max_cells=1,
                                              precision=0.001)
        self.assertFalse(high.cutoff_low, high.message)

    def test_the_estimator_is_chosen_by_name(self):
        letters, rows = matrix("BLOSUM62")
        fit = score_lambda.gapped_statistics(rows, 11, 1, letters=letters, estimator="fit",
                                             **QUICK)
        count = score_lambda.gapped_statistics(rows, 11, 1, letters=letters, **QUICK)
        self.assertIsNotNone(fit.fit_cutoff, fit.message)
        self.assertLess(fit.fit_cutoff, fit.cutoff)
        # The fit's errors stop a run only from 64 jackknife groups: 4
        # batches stop at the work limit, whatever the precision asked.
        self.assertEqual(fit.status, GappedStatus.LIMIT_REACHED, fit.message)
        self.assertEqual(count.status, GappedStatus.OK, count.message)
        self.assertNotIn("drift", count.message)
        self.assertIsNone(count.fit_cutoff)
        split = score_lambda.gapped_statistics(rows, 11, 1, letters=letters, estimator="split",
                                               max_cells=400000000, precision=0.02)
        self.assertEqual(split.status, GappedStatus.OK, split.message)
        self.assertIn("level splitting", split.message)
        self.assertGreaterEqual(split.replicates, 16)
        self.assertLess(0, split.split_cells)
        self.assertLess(split.split_cells, split.cells)
        self.assertIsNone(split.fit_cutoff)
        self.assertEqual(count.replicates, 0)
        with self.assertRaisesRegex(ValueError, "estimator 'plain'"):
            score_lambda.gapped_statistics(rows, 11, 1, letters=letters, estimator="plain")

    def test_cutoff_scale_and_table_length_reach_the_library(self):
        letters, rows = matrix("DNAFULL")
        r = score_lambda.gapped_statistics(rows, 16, 4, letters=letters, max_cells=10**9,
                                           precision=0.05, threads=2, cutoff_scale=9,
                                           table_length=2048)
        self.assertEqual(r.status, GappedStatus.OK, r.message)
        self.assertEqual(r.table_length, 2048)
        self.assertAlmostEqual(r.cutoff_scale, 9, delta=0.5)
        cases = [("table_length", 50, "table length 50 is outside 128"),
                 ("cutoff_scale", 1, "cutoff scale 1 is outside 2")]
        for name, value, error in cases:
            with self.subTest(name), self.assertRaisesRegex(ValueError, error) as caught:
                score_lambda.gapped_statistics(rows, 16, 4, letters=letters, **{name: value})
            self.assertIs(type(caught.exception), ValueError)


if __name__ == "__main__":
    unittest.main()
