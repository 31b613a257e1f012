// Score matrices in the tool: read through the library's reader
// (score_lambda_parse_matrix, score_lambda_read_matrix_file; the format is
// described there), and the letters of a file chosen for a solve.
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
// single line is); `error_number` is the errno of a file that could not be
// read (0 otherwise).
struct MatrixError {
  int line = 0;
  std::string what;
  int error_number = 0;
};

// Either a matrix or the error that stopped reading it; `note` names the
// rows of a rectangular file left out ("" when none).
struct MatrixParse {
  std::optional<ScoreMatrix> matrix;
  MatrixError error;
  std::string note;
};

// Reads one matrix from `text` through score_lambda_parse_matrix.
MatrixParse parse_matrix_text(std::string_view text);

// Reads the matrix file `path` through score_lambda_read_matrix_file.
MatrixParse read_matrix_file(const std::string &path);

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
