// Fuzz target: the --letters reader and the letter choice it drives. The
// first line of the input is the --letters text, the rest a matrix file.
// The labels read must be non-empty (and hold no comma when a comma
// separated them); a selection must be square and hold, in order, labels
// equal to those asked for apart from letter case, each once.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "matrix_checks.hpp"
#include "matrix_file.hpp"

namespace {

using score_lambda_cli::LetterChoice;
using score_lambda_cli::MatrixError;
using score_lambda_cli::MatrixParse;

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz_letters: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  const std::size_t newline = text.find('\n');
  std::string_view given = text.substr(0, newline);
  std::string_view matrix_text = newline == std::string_view::npos ? "" : text.substr(newline + 1);

  MatrixError error;
  auto labels = score_lambda_cli::parse_letter_list(given, &error);
  if (!labels) {
    if (error.what.empty() || error.line != 0) fail("letter list refused without a reason");
  } else {
    const bool listed = given.find(',') != std::string_view::npos;
    for (const std::string &label : *labels) {
      if (label.empty()) fail("empty label");
      if (listed && label.find(',') != std::string::npos) fail("comma inside a label");
    }
    if (!listed && labels->size() != given.size()) fail("not one label per character");
  }

  MatrixParse parse = score_lambda_cli::parse_matrix_text(matrix_text);
  if (!parse.matrix) return 0;
  MatrixParse picked = score_lambda_cli::select_letters(*parse.matrix, LetterChoice::given, given);
  if (!picked.matrix) {
    if (picked.error.what.empty()) fail("selection refused without a reason");
    return 0;
  }
  if (!labels) fail("selection made from a list that does not read");
  if (const char *fault = fuzzing::matrix_fault(*picked.matrix)) fail(fault);
  if (const char *fault = fuzzing::selection_fault(*picked.matrix, *labels)) fail(fault);
  return 0;
}
