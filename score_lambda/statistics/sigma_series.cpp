// Sigma on a window of the lattice, with a bound on what it leaves out.
//
// Scores are whole multiples of the span, so S_k lives on the integers y
// (score y times the span); write l = lambda_step, t = theta_step for the
// exponents per lattice step, rho = E[exp(t X)] = 1 + dip < 1 and
//   f(y) = min(1, exp(l y)),   T_k = E[f(S_k)],   sigma = sum T_k / k.
// For every y and every 0 <= u <= l, f(y) <= exp(u y): for y >= 0 the right
// side is at least 1, for y < 0 it is at least exp(l y). So
//   (a) T_k <= E[exp(t S_k)] = rho^k, counted twice as before
//       (E[exp(l S); S < 0] <= rho^k and P(S >= 0) <= rho^k): the terms
//       after the m-th add at most 2 rho^(m+1) / ((m+1)(1 - rho)).
//   (b) mass at y of S_j that is left out adds to every later term T_k
//       (k >= j) at most exp(t y) E[exp(t S_(k-j))] = exp(t y) rho^(k-j),
//       so to sigma at most exp(t y) / (j (1 - rho)).
// The sum keeps S_k on a window [lo, hi] of the lattice: S_(k+1) is S_k
// convolved with the step and then cut to the window, each cell of mass m
// cut at y adding m exp(t y) / ((k+1)(1 - rho)) to the bound by (b). Mass
// cut once is gone for good, so the computed terms are each below their
// true values and sigma lies between the sum and the sum plus the bound
// (rounding apart: about 1e-16 per operation, far below the tolerance).
//
// Where the window ends. Below: all the mass ever cut there weighs at most
// exp(t lo) per unit, and at most one unit is ever cut, so it adds at most
// exp(t lo) / (1 - rho). Above: exp(l S_k) is a martingale of mean 1, so
// the mass cut above hi has E[exp(l y)] <= 1 and adds at most
// exp(-(l - t) hi) / (1 - rho). The window puts each of these at a quarter
// of the tolerance and the unsummed terms get the other half: the window
// spans ln(4 / (tol (1 - rho))) (1/t + 1/(l - t)) steps, which does not
// grow with k. So a term costs the window times the steps in use, where the
// whole distribution of S_k grows by the score range at every term and the
// series costs a term count squared; the term count, about
// ln(tol (1 - rho)) / ln(rho), is the same either way.
#include "statistics/sigma_series.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace score_lambda_detail {

namespace {

// exp of anything below this is finite (exp(709.78...) is the largest).
constexpr double kLargestExpArgument = 709;
// Windows of more cells than this are counted as too much work: their
// storage alone would be a gigabyte.
constexpr double kMaxWindowCells = 1 << 26;

// m exp(x) without overflow of exp(x) alone.
double scaled_exp(double m, double x) {
  if (m == 0) return 0;
  return x < kLargestExpArgument ? m * std::exp(x) : std::exp(x + std::log(m));
}

}  // namespace

SigmaSeries sum_sigma(const std::vector<double> &step, long long low, double lambda_step,
                      double theta_step, double dip, double max_work) {
  SigmaSeries s;
  const long long width = static_cast<long long>(step.size()) - 1;  // highest step - low
  const long long high = low + width;
  const double one_minus_rho = -dip;
  const double log_rho = std::log1p(dip);

  std::vector<std::size_t> used;  // the steps of positive probability
  for (std::size_t a = 0; a < step.size(); a++)
    if (step[a] > 0) used.push_back(a);

  // The window and the estimate of the terms (the bound of (a) without its
  // 1/(m+1), so never short) and of the work.
  const double reach = std::log(4 / (kSigmaTolerance * one_minus_rho));
  const double below = std::ceil(reach / theta_step);
  const double above = std::ceil(reach / (lambda_step - theta_step));
  const double lo_d = std::min(static_cast<double>(low), -below);
  const double hi_d = std::max(static_cast<double>(high), above);
  const double window_d = hi_d - lo_d + 1;
  const double planned_terms = std::ceil(std::log(kSigmaTolerance * one_minus_rho / 4) / log_rho);
  s.planned_work = planned_terms * window_d * static_cast<double>(used.size());
  s.window = window_d < kMaxWindowCells ? static_cast<long long>(window_d) : 0;
  if (!(s.planned_work <= max_work) || !(window_d <= kMaxWindowCells)) return s;

  const long long lo = static_cast<long long>(lo_d), hi = static_cast<long long>(hi_d);
  const std::size_t cells = static_cast<std::size_t>(hi - lo + 1);
  const std::size_t shift = static_cast<std::size_t>(-low);  // S_(k+1) cell j is next[j + shift]
  // weight[j] = f(lo + j), the weight of window cell j in T_k.
  std::vector<double> weight(cells, 1.0);
  for (std::size_t j = 0; j < cells; j++) {
    long long y = lo + static_cast<long long>(j);
    if (y < 0) weight[j] = std::exp(lambda_step * static_cast<double>(y));
  }
  std::vector<double> mu(cells, 0.0);  // S_k on the window: cell j is lattice point lo + j
  std::vector<double> next(cells + static_cast<std::size_t>(width), 0.0);
  for (std::size_t a = 0; a < step.size(); a++)
    mu[static_cast<std::size_t>(low - lo) + a] = step[a];
  std::size_t first = static_cast<std::size_t>(low - lo);  // occupied cells first..last
  std::size_t last = static_cast<std::size_t>(high - lo);

  double cut = 0;  // the bound (b) so far
  for (int k = 1;; k++) {
    if (k > 1) {
      const std::size_t occupied = last - first + 1;
      const double cost = static_cast<double>(occupied) * static_cast<double>(used.size());
      if (s.work + cost > max_work) {
        s.outcome = SigmaSeries::kLimitReached;
        return s;
      }
      s.work += cost;
      // S_k convolved with the step: next[i + a] is lattice point lo + i + low + a.
      std::fill(next.begin() + static_cast<std::ptrdiff_t>(first),
                next.begin() + static_cast<std::ptrdiff_t>(last + 1 + width), 0.0);
      for (std::size_t a : used) {
        const double pa = step[a];
        double *to = next.data() + a;
        for (std::size_t i = first; i <= last; i++) to[i] += mu[i] * pa;
      }
      // Cut to the window: next[e] is lattice point lo + low + e, window
      // cell e - shift.
      double cut_mass = 0;
      const std::size_t e_first = first, e_last = last + static_cast<std::size_t>(width);
      auto cut_weight = [&](std::size_t e) {  // exp(t y) at the lattice point of next[e]
        return theta_step * static_cast<double>(lo + low + static_cast<long long>(e));
      };
      for (std::size_t e = e_first; e <= e_last && e < shift; e++)
        cut_mass += scaled_exp(next[e], cut_weight(e));
      for (std::size_t e = std::max(e_first, cells + shift); e <= e_last; e++)
        cut_mass += scaled_exp(next[e], cut_weight(e));
      cut += cut_mass / (static_cast<double>(k) * one_minus_rho);
      first = e_first > shift ? e_first - shift : 0;
      last = std::min(e_last - shift, cells - 1);
      std::memcpy(mu.data() + first, next.data() + first + shift,
                  (last - first + 1) * sizeof(double));
    }
    double term = 0;  // T_k of what the window holds
    for (std::size_t j = first; j <= last; j++) term += mu[j] * weight[j];
    s.sum += term / k;
    s.terms = k;
    const double tail = 2 * std::exp((k + 1) * log_rho) / ((k + 1) * one_minus_rho);
    s.bound = tail + cut;
    if (tail <= kSigmaTolerance / 2) {
      s.outcome = s.bound <= kSigmaTolerance ? SigmaSeries::kConverged : SigmaSeries::kCutTooLarge;
      return s;
    }
  }
}

}  // namespace score_lambda_detail
