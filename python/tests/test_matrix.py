"""What solve accepts as a matrix, and the exceptions for what it does not."""

import unittest

import score_lambda
from optional import load, requires

numpy = load("numpy")

NUCLEOTIDE = [[5, -4, -4, -4], [-4, 5, -4, -4], [-4, -4, 5, -4], [-4, -4, -4, 5]]


class MatrixInputTest(unittest.TestCase):
    def test_bad_matrices_raise_with_the_reason(self):
        cases = [
            ("ragged", [[1, -1], [1]], "ragged matrix: row 1 has 1 entries, row 0 has 2"),
            ("not square", [[1, -1, 0], [1, -1, 0]], "matrix is not square: 2 rows of 3 entries"),
            ("a string entry", [[1, "x"], [-1, 1]],
             "entry at row 0, column 1 is not a number: 'x'"),
            ("a boolean entry", [[1, True], [-1, 1]],
             "entry at row 0, column 1 is not a number: True"),
            ("a None entry", [[1, -1], [None, 1]],
             "entry at row 1, column 0 is not a number: None"),
            ("a row that is a number", [1, 2], "row 0 is not a sequence: 1"),
            ("a string", "AB", "matrix must be a sequence of rows, not str"),
            ("a number", 3.0, "matrix must be a sequence of rows, not float"),
            ("empty", [], "matrix is empty"),
            ("an integer beyond a double", [[1, -10**400], [-1, 1]],
             "entry at row 0, column 1 is beyond the range of a double"),
            ("NaN (the library's check)", [[1, -1], [-1, float("nan")]],
             "score at row 1, column 1 is not a number"),
            ("too many letters (the library's check)", [[1.0] * 65] * 65,
             "alphabet size 65 is outside 1..64"),
        ]
        for label, matrix, message in cases:
            with self.subTest(label):
                with self.assertRaises(score_lambda.MatrixError) as caught:
                    score_lambda.solve(matrix)
                self.assertEqual(str(caught.exception), message)
                self.assertIsInstance(caught.exception, ValueError)

    def test_tuples_and_floats_give_the_lists_result(self):
        expected = score_lambda.solve(NUCLEOTIDE).lambda_
        as_tuples = tuple(tuple(float(x) for x in row) for row in NUCLEOTIDE)
        self.assertEqual(score_lambda.solve(as_tuples).lambda_, expected)

    @requires("numpy")
    def test_numpy_arrays(self):
        expected = score_lambda.solve(NUCLEOTIDE).lambda_
        for dtype in (numpy.int32, numpy.float64):
            with self.subTest(dtype=dtype.__name__):
                self.assertEqual(score_lambda.solve(numpy.array(NUCLEOTIDE, dtype=dtype)).lambda_,
                                 expected)
        with self.assertRaises(score_lambda.MatrixError):
            score_lambda.solve(numpy.zeros((2, 3)))
        with self.assertRaises(score_lambda.MatrixError):
            score_lambda.solve(numpy.zeros(4))


if __name__ == "__main__":
    unittest.main()
