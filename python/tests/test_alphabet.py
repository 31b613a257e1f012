"""Matrices that carry their alphabet, letters on results, threads and batches."""

import os
import struct
import unittest
import warnings

import score_lambda
from optional import load, requires
from score_lambda import Status

substitution_matrices = load("Bio.Align.substitution_matrices")

MATRICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                        "matrices")
AMINO = "ARNDCQEGHILKMFPSTWYV"


class Array:
    """Stands in for Bio.Align.substitution_matrices.Array in what solve
    uses: `alphabet` (a string of letters, or a tuple of longer labels),
    m[i, j] and m["A", "R"] for one score, m[i] or m["A"] for a row."""

    def __init__(self, alphabet, rows):
        self.alphabet = alphabet
        self._rows = [list(row) for row in rows]

    def _index(self, key):
        return key if isinstance(key, int) else list(self.alphabet).index(key)

    def __getitem__(self, key):
        if isinstance(key, tuple):
            i, j = key
            return self._rows[self._index(i)][self._index(j)]
        return self._rows[self._index(key)]

    def __len__(self):
        return len(self._rows)


def file_array(name):
    """The bundled file `name` as an Array over all of its letters."""
    with open(os.path.join(MATRICES, name)) as f:
        lines = [line.split() for line in f if line.strip() and not line.startswith("#")]
    header = "".join(lines[0])
    letters, rows = score_lambda.read_matrix(os.path.join(MATRICES, name), list(header))
    return Array(letters, rows)


def codon_array():
    """64 codons: 6 on the diagonal, minus the number of differing bases elsewhere."""
    codons = tuple(a + b + c for a in "ACGT" for b in "ACGT" for c in "ACGT")
    rows = [[6 if x == y else -sum(u != v for u, v in zip(x, y)) for y in codons]
            for x in codons]
    return Array(codons, rows)


def bits(x):
    return struct.pack("<d", x) if x is not None else None


class AlphabetTest(unittest.TestCase):
    def test_letters_chosen_as_the_tool_chooses_them(self):
        blosum = file_array("BLOSUM62")
        dna = file_array("DNAFULL")
        cases = [
            ("24 letters: the 20 amino acids", blosum, None, list(AMINO)),
            ("nucleotides, in the alphabet's order", dna, None, list("ATGC")),
            ("letters asked for, any case", dna, "tgca", list("TGCA")),
            ("letters as a sequence", blosum, ["W", "Y", "F"], ["W", "Y", "F"]),
            ("codons: all of them", codon_array(), None, list(codon_array().alphabet)),
            ("codons asked for as a list", codon_array(), "aaa, ttt, ccc", ["AAA", "TTT", "CCC"]),
        ]
        for label, matrix, letters, expected in cases:
            with self.subTest(label):
                result = score_lambda.solve(matrix, letters=letters)
                self.assertEqual(result.letters, expected)
                self.assertEqual(result.n, len(expected))

    def test_an_array_gives_the_rows_result(self):
        letters, rows = score_lambda.read_matrix(os.path.join(MATRICES, "BLOSUM62"))
        from_rows = score_lambda.solve(rows, letters=letters)
        from_array = score_lambda.solve(file_array("BLOSUM62"))
        self.assertEqual(bits(from_array.lambda_), bits(from_rows.lambda_))
        self.assertEqual(from_array.p_by_letter, from_rows.p_by_letter)
        self.assertEqual(list(from_array.p_by_letter), list(AMINO))
        self.assertEqual(from_array.q_by_letter["W"], from_array.q[AMINO.index("W")])

    def test_statistics_take_the_letters_solve_takes(self):
        letters, rows = score_lambda.read_matrix(os.path.join(MATRICES, "BLOSUM62"))
        for background in ("robinson", "implied"):
            with self.subTest(background):
                from_rows = score_lambda.statistics(rows, background=background, letters=letters)
                from_array = score_lambda.statistics(file_array("BLOSUM62"), background=background)
                self.assertTrue(from_array.ok, from_array.message)
                self.assertEqual(bits(from_array.lambda_), bits(from_rows.lambda_))
                self.assertEqual(bits(from_array.k), bits(from_rows.k))

    def test_letters_that_do_not_fit(self):
        cases = [
            ("missing from the alphabet", file_array("DNAFULL"), "ACGX",
             "letter 'X' is not in the matrix (its letters: ATGCSWRYKMBVHDNU)"),
            ("given twice", file_array("DNAFULL"), "ACA", "letter 'A' is given twice"),
            ("too few names for plain rows", [[1, -1], [-1, 1]], "A",
             "1 letters given for a 2 x 2 matrix"),
        ]
        for label, matrix, letters, message in cases:
            with self.subTest(label):
                with self.assertRaises(score_lambda.LetterError) as caught:
                    score_lambda.solve(matrix, letters=letters)
                self.assertEqual(str(caught.exception), message)
                self.assertIsInstance(caught.exception, ValueError)

    def test_joint_probabilities_sum_to_p_and_q(self):
        result = score_lambda.solve(file_array("BLOSUM62"))
        self.assertEqual(len(result.joint), 20)
        for i in range(20):
            self.assertAlmostEqual(sum(result.joint[i]), result.p[i], places=13)
            self.assertAlmostEqual(sum(row[i] for row in result.joint), result.q[i], places=13)
        self.assertAlmostEqual(result.bits_per_unit * 0.6931471805599453, result.lambda_,
                               places=15)

    def test_refused_candidates_name_their_letters(self):
        three = ["Ala", "Arg", "Asn", "Asp", "Cys", "Gln", "Glu", "Gly", "His", "Ile", "Leu",
                 "Lys", "Met", "Phe", "Pro", "Ser", "Thr", "Trp", "Tyr", "Val"]
        rows = score_lambda.read_matrix(os.path.join(MATRICES, "PAM250"))[1]
        result = score_lambda.solve(rows, letters=three)
        self.assertEqual(result.status, Status.NO_ROOT)
        named = [c for c in result.candidates if c.letter is not None]
        self.assertTrue(named)
        for c in named:
            self.assertEqual(c.letter, three[c.index])
            self.assertIn(c.letter, c.reason)
        # The one that names no letter closed on a pole (a stalled refinement
        # where the library does not tell poles apart).
        self.assertEqual(len([c for c in result.candidates if c.letter is None]), 1)
        self.assertIn([c.kind for c in result.candidates if c.letter is None][0],
                      ("pole", "stalled"))

    def test_undetermined_lambda_is_not_ok(self):
        result = score_lambda.solve([[0, 0, 0], [0, 5, -4], [0, -4, 5]])
        self.assertEqual(result.status, Status.OK)
        self.assertTrue(result.undetermined)
        self.assertFalse(result.ok)


class CallerTermsTest(unittest.TestCase):
    """Results in the caller's letters, order and None for what is missing."""

    @requires("Bio")
    def test_a_biopython_array_keeps_its_alphabet_order(self):
        with warnings.catch_warnings():  # Biopython leaves the file open
            warnings.simplefilter("ignore", ResourceWarning)
            benner = substitution_matrices.load("BENNER22")
        self.assertEqual(benner.alphabet, "ACDEFGHIKLMNPQRSTVWY")
        result = score_lambda.solve(benner)
        self.assertEqual(result.status, Status.OK)
        self.assertEqual(result.letters, list(benner.alphabet))
        self.assertEqual(list(result.p_by_letter), list(benner.alphabet))
        # The same scores in the library's usual order give the same figures.
        reordered = score_lambda.solve(benner, letters=AMINO)
        self.assertEqual(reordered.letters, list(AMINO))
        self.assertAlmostEqual(result.lambda_, reordered.lambda_, places=13)
        for letter in AMINO:
            self.assertAlmostEqual(result.p_by_letter[letter], reordered.p_by_letter[letter],
                                   places=12)
        i, j = benner.alphabet.index("W"), benner.alphabet.index("C")
        self.assertAlmostEqual(sum(result.joint[i]), result.p_by_letter["W"], places=13)
        self.assertAlmostEqual(result.joint[i][j],
                               reordered.joint[AMINO.index("W")][AMINO.index("C")], places=14)

    @requires("Bio")
    def test_a_biopython_frequency_array_is_no_matrix(self):
        frequencies = substitution_matrices.Array("ACGT", dims=1)
        with self.assertRaises(score_lambda.MatrixError) as caught:
            score_lambda.solve(frequencies)
        self.assertEqual(str(caught.exception),
                         "a score matrix has two dimensions; this Array over 'ACGT' has 1")

    def test_arrays_that_are_no_matrix(self):
        class Vector(Array):
            ndim = 1

        cases = [
            ("one dimension", Vector("AC", [[1, -1], [-1, 1]]),
             "a score matrix has two dimensions; this Vector over 'AC' has 1"),
            ("a letter twice", Array("ACA", [[1, -1, 0], [-1, 1, 0], [0, 0, 1]]),
             "the alphabet 'ACA' names letter 'A' twice"),
            ("fewer rows than letters", Array("ACG", [[1, -1], [-1, 1]]),
             "the Array cannot be indexed as a 3 x 3 matrix over its alphabet: "
             "list index out of range"),
        ]
        for label, matrix, message in cases:
            with self.subTest(label):
                with self.assertRaises(score_lambda.MatrixError) as caught:
                    score_lambda.solve(matrix)
                self.assertEqual(str(caught.exception), message)

    def test_letters_name_every_figure(self):
        letters, rows = score_lambda.read_matrix(os.path.join(MATRICES, "BLOSUM62"),
                                                 AMINO + "BZX")
        rejected = score_lambda.solve(rows, letters=letters)
        self.assertEqual((rejected.status, rejected.letter, rejected.letter_index),
                         (Status.REJECTED, "X", 22))
        unlabelled = score_lambda.solve([[5, -4, -4], [-4, 5, -4], [-4, -4, 5]])
        self.assertEqual(unlabelled.letters, [0, 1, 2])
        self.assertEqual(list(unlabelled.p_by_letter), unlabelled.letters)
        pam = score_lambda.solve(file_array("PAM250"))
        self.assertEqual([c.letter for c in pam.candidates], ["A", None, "I", "N", "S"])
        self.assertEqual([c.index for c in pam.candidates], [0, None, 9, 2, 15])


class ThreadsTest(unittest.TestCase):
    def test_threads_and_batches_give_single_solves(self):
        matrices = [file_array("BLOSUM62"), file_array("PAM250"), file_array("DNAFULL"),
                    [[5, -4], [-4, 5]], file_array("PAM30"), [[0, 0], [0, 0]]]
        single = [score_lambda.solve(m) for m in matrices]
        with_threads = [score_lambda.solve(m, threads=2) for m in matrices]
        for threads in (None, 1, 3):
            with self.subTest(threads=threads):
                batch = score_lambda.solve_many(matrices, threads=threads)
                self.assertEqual(len(batch), len(matrices))
                for one, two, many in zip(single, with_threads, batch):
                    for other in (two, many):
                        self.assertEqual(other.status, one.status)
                        self.assertEqual(bits(other.lambda_), bits(one.lambda_))
                        self.assertEqual(other.message, one.message)
                        self.assertEqual(other.letters, one.letters)
                        self.assertEqual(other.p, one.p)

    def test_a_bad_matrix_stops_the_batch_before_solving(self):
        with self.assertRaises(score_lambda.MatrixError) as caught:
            score_lambda.solve_many([[[1, -1], [-1, 1]], [[1, -1], [1]]])
        self.assertEqual(str(caught.exception),
                         "matrix 1: ragged matrix: row 1 has 1 entries, row 0 has 2")


class VersionTest(unittest.TestCase):
    def test_package_and_library_agree(self):
        self.assertRegex(score_lambda.__version__, r"^\d+\.\d+\.\d+$")
        self.assertEqual(score_lambda.library_version(), score_lambda.__version__)


if __name__ == "__main__":
    unittest.main()
