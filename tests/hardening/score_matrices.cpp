/*
 * Builds score matrices by value: a loader fills a row-major block from a matrix file, filled
 * makes a constant one, and the remaining functions derive variants. These change their own
 * by-value copy and return it, so calls can be nested while the caller's matrix stays as it was.
 */
#include "score_matrices.hpp"

#include <cstdio>
#include <cstdlib>

#include "support/matrix_file.hpp"

namespace hardening {

const char kAminoAcids[] = "ARNDCQEGHILKMFPSTWYV";

std::string matrix_path(const std::string &name) {
  return test_support::matrix_dir() + "/" + name;
}

Scores published(const std::string &name, const std::string &letters) {
  Scores m{static_cast<int>(letters.size()), {}};
  std::string error = test_support::read_matrix_scores(matrix_path(name), letters, m.s);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  return m;
}

Scores published(const std::string &name) { return published(name, kAminoAcids); }

Scores scaled(Scores m, double factor) {
  for (double &x : m.s) x *= factor;
  return m;
}

Scores filled(int n, double value) {
  // The cast comes first so that the product is computed in size_t, not int.
  return Scores{n, std::vector<double>(static_cast<std::size_t>(n) * n, value)};
}

Scores with_row(Scores m, int row, double value) {
  for (int j = 0; j < m.n; j++) m.at(row, j) = value;
  return m;
}

Scores with_copied_row(Scores m, int source, const std::vector<int> &copies) {
  for (int row : copies)
    for (int j = 0; j < m.n; j++) m.at(row, j) = m.at(source, j);
  return m;
}

Scores with_score(Scores m, int i, int j, double value) {
  m.at(i, j) = value;
  return m;
}

}  // namespace hardening
