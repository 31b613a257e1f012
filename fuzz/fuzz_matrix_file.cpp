// Fuzz target: the command-line tool's matrix-file reader. Any text must
// end in a well-formed matrix or in an error naming a line of the text,
// and picking letters from a matrix must keep it square and finite.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "matrix_checks.hpp"
#include "matrix_file.hpp"

namespace {

using score_lambda_cli::LetterChoice;
using score_lambda_cli::MatrixParse;

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz_matrix_file: %s\n", what);
  std::abort();
}

void check_parse(const MatrixParse &parse, int lines) {
  if (parse.matrix) {
    if (const char *fault = fuzzing::matrix_fault(*parse.matrix)) fail(fault);
  } else {
    if (parse.error.what.empty()) fail("error without a reason");
    if (parse.error.line < 0 || parse.error.line > lines) fail("error names no line of the text");
    if (score_lambda_cli::format_matrix_error("input", parse.error).empty()) fail("empty message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  int lines = fuzzing::line_count(text);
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
    if (!labels) fail("selection made from a list that does not read");
    if (const char *fault = fuzzing::selection_fault(*picked.matrix, *labels)) fail(fault);
  }
  check_parse(score_lambda_cli::select_letters(*parse.matrix, LetterChoice::all, ""), 0);
  check_parse(score_lambda_cli::select_letters(*parse.matrix, LetterChoice::preferred, ""), 0);
  return 0;
}
