// The series sigma in K = delta lambda exp(-2 sigma) / (H (1 - exp(-lambda delta))),
//   sigma = sum over k >= 1 of (1/k) (E[exp(lambda S_k); S_k < 0] + P(S_k >= 0)),
// summed on the score lattice with the distribution of S_k kept on a fixed
// window, and a bound on everything the window and the unsummed terms
// leave out (sigma_series.cpp derives it).
#pragma once

#include <vector>

namespace score_lambda_detail {

// Sigma as far as it was summed, and why it stopped.
struct SigmaSeries {
  enum Outcome {
    kConverged,      // sum within `bound` of sigma, bound <= kSigmaTolerance
    kTooMuchWork,    // the estimate (planned_work) is above the limit: nothing summed
    kLimitReached,   // the limit was reached after `terms` terms
    kCutTooLarge,    // the terms converged but the mass cut off weighs more than
                     // the tolerance (rounding; the window is chosen to make
                     // it a quarter of it)
  };
  Outcome outcome = kTooMuchWork;
  double sum = 0;           // the terms summed; sigma lies in [sum, sum + bound]
  int terms = 0;            // terms summed
  double bound = 0;         // what the terms not summed and the mass left out may add
  double planned_work = 0;  // multiply-adds the estimate asked for
  double work = 0;          // multiply-adds done
  long long window = 0;     // lattice steps of the window
};

// Sigma must be known to within this; K is then within a factor
// exp(2e-12) of the full series.
constexpr double kSigmaTolerance = 1e-12;

// Sigma of the lattice walk whose step is low + a (in units of the span)
// with probability step[a], a = 0..step.size() - 1 (low < 0 < low +
// step.size() - 1, the steps summing to 1). lambda_step and theta_step are
// lambda and theta times the span, with 0 < theta_step < lambda_step and
// dip = E[exp(theta X)] - 1 < 0 (the dip is deepest at the minimum of the
// moment generating function, and the window is narrowest there). Stops
// after the estimate, or when the convolutions would pass max_work
// multiply-adds.
SigmaSeries sum_sigma(const std::vector<double> &step, long long low, double lambda_step,
                      double theta_step, double dip, double max_work);

}  // namespace score_lambda_detail
