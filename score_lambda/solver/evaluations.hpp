// The evaluation seam: how the scans and bisections get determinants and
// inverse sums of exp(lambda * S). The solve's context owns one and calls it
// through this interface only; production uses the lane kernels
// (kernel_evaluations.hpp), tests script it.
#pragma once

#include "interface/records.hpp"

// Most lambdas one call takes.
const int kMaxLanes = 4;
// Most midpoints one bisection batch covers: two calls' worth.
const int kMaxBisectionDepth = 2 * kMaxLanes;
// Most midpoints a bisection evaluates at once on a solve's threads (its
// counted batches stay at most kMaxBisectionDepth).
const int kMaxSpreadDepth = 16 * kMaxLanes;

class Evaluations {
 public:
  virtual ~Evaluations() = default;

  // Widest group this evaluator runs side by side: 1, 2 or 4.
  virtual int widest() const = 0;

  // dets[l] = det exp(lambdas[l] * S) for l < count <= kMaxLanes, made in
  // groups of `lanes` (1 or widest()).
  virtual void determinants(const double *lambdas, int count, double *dets, int lanes) = 0;

  // sums[l] = the inverse sum at lambdas[l] with its flag; p[l] and q[l],
  // where not null, receive the column and row sums of the inverse (1..n).
  // Same counts and groups as determinants.
  virtual void inverse_sums(const double *lambdas, int count, Sum *sums, double *const *p,
                            double *const *q, int lanes) = 0;

  // As inverse_sums, for a caller that needs of lambdas[l] only the sign
  // of (sum - 1) where exact[l] comes out false: sums[l].value is then a
  // stand-in whose (value - 1) has the sign, neither 0 nor NaN, of the
  // inverse sum's minus 1, and its flag means nothing. Only lambdas whose
  // p[l] and q[l] are both null may come out so; where exact[l] is true,
  // sums[l] is what inverse_sums gives. By default every one is exact.
  virtual void inverse_signs(const double *lambdas, int count, Sum *sums, double *const *p,
                             double *const *q, int lanes, bool *exact) {
    inverse_sums(lambdas, count, sums, p, q, lanes);
    for (int l = 0; l < count; l++) exact[l] = true;
  }
};
