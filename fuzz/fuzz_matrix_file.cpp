// Fuzz target: the library's matrix reader (score_lambda_parse_matrix, and
// score_lambda_read_matrix_file on the same bytes in a file), and the
// tool's letter choice on what it reads. Any text must end in a well-formed
// matrix or in an error naming a line and field of the text, the file
// entry must agree with the text entry, every result must release all it
// holds, and picking letters must keep the matrix square.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  }
}

// The C result's own invariants: what a failure leaves and a success holds.
void check_result(const score_lambda_matrix &m, int lines) {
  if (m.status != SCORE_LAMBDA_READ_OK) {
    if (m.scores != nullptr || m.letters != nullptr || m.left_out_letters != nullptr)
      fail("a failure holds storage");
    if (m.line < 0 || m.line > lines || m.field < 0) fail("a failure names no place of the text");
    if (std::memchr(m.message, '\0', sizeof m.message) == nullptr) fail("message not terminated");
    return;
  }
  if ((m.n_left_out > 0) != (m.left_out_letters != nullptr)) fail("left-out rows not listed");
  if ((m.n_left_out > 0) != (m.message[0] != '\0')) fail("left-out rows not named in the message");
}

// The path of a scratch file for the file entry, made once per process.
const std::string &scratch_path() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_matrix_file.XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) fail("no scratch file");
    close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  int lines = fuzzing::line_count(text);

  score_lambda_matrix from_text, from_file;
  score_lambda_matrix_init(&from_text);
  score_lambda_matrix_init(&from_file);
  score_lambda_parse_matrix(text.data(), text.size(), &from_text);
  check_result(from_text, lines);
  std::FILE *f = std::fopen(scratch_path().c_str(), "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, size, f) != size || std::fclose(f) != 0)
    fail("cannot write the scratch file");
  score_lambda_read_matrix_file(scratch_path().c_str(), &from_file);
  if (from_file.status != from_text.status || from_file.line != from_text.line ||
      from_file.field != from_text.field || from_file.n != from_text.n ||
      std::strcmp(from_file.message, from_text.message) != 0)
    fail("the file entry and the text entry disagree");
  score_lambda_matrix_free(&from_text);
  score_lambda_matrix_free(&from_file);
  score_lambda_matrix_free(&from_file);  // twice: a no-op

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
