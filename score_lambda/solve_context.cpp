#include "solve_context.hpp"

#include "evaluation_count.hpp"
#include "solve_stop.hpp"

SolveContext::SolveContext(const double **mat_b, int n)
    : mat_b_(mat_b), n_(n), work_(n), kernels_(mat_b, classes_, work_), evaluations_(&kernels_) {
  classify_scores(mat_b, n, &classes_);
}

void SolveContext::spend(int count) {
  if (limit != kNoEvaluationLimit && limit - done < count)
    throw SolveStop(SCORE_LAMBDA_TOO_EXPENSIVE, "evaluation limit reached");
  done += count;
}

void SolveContext::report() {
  if (observer == nullptr) return;
  long long total = estimate > done ? estimate : done;
  if (!observer->evaluated(done, total))
    throw SolveStop(SCORE_LAMBDA_CANCELLED, "cancelled by the progress callback");
}

void SolveContext::determinants(const double *lambdas, int count, double *dets, int lanes) {
  spend(count);
  count_det_evaluations(count);
  evaluations_->determinants(lambdas, count, dets, lanes);
  report();
}

void SolveContext::inverse_sums(const double *lambdas, int count, Sum *sums, double *const *p,
                                double *const *q, int lanes) {
  spend(count);
  count_inverse_evaluations(count);
  evaluations_->inverse_sums(lambdas, count, sums, p, q, lanes);
  report();
}
