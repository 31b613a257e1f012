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
                done = []
                r = score_lambda.statistics(rows, background="implied",
                                            progress=lambda d, total: done.append(d) or True)
                shift = (sum(solved.p) - 1) / r.relative_entropy
                self.assertAlmostEqual(r.lambda_ / solved.lambda_ - 1, shift, delta=1e-13)
                # p and q come from one solve: its count of evaluations never starts over.
                self.assertEqual(done, sorted(done))
                self.assertLessEqual(done[-1], solved.evaluations)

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
             BackgroundError, "background mapping: no frequency for letter 'R'"),
            ("letters needed", lambda: score_lambda.statistics(nucleotides, background="robinson"),
             BackgroundError, "give letters="),
            ("a named table on other letters", lambda: score_lambda.statistics(
                nucleotides, background="robinson", letters="ACGT"),
             BackgroundError, "background robinson: it is for the 20 amino acids "
             "ARNDCQEGHILKMFPSTWYV, not for the letters ACGT"),
            ("sum neither 1 nor 100 nor counts", lambda: score_lambda.statistics(
                nucleotides, background={"A": 0.3, "C": 0.2, "G": 0.2, "T": 0.2}, letters="ACGT"),
             BackgroundError, "letters sum to 0.8999"),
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
            ("an unknown name", lambda: score_lambda.statistics(rows, background="swissprot"),
             BackgroundError, "swissprot: cannot open: No such file or directory (not a file, "
             "nor one of the named backgrounds: uniform, implied, robinson)"),
        ]
        for label, call, error, text in cases:
            with self.subTest(label):
                with self.assertRaises(error) as caught:
                    call()
                self.assertIn(text, str(caught.exception))


class SubjectBackgroundTest(unittest.TestCase):
    def test_p_and_q_apart(self):
        letters, rows = matrix("BLOSUM62")
        robinson = score_lambda.statistics(rows, background="robinson", letters=letters)
        same = score_lambda.statistics(rows, background="robinson", letters=letters,
                                       subject_background="robinson")
        self.assertEqual(same.lambda_, robinson.lambda_)
        self.assertEqual(same.background, "robinson, subject robinson")
        apart = score_lambda.statistics(rows, background="robinson", letters=letters,
                                        subject_background="uniform")
        uniform = score_lambda.statistics(rows, background="uniform", letters=letters)
        swapped = score_lambda.statistics(rows, background="uniform", letters=letters,
                                          subject_background="robinson")
        # A symmetric matrix gives the same lambda with p and q swapped, and
        # another than with either for both.
        self.assertAlmostEqual(apart.lambda_, swapped.lambda_, delta=1e-12)
        for both in (robinson, uniform):
            self.assertGreater(abs(apart.lambda_ - both.lambda_), 1e-3)
        self.assertEqual(apart.background, "robinson, subject uniform")

    def test_percent_tables_are_normalised_with_a_warning(self):
        rows = matrix("DNAFULL", "ACGT")[1]
        with self.assertWarns(score_lambda.BackgroundWarning) as caught:
            r = score_lambda.statistics(rows, background={"a": 25, "C": 25, "g": 25, "T": 25},
                                        letters="ACGT")
        self.assertIn("frequencies read as percent (they sum to 100), divided by 100",
                      str(caught.warning))
        self.assertEqual(r.lambda_, score_lambda.statistics(rows, letters="ACGT").lambda_)


class ReadBackgroundTest(unittest.TestCase):
    def read(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", encoding="utf-8", newline="",
                                         delete=False) as f:
            f.write(text)
        self.addCleanup(os.unlink, f.name)
        return score_lambda.read_background(f.name), f.name

    def test_a_table_as_a_mapping(self):
        table, _ = self.read("# nucleotides\n\nA 0.3\n  C\t0.2  # Cys\nG 2e-1\nT .3\n")
        self.assertEqual(table, {"A": 0.3, "C": 0.2, "G": 0.2, "T": 0.3})
        self.assertEqual(len(score_lambda.read_background("Robinson")), 20)

    def test_malformed_lines_name_the_file_and_line(self):
        # The format's cases are tests/readers' fixture table; here, that the
        # library's place and message come through.
        cases = [
            ("A 0.5\nC\n", ":2: expected a letter and its frequency, found 1 field"),
            ("A 0.5\nA 0.5\n", ":2: second frequency for letter 'A'"),
            ("# nothing\n", ': no "letter frequency" lines'),
        ]
        for text, message in cases:
            with self.subTest(text):
                with self.assertRaises(BackgroundError) as caught:
                    _, path = self.read(text)
                self.assertTrue(str(caught.exception).endswith(message), str(caught.exception))


if __name__ == "__main__":
    unittest.main()
