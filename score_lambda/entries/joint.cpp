// Joint pair probabilities at a given lambda, formed as the solver forms them.
#include <cmath>

#include "solver/score_input.hpp"
#include "score_lambda/score_lambda.h"

// Fills the n by n array `joint`, row by row, with exp(lambda * score) * p[i] * q[j]; a refused
// call leaves it untouched.
extern "C" score_lambda_status score_lambda_joint(const double *scores, int n, double lambda,
                                                  const double *p, const double *q,
                                                  double *joint) {
  if (p == nullptr || q == nullptr || joint == nullptr) return SCORE_LAMBDA_BAD_INPUT;
  if (!valid_input(scores, n, nullptr, 0) || !std::isfinite(lambda)) return SCORE_LAMBDA_BAD_INPUT;
  // With score 0 and p[i] = q[j] = 0.25 the entry is 1 * 0.25 * 0.25 = 0.0625.
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      joint[i * n + j] = (std::exp(scores[i * n + j] * lambda) * p[i]) * q[j];
  return SCORE_LAMBDA_OK;
}
