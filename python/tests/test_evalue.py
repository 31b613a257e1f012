"""bit_score() and evalue(): hand-computed values, and the inputs refused."""

import math
import os
import unittest

import score_lambda

LN2 = math.log(2)
MATRICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                        "matrices")

# (label, lambda, K, score, m, n, bit score, E): with lambda = ln 2 a score
# unit is one bit, so S' = S - log2 K and E = K m n 2^-S. The last row: the
# published BLOSUM62 figures with the Robinson frequencies, lambda S = 15.88,
# S' = (15.88 + 2.0099154790312257) / ln 2, E = 4.02e7 * exp(-15.88).
CASES = [
    ("one bit per unit, K = 1", LN2, 1.0, 10, 1, 1, 10.0, 0.0009765625),
    ("K = 1/2 adds a bit", LN2, 0.5, 7, 1024, 2048, 8.0, 8192.0),
    ("score 0: E = K m n", LN2, 0.25, 0, 100, 40, 2.0, 1000.0),
    ("negative score", LN2, 1.0, -3, 1, 1, -3.0, 8.0),
    ("BLOSUM62, Robinson, S = 50", 0.3176, 0.134, 50, 300, 1e6, 25.809692343521054,
     5.1006988185535640),
]


class EvalueTest(unittest.TestCase):
    def test_hand_computed_values(self):
        for label, lambda_, k, score, m, n, bits, e in CASES:
            with self.subTest(label):
                self.assertAlmostEqual(score_lambda.bit_score(lambda_, k, score), bits,
                                       delta=1e-14 * max(1, abs(bits)))
                self.assertAlmostEqual(score_lambda.evalue(lambda_, k, score, m, n), e,
                                       delta=1e-14 * e)

    def test_from_the_statistics_of_a_background(self):
        letters, rows = score_lambda.read_matrix(os.path.join(MATRICES, "BLOSUM62"))
        s = score_lambda.statistics(rows, background="robinson", letters=letters)
        e = score_lambda.evalue(s.lambda_, s.k, 50, 300, 1e6)
        self.assertEqual(e, s.k * 300 * 1e6 * math.exp(-s.lambda_ * 50))
        self.assertAlmostEqual(e, 5.1, delta=0.1)

    def test_refused_inputs(self):
        nan, inf = float("nan"), float("inf")
        for label, args in [("lambda 0", (0, 0.1, 1)), ("lambda None", (None, 0.1, 1)),
                            ("K negative", (0.3, -0.1, 1)), ("K NaN", (0.3, nan, 1)),
                            ("score inf", (0.3, 0.1, inf))]:
            with self.subTest(label):
                error = TypeError if None in args else ValueError
                with self.assertRaises(error):
                    score_lambda.bit_score(*args)
                with self.assertRaises(error):
                    score_lambda.evalue(*args, 100, 100)
        for m, n in [(0, 1), (1, -5), (inf, 1), ("ten", 1)]:
            with self.subTest(m=m, n=n):
                with self.assertRaises(TypeError if isinstance(m, str) else ValueError):
                    score_lambda.evalue(0.3, 0.1, 1, m, n)
        self.assertEqual(score_lambda.evalue(1, 1, -1000, 1, 1), inf)


if __name__ == "__main__":
    unittest.main()
