// Counters of the determinant and inverse evaluations made in the process,
// and of the bisections' batches and predictions, in a build that defines
// SCORE_LAMBDA_COUNT_EVALUATIONS (the benchmark's static copy of the
// library) only; elsewhere they do not exist. Not for concurrent solves:
// the benchmark counts one solve at a time. They count the evaluations a
// solve counts, which are those of the solve on one thread: what threads
// evaluate ahead of the plan is not in them.
#pragma once

#ifdef SCORE_LAMBDA_COUNT_EVALUATIONS
inline long long det_evaluations = 0;
inline long long inverse_evaluations = 0;
inline long long bisection_batches = 0;    // batches the bisections asked for
inline long long predictions_hit = 0;      // later points of a batch that were used
inline long long predictions_missed = 0;   // ... that were not: a new batch began
inline void count_det_evaluations(int count) { det_evaluations += count; }
inline void count_inverse_evaluations(int count) { inverse_evaluations += count; }
inline void count_bisection_batch() { bisection_batches++; }
inline void count_prediction(bool hit) { (hit ? predictions_hit : predictions_missed)++; }
// Grid points whose sign the sign kernel was asked for, and those it proved
// (a group of lanes is proven whole or not at all).
inline long long sign_asked = 0;
inline long long sign_proven = 0;
inline void count_sign_decisions(int lanes, bool proven) {
  sign_asked += lanes;
  if (proven) sign_proven += lanes;
}
#else
inline void count_det_evaluations(int) {}
inline void count_inverse_evaluations(int) {}
inline void count_bisection_batch() {}
inline void count_prediction(bool) {}
inline void count_sign_decisions(int, bool) {}
#endif
