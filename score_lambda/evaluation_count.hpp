// Counters of determinant and inverse evaluations, for the benchmark's
// figures of work per call. They exist only in a build that defines
// SCORE_LAMBDA_COUNT_EVALUATIONS (the benchmark's static copy of the
// library); elsewhere the count functions are empty and leave no code.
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
