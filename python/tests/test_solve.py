"""solve, evaluate and process_array on real and constructed matrices."""

import os
import struct
import unittest

import score_lambda
from score_lambda import Status

MATRICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                        "matrices")


def matrix(name, letters=None):
    return score_lambda.read_matrix(os.path.join(MATRICES, name), letters)[1]


def bits(x):
    return struct.pack("<d", x)


class SolveTest(unittest.TestCase):
    def test_blosum62(self):
        rows = matrix("BLOSUM62")
        result = score_lambda.solve(rows)
        self.assertEqual(result.status, Status.OK)
        self.assertEqual(str(result.status), "OK")
        self.assertEqual(score_lambda.status_message(result.status), "lambda found")
        self.assertEqual(bits(result.lambda_), bits(score_lambda.process_array(rows)))
        self.assertEqual(result.message, "λ = %.17g" % result.lambda_)
        self.assertEqual(len(result.p), 20)
        self.assertAlmostEqual(sum(result.p), 1, places=10)
        self.assertAlmostEqual(sum(result.q), 1, places=10)
        self.assertTrue(all(x >= 0 for x in result.p + result.q))
        self.assertEqual(result.det_zeros, len(result.zeros))
        self.assertFalse(result.undetermined)
        self.assertGreater(result.relative_entropy, 0)
        self.assertLess(result.expected_score, 0)

    def test_statuses(self):
        tiny = [[s * 1e-6 for s in row] for row in matrix("BLOSUM62")]
        cases = [
            ("nucleotide", matrix("DNAFULL", "ACGT"), Status.OK, None),
            ("BLOSUM62 with B, Z, X", matrix("BLOSUM62", "ARNDCQEGHILKMFPSTWYVBZX"),
             Status.REJECTED,
             "the screening rejects the matrix at letter 22: its row has no positive score"),
            ("all zero", [[0] * 20] * 20, Status.TOO_MANY_ZEROS, None),
            ("PAM250", matrix("PAM250"), Status.NO_ROOT, None),
            ("BLOSUM62 x 1e-6", tiny, Status.TOO_EXPENSIVE,
             "grid of 164765202 points over (0, 823826.3752273476] needs about 329530404 "
             "evaluations, above the limit of 2000000"),
            ("1 x 1 zero", [[0]], Status.FATAL,
             "the inverse sum is exactly 1 at the first grid point and at every probe after it, "
             "so the root search cannot start"),
        ]
        for label, rows, status, message in cases:
            with self.subTest(label):
                result = score_lambda.solve(rows)
                self.assertEqual(result.status, status, result.message)
                if message is not None:
                    self.assertEqual(result.message, message)
                if status != Status.OK:
                    self.assertEqual(result.lambda_, -1)
                    self.assertEqual(result.p, [])

    def test_pam250_candidates(self):
        result = score_lambda.solve(matrix("PAM250"))
        self.assertEqual(result.candidates_found, 5)
        self.assertEqual([c.letter for c in result.candidates], [0, None, 9, 2, 15])
        for c in result.candidates:
            if c.letter is None:
                self.assertIsNone(c.side)
            else:
                self.assertIn(c.side, ("p", "q"))
                self.assertLess(c.probability, 0)
                self.assertAlmostEqual(c.inverse_sum, 1, places=11)

    def test_evaluation_limit(self):
        rows = matrix("BLOSUM62")
        self.assertEqual(score_lambda.solve(rows, max_evaluations=803).status,
                         Status.TOO_EXPENSIVE)
        # The grid passes at 804; the whole solve makes 992 evaluations.
        stopped = score_lambda.solve(rows, max_evaluations=804)
        self.assertEqual(stopped.status, Status.TOO_EXPENSIVE)
        self.assertIn("stopped after 804 evaluations", stopped.message)
        self.assertEqual(score_lambda.solve(rows, max_evaluations=991).status,
                         Status.TOO_EXPENSIVE)
        self.assertEqual(score_lambda.solve(rows, max_evaluations=992).status, Status.OK)

    def test_evaluate(self):
        rows = matrix("BLOSUM62")
        lambda_ = score_lambda.solve(rows).lambda_
        inverse_sum, determinant = score_lambda.evaluate(rows, lambda_)
        self.assertLessEqual(abs(inverse_sum - 1), 1e-12)
        self.assertNotEqual(determinant, 0)
        with self.assertRaises(score_lambda.MatrixError):
            score_lambda.evaluate(rows, float("nan"))
        with self.assertRaises(RuntimeError):
            score_lambda.evaluate([[1, 1], [1, -1]], -1000)

    def test_process_array_takes_only_finite_20_by_20(self):
        with self.assertRaisesRegex(score_lambda.MatrixError, "takes a 20 x 20 matrix, not 4 x 4"):
            score_lambda.process_array(matrix("DNAFULL", "ACGT"))
        rows = matrix("BLOSUM62")
        rows[3][4] = float("inf")
        with self.assertRaisesRegex(score_lambda.MatrixError,
                                    "entry at row 3, column 4 is not finite: inf"):
            score_lambda.process_array(rows)


if __name__ == "__main__":
    unittest.main()
