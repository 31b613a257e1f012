/*
 * Meters the evaluations of a solve. Each batch passes through spend, the evaluation counters,
 * evaluations_ and then report, so the limit stops a batch before its work, while a cancellation
 * comes after its results are written. Both leave by throwing SolveStop.
 */
#include "solve_context.hpp"

#include <cmath>

#include "evaluation_count.hpp"
#include "solve_stop.hpp"

namespace {

// No score of mat_b[1..n][1..n] is NaN, and every row holds a finite score
// of 0 or more.
bool rows_keep_one(const double **mat_b, int n) {
  for (int i = 1; i <= n; i++) {
    bool one = false;
    for (int j = 1; j <= n; j++) {
      if (std::isnan(mat_b[i][j])) return false;
      // For a lambda of 0 or more, such a score has an exponential of at least 1, so its row
      // cannot underflow to all zeros. Scores of -inf may stand beside it.
      one = one || (mat_b[i][j] >= 0 && std::isfinite(mat_b[i][j]));
    }
    if (!one) return false;
  }
  return true;
}

}  // namespace

SolveContext::SolveContext(const double **mat_b, int n)
    : mat_b_(mat_b),
      n_(n),
      rows_keep_one_(rows_keep_one(mat_b, n)),
      work_(n),
      kernels_(mat_b, classes_, work_),
      evaluations_(&kernels_) {
  classify_scores(mat_b, n, &classes_);
}

void SolveContext::spend(int count) {
  // A batch is refused whole: with limit 10 and done 8, two more pass, but three throw and done
  // stays 8.
  if (limit != kNoEvaluationLimit && limit - done < count)
    throw SolveStop(SCORE_LAMBDA_TOO_EXPENSIVE, "evaluation limit reached");
  done += count;
}

void SolveContext::report() {
  if (observer == nullptr) return;
  // An estimate that proves too low is replaced by done, so progress never exceeds the total.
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

void SolveContext::determinants_in_groups(const double *lambdas, int count, double *dets,
                                          int lanes) {
  for (int first = 0; first < count; first += kMaxLanes) {
    int size = count - first < kMaxLanes ? count - first : kMaxLanes;
    determinants(lambdas + first, size, dets + first, lanes);
  }
}

void SolveContext::inverse_sums_in_groups(const double *lambdas, int count, Sum *sums,
                                          double *const *p, double *const *q, int lanes) {
  for (int first = 0; first < count; first += kMaxLanes) {
    int size = count - first < kMaxLanes ? count - first : kMaxLanes;
    // A null p or q is passed on as null, not offset into a bad pointer.
    inverse_sums(lambdas + first, size, sums + first, p != nullptr ? p + first : nullptr,
                 q != nullptr ? q + first : nullptr, lanes);
  }
}
