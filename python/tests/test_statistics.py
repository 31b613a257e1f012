"""statistics(): lambda, K and H for a background, and background files."""

import math
import os
import tempfile
import unittest

import score_lambda
from score_lambda import BackgroundError, MatrixError, StatisticsStatus

MATRICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                        "matrices")


def matrix(name, letters=None):
    return score_lambda.read_matrix(os.path.join(MATRICES, name), letters)


class StatisticsTest(unittest.TestCase):
    def test_blosum62_with_robinson_gives_the_published_figures(self):
        letters, rows = matrix("BLOSUM62")
        r = score_lambda.statistics(rows, background="robinson", letters=letters)
        self.assertEqual(r.status, StatisticsStatus.OK)
        self.assertTrue(r.ok)
        self.assertAlmostEqual(r.lambda_, 0.3176, delta=0.00005)
        self.assertAlmostEqual(r.k, 0.134, delta=0.0005)
        self.assertAlmostEqual(r.relative_entropy, 0.401, delta=0.0005)
        self.assertAlmostEqual(r.relative_entropy_bits, r.relative_entropy / math.log(2),
                               delta=1e-15)
        self.assertEqual((r.delta, r.background), (1.0, "robinson"))
        self.assertLessEqual(r.sigma_bound, 1e-12)

    def test_backgrounds_given_in_every_form_agree(self):
        letters, rows = matrix("BLOSUM62")
        reference = score_lambda.statistics(rows, background="robinson")
        table = score_lambda.read_background(
            os.path.join(os.path.dirname(MATRICES), "backgrounds", "robinson"))
        forms = {
            "mapping": table,
            "sequence": [table[l] for l in letters],
            "file": os.path.join(os.path.dirname(MATRICES), "backgrounds", "robinson"),
            "name in capitals": "Robinson",
        }
        for label, background in forms.items():
            with self.subTest(label):
                r = score_lambda.statistics(rows, background=background, letters=letters)
                self.assertEqual((r.lambda_, r.k, r.relative_entropy),
                                 (reference.lambda_, reference.k, reference.relative_entropy))

    def test_implied_background_gives_the_implied_lambda(self):
        for name, letters in (("PAM30", None), ("DNAFULL", "ACGT")):
            with self.subTest(name):
                rows = matrix(name, letters)[1]
                solved = score_lambda.solve(rows)
                r = score_lambda.statistics(rows, background="implied")
                shift = (sum(solved.p) - 1) / r.relative_entropy
                self.assertAlmostEqual(r.lambda_ / solved.lambda_ - 1, shift, delta=1e-13)

    def test_each_status_with_an_input_that_gives_it(self):
        cases = [
            ("uniform +1/-2", [[1, -2], [-2, 1]], "uniform", StatisticsStatus.OK,
             math.log((1 + math.sqrt(5)) / 2)),
            ("expected score 0", [[1, -1], [-1, 1]], "uniform",
             StatisticsStatus.NON_NEGATIVE_EXPECTED, None),
            ("no lattice", [[1, -math.sqrt(2)], [-math.sqrt(2), 1]], "uniform",
             StatisticsStatus.OK_WITHOUT_K, None),
            ("all negative", [[-1, -2], [-2, -1]], [0.5, 0.5],
             StatisticsStatus.NO_POSITIVE_SCORE, None),
        ]
        for label, scores, background, status, lambda_ in cases:
            with self.subTest(label):
                r = score_lambda.statistics(scores, background=background)
                self.assertEqual(r.status, status, r.message)
                if lambda_ is not None:
                    self.assertAlmostEqual(r.lambda_, lambda_, delta=1e-14)
                if status == StatisticsStatus.OK_WITHOUT_K:
                    self.assertIsNone(r.k)
                    self.assertIsNone(r.delta)
                    self.assertGreater(r.lambda_, 0)

    def test_bad_backgrounds_raise_with_the_reason(self):
        letters, rows = matrix("BLOSUM62")
        nucleotides = matrix("DNAFULL", "ACGT")[1]
        cases = [
            ("a letter missing", lambda: score_lambda.statistics(
                rows, background={"A": 1.0}, letters=letters),
             BackgroundError, "background mapping has no frequency for letter R"),
            ("letters needed", lambda: score_lambda.statistics(nucleotides, background="robinson"),
             BackgroundError, "give letters="),
            ("sum not 1", lambda: score_lambda.statistics(
                nucleotides, background="robinson", letters="ACGT"),
             BackgroundError, "frequencies p sum to 0.22947999999999999"),
            ("negative", lambda: score_lambda.statistics(nucleotides, background=[1.5, -0.5, 0, 0],
                                                         letters="ACGT"),
             BackgroundError, "p[C] is negative: -0.5"),
            ("wrong length", lambda: score_lambda.statistics(nucleotides, background=[1.0]),
             BackgroundError, "1 frequencies given for a matrix of 4 letters"),
            ("no implied lambda", lambda: score_lambda.statistics(
                matrix("PAM250")[1], background="implied"),
             BackgroundError, "no implied background"),
            ("score too large", lambda: score_lambda.statistics([[1e101, -1], [-1, -1]]),
             MatrixError, "beyond 1e+100"),
            ("no such file", lambda: score_lambda.statistics(rows, background="/nonexistent/bg"),
             OSError, "nonexistent"),
        ]
        for label, call, error, text in cases:
            with self.subTest(label):
                with self.assertRaises(error) as caught:
                    call()
                self.assertIn(text, str(caught.exception))


class ReadBackgroundTest(unittest.TestCase):
    def read(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", encoding="utf-8", newline="",
                                         delete=False) as f:
            f.write(text)
        self.addCleanup(os.unlink, f.name)
        return score_lambda.read_background(f.name), f.name

    def test_comments_blank_lines_and_numbers(self):
        table, _ = self.read("# nucleotides\n\nA 0.3\n  C\t0.2  # Cys\nG 2e-1\nT .3\n")
        self.assertEqual(table, {"A": 0.3, "C": 0.2, "G": 0.2, "T": 0.3})

    def test_carriage_returns_and_ascii_blanks_separate_fields(self):
        table, _ = self.read("A 0.3\r\nC\v0.2\r\n\r\nG\f+2.\r\nT 3E-1\r\n")
        self.assertEqual(table, {"A": 0.3, "C": 0.2, "G": 2.0, "T": 0.3})

    def test_malformed_lines_name_the_line(self):
        cases = [
            ("A 0.5\nC\n", ":2: expected a letter and its frequency, found 1 fields"),
            ("A 0.5 0.1\n", ":1: expected a letter and its frequency, found 3 fields"),
            ("A half\n", ":1: frequency of A is not a finite number: half"),
            ("A inf\n", ":1: frequency of A is not a finite number: inf"),
            ("A 0x1p-1\n", ":1: frequency of A is not a finite number: 0x1p-1"),
            ("A 0.2_5\n", ":1: frequency of A is not a finite number: 0.2_5"),
            ("A \uff10.5\n", ":1: frequency of A is not a finite number: \uff10.5"),
            ("A 1e999\n", ":1: frequency of A is not a finite number: 1e999"),
            ("A 0.5\rC 0.5\n", ":1: expected a letter and its frequency, found 4 fields"),
            ("A\xa00.5\n", ":1: expected a letter and its frequency, found 1 fields"),
            ("A -0.1\n", ":1: frequency of A is negative: -0.1"),
            ("A 0.5\nA 0.5\n", ":2: second frequency for letter A"),
            ("# nothing\n", ': no "letter frequency" lines'),
        ]
        for text, message in cases:
            with self.subTest(text):
                with self.assertRaises(BackgroundError) as caught:
                    self.read(text)
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
