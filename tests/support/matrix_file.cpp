#include "support/matrix_file.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "score-lambda/matrix_file.hpp"

namespace test_support {

namespace {

using namespace score_lambda_cli;

// The matrix file at `path`, through the tool's parser, cut to the letters
// `choice` (and `letters`, for LetterChoice::given) names. Returns an empty
// string and sets `out`, else what went wrong, with the path and line.
std::string read_selected(const std::string &path, LetterChoice choice, std::string_view letters,
                          ScoreMatrix &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return "cannot read " + path;

  MatrixParse parsed = parse_matrix_text(text.str());
  if (parsed.matrix) parsed = select_letters(*parsed.matrix, choice, letters);
  if (!parsed.matrix) return format_matrix_error(path, parsed.error);
  out = std::move(*parsed.matrix);
  return "";
}

}  // namespace

std::string matrix_dir() { return SCORE_LAMBDA_MATRIX_DIR; }

std::string read_matrix_scores(const std::string &path, std::string_view letters,
                               std::vector<double> &out) {
  out.clear();
  ScoreMatrix m;
  std::string error = read_selected(path, LetterChoice::given, letters, m);
  if (error.empty()) out = std::move(m.scores);
  return error;
}

std::string read_all_scores(const std::string &path, std::vector<double> &out, int &n) {
  out.clear();
  n = 0;
  ScoreMatrix m;
  std::string error = read_selected(path, LetterChoice::all, "", m);
  if (error.empty()) {
    n = m.n;
    out = std::move(m.scores);
  }
  return error;
}

std::string read_amino_matrix(const std::string &name, ScoreBlock &out) {
  std::vector<double> scores;
  std::string error = read_matrix_scores(matrix_dir() + "/" + name, kAminoOrder, scores);
  if (error.empty()) std::copy(scores.begin(), scores.end(), out.begin());
  return error;
}

}  // namespace test_support
