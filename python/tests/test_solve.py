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
    return struct.pack("<d", x) if x is not None else None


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
                    for missing in ("lambda_", "p", "q", "joint", "p_by_letter",
                                    "relative_entropy", "expected_score", "bits_per_unit"):
                        self.assertIsNone(getattr(result, missing), missing)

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
        made = score_lambda.solve(rows)
        # The grids estimate 804; the whole solve makes 992, which a limit counts.
        self.assertEqual((made.evaluations, made.estimated_evaluations), (992, 804))
        cases = [
            (803, Status.TOO_EXPENSIVE, 0),    # below the estimate: nothing evaluated
            (804, Status.TOO_EXPENSIVE, 804),  # stopped on reaching the limit
            (991, Status.TOO_EXPENSIVE, 988),  # the next batch of four would pass it
            (992, Status.OK, 992),
        ]
        for limit, status, evaluations in cases:
            with self.subTest(limit=limit):
                result = score_lambda.solve(rows, max_evaluations=limit)
                self.assertEqual((result.status, result.evaluations), (status, evaluations))

    def test_settings_out_of_range_raise(self):
        rows = matrix("DNAFULL", "ACGT")
        cases = [
            ("a limit beyond 64 bits", {"max_evaluations": 2**64 + 5},
             "max_evaluations must be from 1 to 9223372036854775807, not 18446744073709551621"),
            ("a zero limit", {"max_evaluations": 0},
             "max_evaluations must be from 1 to 9223372036854775807, not 0"),
            ("a fractional limit", {"max_evaluations": 2.5},
             "max_evaluations must be an integer, not 2.5"),
            ("threads beyond an int", {"threads": 2**31},
             "threads must be from 1 to 2147483647, not 2147483648"),
            ("threads as a boolean", {"threads": True}, "threads must be an integer, not True"),
        ]
        for label, settings, message in cases:
            with self.subTest(label):
                with self.assertRaises(score_lambda.MatrixError) as caught:
                    score_lambda.solve(rows, **settings)
                self.assertEqual(str(caught.exception), message)
                with self.assertRaises(score_lambda.MatrixError):
                    score_lambda.solve_many([rows], **settings)

    def test_short_repr(self):
        letters, rows = score_lambda.read_matrix(os.path.join(MATRICES, "BLOSUM62"))
        cases = [
            ("named", score_lambda.solve(rows, letters=letters),
             "Result(status=OK, lambda_=0.3240321673481027, letters='ARNDCQEGHILKMFPSTWYV', "
             "evaluations=992)"),
            ("unlabelled, refused", score_lambda.solve([[0]]),
             "Result(status=FATAL, lambda_=None, n=1, message='the inverse sum is exactly 1 at "
             "the first grid point and at every probe after it, so the root search cannot "
             "start')"),
        ]
        for label, result, text in cases:
            with self.subTest(label):
                self.assertEqual(repr(result), text)

    def test_evaluate(self):
        rows = matrix("BLOSUM62")
        lambda_ = score_lambda.solve(rows).lambda_
        inverse_sum, determinant = score_lambda.evaluate(rows, lambda_)
        self.assertLessEqual(abs(inverse_sum - 1), 1e-12)
        self.assertNotEqual(determinant, 0)
        with self.assertRaises(score_lambda.MatrixError):
            score_lambda.evaluate(rows, float("nan"))
        for refused in (0.0, -1.0, 1e308):
            with self.assertRaises(score_lambda.MatrixError):
                score_lambda.evaluate(rows, refused)
        with self.assertRaises(RuntimeError):
            score_lambda.evaluate([[-1000, -1000], [1, -1]], 1)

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
