// Checks the matrix-file fuzz targets share: what the reader must hold of
// any matrix it gives back, and of a selection of letters. Each returns what
// is wrong, or null when nothing is.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "letter_case.hpp"
#include "line_count.hpp"
#include "matrix_file.hpp"
#include "score_lambda/score_lambda.h"

namespace fuzzing {

// A matrix as a reader may give it: n in range, n * n scores that are
// finite or -inf, and either no labels or n distinct non-empty ones.
inline const char *matrix_fault(const score_lambda_cli::ScoreMatrix &m) {
  if (m.n < 1 || m.n > SCORE_LAMBDA_MAX_ALPHABET) return "size out of range";
  if (m.scores.size() != static_cast<std::size_t>(m.n) * m.n) return "not n * n scores";
  if (!m.letters.empty() && m.letters.size() != static_cast<std::size_t>(m.n))
    return "letters do not match the size";
  for (std::size_t k = 0; k < m.letters.size(); k++) {
    if (m.letters[k].empty()) return "empty label";
    for (std::size_t i = 0; i < k; i++)
      if (m.letters[i] == m.letters[k]) return "letter repeated";
  }
  for (double s : m.scores)
    if (std::isnan(s) || s == HUGE_VAL) return "score NaN or +inf";
  return nullptr;
}

// `picked` as the selection of the labels `asked`: one letter per label
// asked for, in that order, each equal to it apart from letter case.
inline const char *selection_fault(const score_lambda_cli::ScoreMatrix &picked,
                                   const std::vector<std::string> &asked) {
  if (picked.letters.size() != asked.size() || picked.n != static_cast<int>(asked.size()))
    return "selection not over the labels asked for";
  for (std::size_t k = 0; k < asked.size(); k++)
    if (!score_lambda_cli::same_ignoring_case(picked.letters[k], asked[k]))
      return "selected label differs from the one asked for";
  return nullptr;
}

}  // namespace fuzzing
