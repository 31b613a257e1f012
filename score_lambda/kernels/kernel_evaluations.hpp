// The production evaluations: determinants and inverse sums of
// exp(lambda * S) at up to kMaxLanes lambdas side by side in SIMD lanes (4
// with AVX2, else 2), each lane giving the same bits as one evaluation on
// its own. One source serves every width: the exponentiated-matrix fill,
// the LU kernel (lu_kernel.hpp) and the inverse kernel (inverse_kernel.hpp)
// are written over the lane type, and the width is chosen once, when the
// evaluator is made. All scratch comes from the solve's workspace.
#pragma once

#include <cstdint>

#include "solver/evaluations.hpp"
#include "kernels/score_classes.hpp"
#include "kernels/workspace.hpp"

class KernelEvaluations final : public Evaluations {
 public:
  // Evaluates mat_b[1..n][1..n], n = classes.n, in `work`; both must
  // outlive the evaluator.
  KernelEvaluations(const double **mat_b, const ScoreClasses &classes, Workspace &work);

  int widest() const override { return widest_; }
  void determinants(const double *lambdas, int count, double *dets, int lanes) override;
  void inverse_sums(const double *lambdas, int count, Sum *sums, double *const *p,
                    double *const *q, int lanes) override;
  void inverse_signs(const double *lambdas, int count, Sum *sums, double *const *p,
                     double *const *q, int lanes, bool *exact) override;

  // One lambda in the caller's a[1..n][1..n], which is left holding the LU
  // factors (the one-lane instance of the kernels); the inverse sum also
  // leaves its column sums in p[1..n] and its row sums in q[1..n].
  double determinant_in(double **a, double lambda);
  Sum inverse_sum_in(double **a, double lambda, double *p, double *q);

  // a[1..n][1..n] = exp(mat_b * lambda), the doubles every evaluation uses.
  void exponentiate_in(double **a, double lambda);

 private:
  // slot_of_[(i - 1) * n + (j - 1)]: the class of entry (i, j) times
  // kMaxLanes, where its lanes sit in the table of exponentials; made on
  // first use, once the classes are known.
  const std::uint8_t *slots();

  const double **mat_b_;
  const ScoreClasses &classes_;
  Workspace &work_;
  int widest_;
  int slots_for_ = 0;  // the class count slot_of_ was made for (0: not made)
  std::uint8_t slot_of_[kMaxClassifiedAlphabet * kMaxClassifiedAlphabet];
};

// Lanes of the widest path this processor runs: 4 with AVX2, else 2.
int widest_lanes();
