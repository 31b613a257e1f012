// Lambda, H and K of a lattice score distribution by a route of their own,
// in long double, as a slow reference for score_lambda_statistics.
//
// The library sums the series sigma. Here sigma comes from the first weak
// descending ladder height L (the first partial sum S_k <= 0, k >= 1): by
// the Spitzer-Baxter identities
//   sum (1/k) E[exp(lambda S_k); S_k <= 0] = -ln(1 - E[exp(lambda L)]),
//   sum (1/k) P(S_k > 0) = -ln P(no S_k > 0 ever),
// and the Wiener-Hopf factorisation at z = 1 gives P(no S_k > 0 ever) =
// E[X] / E[L], so exp(-sigma) = (1 - E[exp(lambda L)]) E[X] / E[L]. L is
// found by running the walk from 0 until it first reaches 0 or below,
// tracking the mass still above 0 (at most rho^k after k steps).
#pragma once

#include <vector>

namespace statistics_reference {

struct Figures {
  long double lambda = 0, entropy = 0, k = 0;
};

// Figures of the n x n row-major `scores` with frequencies p (rows) and q
// (columns), the scores taken as whole multiples of `delta`. Needs a
// negative expected score and a positive score of positive probability.
Figures ladder_figures(const std::vector<double> &scores, const std::vector<double> &p,
                       const std::vector<double> &q, double delta);

}  // namespace statistics_reference
