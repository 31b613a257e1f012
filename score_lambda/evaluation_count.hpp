// Counters of the determinant and inverse evaluations made in the process,
// in a build that defines SCORE_LAMBDA_COUNT_EVALUATIONS (the benchmark's
// static copy of the library) only; elsewhere they do not exist. Not for
// concurrent solves: the benchmark counts one solve at a time.
#pragma once

#ifdef SCORE_LAMBDA_COUNT_EVALUATIONS
inline long long det_evaluations = 0;
inline long long inverse_evaluations = 0;
inline void count_det_evaluations(int count) { det_evaluations += count; }
inline void count_inverse_evaluations(int count) { inverse_evaluations += count; }
#else
inline void count_det_evaluations(int) {}
inline void count_inverse_evaluations(int) {}
#endif
