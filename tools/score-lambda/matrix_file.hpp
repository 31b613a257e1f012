// Reading substitution score matrices from text.
//
// Two layouts are read. The labelled layout is the common one: a line whose
// first non-blank character is '#' is a comment, the first other line is a
// header of single-character letters, and each following line is one row,
// its letter first and then one score per header letter, rows in header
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

// A square score matrix: scores[i * n + j] is the score of row letter i
// against column letter j. `letters` has one character per row (and column),
// or is empty when the matrix came from the plain layout.
struct ScoreMatrix {
  int n = 0;
  std::string letters;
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
  standard_or_all,  // the 20 amino acids in kStandardAminoAcids order when all present, else all
  given,            // the letters of a string, in its order
  all,              // every letter, in file order
};

// Sub-matrix of `m` over the letters `choice` names (`given` is read for
// LetterChoice::given only). A letter missing from the file, a repeated or
// empty `given`, or `given` for a matrix without letters is an error
// (line 0).
MatrixParse select_letters(const ScoreMatrix &m, LetterChoice choice, std::string_view given);

// "name:line: what", or "name: what" when the line is 0.
std::string format_matrix_error(std::string_view name, const MatrixError &error);

}  // namespace score_lambda_cli
