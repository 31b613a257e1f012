// Comparing two results of the diagnostic entry bit for bit.
#pragma once

#include <cstring>
#include <string>

#include "score_lambda/score_lambda.h"

namespace test_support {

// The first field in which `got` differs from `want`, or "" when none does.
// Doubles and arrays compare by their bytes, every element of every array.
inline std::string first_difference(const score_lambda_result &got,
                                    const score_lambda_result &want) {
#define SCORE_LAMBDA_SAME(field) \
  if (std::memcmp(&got.field, &want.field, sizeof got.field) != 0) return #field
  SCORE_LAMBDA_SAME(status);
  SCORE_LAMBDA_SAME(lambda);
  SCORE_LAMBDA_SAME(upper_bound);
  SCORE_LAMBDA_SAME(det_zeros);
  SCORE_LAMBDA_SAME(zeros);
  SCORE_LAMBDA_SAME(letter);
  SCORE_LAMBDA_SAME(undetermined);
  SCORE_LAMBDA_SAME(evaluations);
  SCORE_LAMBDA_SAME(n);
  SCORE_LAMBDA_SAME(p);
  SCORE_LAMBDA_SAME(q);
  SCORE_LAMBDA_SAME(relative_entropy);
  SCORE_LAMBDA_SAME(expected_score);
  SCORE_LAMBDA_SAME(n_candidates);
  SCORE_LAMBDA_SAME(candidates_found);
  SCORE_LAMBDA_SAME(candidates);
  SCORE_LAMBDA_SAME(message);
#undef SCORE_LAMBDA_SAME
  return "";
}

}  // namespace test_support
