// Fuzz target: the command-line tool's matrix-file reader. Any text must
// end in a well-formed matrix or in an error naming a line of the text,
// and picking letters from a matrix must keep it square and finite.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "matrix_file.hpp"
#include "score_lambda/score_lambda.h"

namespace {

using score_lambda_cli::LetterChoice;
using score_lambda_cli::MatrixParse;
using score_lambda_cli::ScoreMatrix;

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz_matrix_file: %s\n", what);
  std::abort();
}

// Lines of `text` as the reader numbers them.
int line_count(std::string_view text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

void check_matrix(const ScoreMatrix &m) {
  if (m.n < 1 || m.n > SCORE_LAMBDA_MAX_ALPHABET) fail("size out of range");
  if (m.scores.size() != static_cast<std::size_t>(m.n) * m.n) fail("not n * n scores");
  if (!m.letters.empty() && m.letters.size() != static_cast<std::size_t>(m.n))
    fail("letters do not match the size");
  for (std::size_t k = 0; k < m.letters.size(); k++) {
    if (m.letters[k].empty()) fail("empty label");
    for (std::size_t i = 0; i < k; i++)
      if (m.letters[i] == m.letters[k]) fail("letter repeated");
  }
  for (double s : m.scores)
    if (!std::isfinite(s)) fail("score not finite");
}

void check_parse(const MatrixParse &parse, int lines) {
  if (parse.matrix) {
    check_matrix(*parse.matrix);
  } else {
    if (parse.error.what.empty()) fail("error without a reason");
    if (parse.error.line < 0 || parse.error.line > lines) fail("error names no line of the text");
    if (score_lambda_cli::format_matrix_error("input", parse.error).empty()) fail("empty message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  int lines = line_count(text);
  MatrixParse parse = score_lambda_cli::parse_matrix_text(text);
  check_parse(parse, lines);
  if (!parse.matrix) return 0;

  // Letters asked for: fixed choices, and the last bytes of the input. A
  // selection holds the labels asked for, each matched regardless of case.
  std::string tail(text.substr(size > 3 ? size - 3 : 0));
  const std::string given[] = {"ARNDCQEGHILKMFPSTWYV", "acgt", "A", "AA", "", "AAA,aac", tail};
  for (const std::string &letters : given) {
    MatrixParse picked = score_lambda_cli::select_letters(*parse.matrix, LetterChoice::given, letters);
    check_parse(picked, 0);
    if (!picked.matrix) continue;
    score_lambda_cli::MatrixError error;
    auto labels = score_lambda_cli::parse_letter_list(letters, &error);
    if (!labels || labels->size() != picked.matrix->letters.size()) fail("picked letters differ");
    for (std::size_t k = 0; k < labels->size(); k++)
      if (!score_lambda_cli::same_label_ignoring_case((*labels)[k], picked.matrix->letters[k]))
        fail("picked letters differ");
  }
  check_parse(score_lambda_cli::select_letters(*parse.matrix, LetterChoice::all, ""), 0);
  check_parse(score_lambda_cli::select_letters(*parse.matrix, LetterChoice::preferred, ""), 0);
  return 0;
}
