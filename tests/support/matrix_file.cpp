#include "support/matrix_file.hpp"

#include <algorithm>

#include "score_lambda/score_lambda.h"

namespace test_support {

namespace {

// The matrix file at `path`, read by the library (score_lambda_read_matrix_file),
// as its size, labels (empty for a plain matrix) and row-major scores.
// Returns an empty string, else what went wrong, with the path and line.
std::string read_file(const std::string &path, int &n, std::vector<std::string> &labels,
                      std::vector<double> &scores) {
  score_lambda_matrix m;
  score_lambda_matrix_init(&m);
  std::string error;
  if (score_lambda_read_matrix_file(path.c_str(), &m) != SCORE_LAMBDA_READ_OK) {
    error = path + (m.line > 0 ? ":" + std::to_string(m.line) : "") + ": " + m.message;
  } else {
    n = m.n;
    if (m.letters != nullptr) labels.assign(m.letters, m.letters + m.n);
    scores.assign(m.scores, m.scores + static_cast<std::size_t>(m.n) * m.n);
  }
  score_lambda_matrix_free(&m);
  return error;
}

}  // namespace

std::string matrix_dir() { return SCORE_LAMBDA_MATRIX_DIR; }

std::string read_matrix_scores(const std::string &path, std::string_view letters,
                               std::vector<double> &out) {
  out.clear();
  int n = 0;
  std::vector<std::string> labels;
  std::vector<double> scores;
  std::string error = read_file(path, n, labels, scores);
  if (!error.empty()) return error;
  std::vector<std::size_t> rows;  // file index of each letter asked for
  for (char c : letters) {
    auto at = std::find(labels.begin(), labels.end(), std::string(1, c));
    if (at == labels.end()) return path + ": no letter " + std::string(1, c);
    rows.push_back(static_cast<std::size_t>(at - labels.begin()));
  }
  for (std::size_t i : rows)
    for (std::size_t j : rows) out.push_back(scores[i * static_cast<std::size_t>(n) + j]);
  return "";
}

std::string read_all_scores(const std::string &path, std::vector<double> &out, int &n) {
  out.clear();
  n = 0;
  std::vector<std::string> labels;
  std::string error = read_file(path, n, labels, out);
  if (!error.empty()) n = 0;
  return error;
}

std::string read_amino_matrix(const std::string &name, ScoreBlock &out) {
  std::vector<double> scores;
  std::string error = read_matrix_scores(matrix_dir() + "/" + name, kAminoOrder, scores);
  if (error.empty()) std::copy(scores.begin(), scores.end(), out.begin());
  return error;
}

}  // namespace test_support
