// Reading substitution score matrices from text.
//
// Two layouts are read. The labelled layout is the common one: a line whose
// first non-blank character is '#' is a comment, the first other line is a
// header of whitespace-separated labels (single letters such as "A", or
// longer ones such as the codons "AAA"), and each following line is one
// row, its label first and then one score per header label, rows in header
// order. The plain layout is n lines of n numbers. Blank lines are skipped
// in both. Scores are decimal numbers ("4", "-0.5", "1e-3"); anything that
// does not read as a finite number is an error.
//
// The functions here work on text already in memory and allocate at most
// one row of the largest accepted alphabet beyond the matrix itself, so any
// input, however malformed, ends in a matrix or an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vector>

namespace score_lambda_cli {

// The 20 standard amino acids, in the order a 20 x 20 matrix is handed to
// the library.
inline constexpr std::string_view kStandardAminoAcids = "ARNDCQEGHILKMFPSTWYV";

// The four nucleotides, DNA and RNA, in the order they are taken.
inline constexpr std::string_view kDnaNucleotides = "ACGT";
inline constexpr std::string_view kRnaNucleotides = "ACGU";

// A square score matrix: scores[i * n + j] is the score of row letter i
// against column letter j. `letters` has one label per row (and column),
// or is empty when the matrix came from the plain layout.
struct ScoreMatrix {
  int n = 0;
  std::vector<std::string> letters;
  std::vector<double> scores;
};

// What was wrong with an input, and the 1-based line at fault (0 when no
// single line is).
struct MatrixError {
  int line = 0;
  std::string what;
};

// Either a matrix or the error that stopped reading it.
struct MatrixParse {
  std::optional<ScoreMatrix> matrix;
  MatrixError error;
};

// Reads one matrix from `text` in either layout. At most
// SCORE_LAMBDA_MAX_ALPHABET letters; a larger header or row is an error.
MatrixParse parse_matrix_text(std::string_view text);

// Which letters of a file make the matrix to solve.
enum class LetterChoice {
  preferred,  // the 20 amino acids (kStandardAminoAcids order) when all present,
              // else A C G T, else A C G U, else every letter in file order
  given,      // the labels of a --letters text, in its order
  all,        // every letter, in file order
};

// The labels of a --letters text: a comma-separated list ("AAA,AAC", blanks
// around each label ignored) when it has a comma, else one label per
// character ("ACGT"). An empty label is an error (line 0).
std::optional<std::vector<std::string>> parse_letter_list(std::string_view text,
                                                          MatrixError *error);

// Sub-matrix of `m` over the letters `choice` names (`given` is read for
// LetterChoice::given only, through parse_letter_list). Given labels match
// the file's exactly, else regardless of letter case when that picks one
// label. A label missing from the file, one given twice, an empty `given`,
// or `given` for a matrix without letters is an error (line 0).
MatrixParse select_letters(const ScoreMatrix &m, LetterChoice choice, std::string_view given);

// The matrix of `m` over the letters at indices `rows` of `m`, in that
// order: their scores and, when `m` has labels, their labels. Each index
// must be below m.n.
ScoreMatrix submatrix(const ScoreMatrix &m, const std::vector<int> &rows);

// The labels as a person or --letters writes them: run together when all are
// single characters ("ACGT"), else joined by commas ("AAA,AAC").
std::string join_labels(const std::vector<std::string> &labels);

// "name:line: what", or "name: what" when the line is 0.
std::string format_matrix_error(std::string_view name, const MatrixError &error);

}  // namespace score_lambda_cli
