/*
 * Reads a bundled matrix through the tool's own parser and letter selection, then prints its
 * amino-acid scores as matrix text under the chosen labels.
 */
#include "amino_matrix.hpp"

#include <sstream>

#include "matrix_file.hpp"
#include "run_tool.hpp"

namespace {

constexpr int kAmino = 20;
// 17 significant digits are enough for a double to read back as the same value.
constexpr int kFullDigits = 17;

}  // namespace

std::string amino_matrix_text(const std::string &name, const std::vector<std::string> &labels,
                              double divisor) {
  std::string text = read_file(std::string(SCORE_LAMBDA_MATRIX_DIR) + "/" + name);
  auto parsed = score_lambda_cli::parse_matrix_text(text);
  auto amino = score_lambda_cli::select_letters(*parsed.matrix,
                                                score_lambda_cli::LetterChoice::preferred, "");
  // A non-empty list needs at least 20 names: the rows index the first 20.
  const std::vector<std::string> &names = labels.empty() ? amino.matrix->letters : labels;
  std::ostringstream out;
  out.precision(kFullDigits);
  for (const std::string &label : names) out << " " << label;
  out << "\n";
  for (int i = 0; i < kAmino; i++) {
    out << names[i];
    for (int j = 0; j < kAmino; j++) out << " " << amino.matrix->scores[i * kAmino + j] / divisor;
    out << "\n";
  }
  return out.str();
}
