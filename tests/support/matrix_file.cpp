#include "support/matrix_file.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "score-lambda/matrix_file.hpp"

namespace test_support {

std::string matrix_dir() { return SCORE_LAMBDA_MATRIX_DIR; }

std::string read_matrix_scores(const std::string &path, std::string_view letters,
                               std::vector<double> &out) {
  out.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return "cannot read " + path;

  using namespace score_lambda_cli;
  MatrixParse parsed = parse_matrix_text(text.str());
  if (parsed.matrix) parsed = select_letters(*parsed.matrix, LetterChoice::given, letters);
  if (!parsed.matrix) return format_matrix_error(path, parsed.error);
  out = std::move(parsed.matrix->scores);
  return "";
}

std::string read_amino_matrix(const std::string &name, ScoreBlock &out) {
  std::vector<double> scores;
  std::string error = read_matrix_scores(matrix_dir() + "/" + name, kAminoOrder, scores);
  if (error.empty()) std::copy(scores.begin(), scores.end(), out.begin());
  return error;
}

}  // namespace test_support
