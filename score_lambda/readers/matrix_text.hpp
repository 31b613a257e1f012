// Reading a score matrix from text: the labelled layout (a header of
// labels, then one row per label in the header's order, rows whose label
// is not in the header left out) or the plain one (n rows of n numbers).
// The format is described with score_lambda_parse_matrix in the public
// header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "readers/text_fields.hpp"

namespace readers {

// A square matrix as read: scores[i * n + j] is row letter i against
// column letter j; `letters` is empty for the plain layout; `left_out`
// names the rows of a rectangular file that are not in the header.
struct MatrixText {
  int n = 0;
  std::vector<std::string> letters;
  std::vector<double> scores;
  std::vector<std::string> left_out;
};

// Reads `text` into *out; false with *failure when the text breaks the
// format. Allocates no more than the text and one matrix of at most
// SCORE_LAMBDA_MAX_ALPHABET letters need.
bool parse_matrix_text(std::string_view text, MatrixText *out, ReadFailure *failure);

// The sentence for a matrix with rows left out ("rows not in the header,
// left out: S, W, R"), at most `limit` bytes, its end marked "..." when cut.
std::string left_out_sentence(const std::vector<std::string> &left_out, std::size_t limit);

}  // namespace readers
