"""read_matrix on the bundled files and on broken ones."""

import os
import tempfile
import unittest

import score_lambda

MATRICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                        "matrices")


class ReadMatrixTest(unittest.TestCase):
    def test_letters_chosen(self):
        cases = [
            ("BLOSUM62", None, "ARNDCQEGHILKMFPSTWYV"),  # the 20 amino acids by default
            ("DNAFULL", None, "ATGC"),                  # else the nucleotides, as written
            ("DNAFULL", "tgca", "TGCA"),                # letter case ignored
            ("DNAFULL", "A, C, s", "ACS"),              # a comma-separated list
            ("DNAFULL", list("ATGCSWRYKMBVHDNU"), "ATGCSWRYKMBVHDNU"),  # every letter
            ("BLOSUM62", "WA", "WA"),
        ]
        for name, letters, expected in cases:
            with self.subTest(name=name, letters=letters):
                got, rows = score_lambda.read_matrix(os.path.join(MATRICES, name), letters)
                self.assertEqual(got, expected)
                self.assertEqual(len(rows), len(expected))
                self.assertTrue(all(len(row) == len(expected) for row in rows))

    def test_scores_in_the_letters_order(self):
        _, rows = score_lambda.read_matrix(os.path.join(MATRICES, "BLOSUM62"), "WAC")
        self.assertEqual(rows, [[11, -3, -2], [-3, 4, 0], [-2, 0, 9]])

    def test_codon_labels(self):
        text = "# codons\n     AAA   AAC   TTT\nAAA  11.6 -2.7 -5\nAAC -2.7 13.0 -4\n" \
               "TTT -5 -4 9\n"
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "codons")
            with open(path, "w") as f:
                f.write(text)
            self.assertEqual(score_lambda.read_matrix(path),
                             (["AAA", "AAC", "TTT"],
                              [[11.6, -2.7, -5], [-2.7, 13.0, -4], [-5, -4, 9]]))
            self.assertEqual(score_lambda.read_matrix(path, "ttt,aaa"),
                             (["TTT", "AAA"], [[9, -5], [-5, 11.6]]))

    def test_broken_files_name_file_and_line(self):
        # The format's own cases are tests/readers' fixture table, read
        # alike by the library, the tool and this package; here, the letters
        # chosen after reading, and that the library's place comes through.
        cases = [
            ("three rows under four letters", "   A  C  G  T\nA 5 -4 -4 -4\nC -4 5 -4 -4\n"
             "G -4 -4 5 -4\n", None, "{path}:1: the header has 4 letters but there are rows "
             "for only 3 (none for 'T'); the matrix is not square"),
            ("not a number", "# c\n  A  B\nA 1 x\nB 2 3\n", None,
             "{path}:3: score 'x' in row 'A', column 'B' is not a number"),
            ("missing letter asked for", "A B\nA 1 -1\nB -1 1\n", "AC",
             "{path}: letter 'C' is not in the matrix (its letters: AB)"),
            ("letter asked for twice", "A B\nA 1 -1\nB -1 1\n", "AbB",
             "{path}: letter 'B' is given twice"),
            ("letters of a plain matrix", "1 -1\n-1 1\n", "AB",
             "{path}: letters need a header of letters; this matrix has numbers only"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for label, text, letters, message in cases:
                with self.subTest(label):
                    path = os.path.join(tmp, label.replace(" ", "_"))
                    with open(path, "w") as f:
                        f.write(text)
                    with self.assertRaises(score_lambda.MatrixFileError) as caught:
                        score_lambda.read_matrix(path, letters)
                    self.assertEqual(str(caught.exception), message.format(path=path))

    def test_rectangular_files_warn_of_the_rows_left_out(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "rectangular")
            with open(path, "w") as f:
                f.write("   A  T\nA  5 -4\nT -4  5\nN -2 -2\n")
            with self.assertWarns(score_lambda.MatrixFileWarning) as caught:
                self.assertEqual(score_lambda.read_matrix(path), ("AT", [[5, -4], [-4, 5]]))
            self.assertEqual(str(caught.warning),
                             path + ": row not in the header, left out: N")

    def test_plain_matrices_come_without_letters(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "plain")
            with open(path, "w") as f:
                f.write("5 -4\n-4 5\n")
            self.assertEqual(score_lambda.read_matrix(path), (None, [[5, -4], [-4, 5]]))

    def test_unreadable_file(self):
        with self.assertRaises(OSError):
            score_lambda.read_matrix(os.path.join(MATRICES, "no such matrix"))


if __name__ == "__main__":
    unittest.main()
