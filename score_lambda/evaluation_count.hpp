// Where determinant and inverse evaluations are made, they are counted
// here: against the calling thread's evaluation budget, and, in a build
// that defines SCORE_LAMBDA_COUNT_EVALUATIONS (the benchmark's static copy
// of the library), in counters of work per call.
//
// The budget is the number of evaluations the solve in progress on this
// thread may still make. It is unlimited unless the diagnostic entry has
// set it for the length of its call, so the driver and the stages run as
// if it did not exist: one thread-local compare per evaluation or batch.
// A solve that would go past its budget ends through nrerror with
// kEvaluationLimitText before making the evaluation.
#pragma once

#include "nrutil.hpp"

// evaluations_left when the thread's solves have no limit.
inline constexpr long long kNoEvaluationLimit = -1;
inline thread_local long long evaluations_left = kNoEvaluationLimit;

// Middle line of the fatal report of a spent budget.
inline constexpr char kEvaluationLimitText[] = "evaluation limit reached";

[[noreturn, gnu::cold, gnu::noinline]] inline void evaluation_limit_reached() {
  nrerror(kEvaluationLimitText);
}

// Takes `count` evaluations from the budget, or ends the solve when fewer
// are left.
inline void spend_evaluations(int count) {
  if (evaluations_left != kNoEvaluationLimit) {
    if (evaluations_left < count) evaluation_limit_reached();
    evaluations_left -= count;
  }
}

#ifdef SCORE_LAMBDA_COUNT_EVALUATIONS
inline long long det_evaluations = 0;
inline long long inverse_evaluations = 0;
inline void count_det_evaluations(int count) {
  spend_evaluations(count);
  det_evaluations += count;
}
inline void count_inverse_evaluations(int count) {
  spend_evaluations(count);
  inverse_evaluations += count;
}
#else
inline void count_det_evaluations(int count) { spend_evaluations(count); }
inline void count_inverse_evaluations(int count) { spend_evaluations(count); }
#endif
