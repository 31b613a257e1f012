/*
 * Turns a reader's error string into a non-fatal gtest failure, so the calling test keeps running
 * and must expect an empty vector or an all-zero block.
 */
#include "support/bundled_matrix.hpp"

#include <gtest/gtest.h>

namespace test_support {

std::vector<double> read_matrix_file(const std::string &name, std::string_view letters) {
  std::vector<double> scores;
  std::string error = read_matrix_scores(matrix_dir() + "/" + name, letters, scores);
  if (!error.empty()) ADD_FAILURE() << error;
  return scores;
}

ScoreBlock bundled(const std::string &name) {
  ScoreBlock s{};
  std::string error = read_amino_matrix(name, s);
  if (!error.empty()) ADD_FAILURE() << error;
  return s;
}

}  // namespace test_support
