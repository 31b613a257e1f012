// The rule for a score matrix the library takes: the one the solver, the
// evaluation entry and the joint probabilities share, and its shape, which
// the statistics check too.
#pragma once

#include <cstddef>

// The shape every entry checks first: a null pointer ("score matrix pointer
// is null") or an alphabet size outside 1..SCORE_LAMBDA_MAX_ALPHABET gives
// false with the reason in `why` (of `size`; `why` may be null when `size`
// is 0). The scores themselves are not read.
bool valid_shape(const double *scores, int n, char *why, std::size_t size);

// The shape of valid_shape, then a score that is NaN or +inf: false with
// the reason in `why` (of `size`; `why` may be null when `size` is 0). A
// score of -inf is a forbidden pair (its exponential is 0) and is taken.
bool valid_input(const double *scores, int n, char *why, std::size_t size);
