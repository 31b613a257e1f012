#include "ladder_reference.hpp"

#include <cmath>
#include <cstddef>
#include <map>

namespace statistics_reference {

namespace {

// The walk is followed until the mass that has not yet come down to 0 or
// below is under this; a cell above the cut has P(ever there) <=
// exp(-lambda y) below it too.
constexpr long double kMassLeft = 1e-20L;
// ln(1 / kMassLeft), rounded up.
constexpr long double kCutExponent = 46;
// Halvings of the bisections for theta and lambda: far past long double.
constexpr int kHalvings = 200;

struct Step {
  long long y;     // whole multiples of delta
  long double p;   // P(X = y delta)
};

long double mgf(const std::vector<Step> &x, long double t) {  // E[exp(t X)], t per lattice step
  long double sum = 0;
  for (const Step &s : x) sum += s.p * std::exp(t * static_cast<long double>(s.y));
  return sum;
}

long double mgf_slope(const std::vector<Step> &x, long double t) {
  long double sum = 0;
  for (const Step &s : x)
    sum += s.p * static_cast<long double>(s.y) * std::exp(t * static_cast<long double>(s.y));
  return sum;
}

}  // namespace

Figures ladder_figures(const std::vector<double> &scores, const std::vector<double> &p,
                       const std::vector<double> &q, double delta) {
  const std::size_t n = p.size();
  long double p_sum = 0, q_sum = 0;
  for (std::size_t i = 0; i < n; i++) {
    p_sum += p[i];
    q_sum += q[i];
  }
  std::map<long long, long double> by_score;
  for (std::size_t i = 0; i < n; i++)
    for (std::size_t j = 0; j < n; j++) {
      long double w = (p[i] / p_sum) * (q[j] / q_sum);
      if (w > 0) by_score[std::llround(scores[i * n + j] / delta)] += w;
    }
  std::vector<Step> x;
  for (const auto &e : by_score) x.push_back({e.first, e.second});
  const long long low = x.front().y, high = x.back().y;

  // Lambda per lattice step: M falls to its minimum at theta, then climbs
  // through 1 at lambda; hi has M > 1.
  long double hi = 1;
  while (mgf(x, hi) <= 1) hi *= 2;
  long double a = 0, b = hi;
  for (int k = 0; k < kHalvings; k++) {
    long double m = (a + b) / 2;
    (mgf_slope(x, m) < 0 ? a : b) = m;
  }
  a = (a + b) / 2;
  b = hi;
  for (int k = 0; k < kHalvings; k++) {
    long double m = (a + b) / 2;
    (mgf(x, m) < 1 ? a : b) = m;
  }
  const long double lambda_step = (a + b) / 2;

  Figures f;
  f.lambda = lambda_step / delta;
  // H = lambda E[X exp(lambda X)]; the spans of lambda and X cancel.
  f.entropy = lambda_step * mgf_slope(x, lambda_step);

  // The ladder height: u[y] is the mass at 1..top that has stayed above 0.
  const long long top = static_cast<long long>(std::ceil(kCutExponent / lambda_step)) + high;
  std::vector<long double> u(static_cast<std::size_t>(top) + 1, 0.0L), next(u.size());
  std::vector<long double> ladder(static_cast<std::size_t>(-low) + 1, 0.0L);  // ladder[-y], y <= 0
  for (const Step &s : x) {
    if (s.y <= 0)
      ladder[static_cast<std::size_t>(-s.y)] += s.p;
    else
      u[static_cast<std::size_t>(s.y)] += s.p;
  }
  for (;;) {
    long double left = 0;
    for (long double m : u) left += m;
    if (left < kMassLeft) break;
    std::fill(next.begin(), next.end(), 0.0L);
    for (long long y = 1; y <= top; y++) {
      long double m = u[static_cast<std::size_t>(y)];
      if (m == 0) continue;
      for (const Step &s : x) {
        long long z = y + s.y;
        if (z <= 0)
          ladder[static_cast<std::size_t>(-z)] += m * s.p;
        else if (z <= top)
          next[static_cast<std::size_t>(z)] += m * s.p;
      }
    }
    u.swap(next);
  }
  long double e_ladder = 0, mean_ladder = 0, mean_step = 0;
  for (std::size_t d = 0; d < ladder.size(); d++) {
    e_ladder += ladder[d] * std::exp(-lambda_step * static_cast<long double>(d));
    mean_ladder -= ladder[d] * static_cast<long double>(d);
  }
  for (const Step &s : x) mean_step += s.p * static_cast<long double>(s.y);
  const long double exp_minus_sigma = (1 - e_ladder) * mean_step / mean_ladder;
  // K = delta lambda exp(-2 sigma) / (H (1 - exp(-lambda delta))).
  f.k = lambda_step * exp_minus_sigma * exp_minus_sigma /
        (f.entropy * -std::expm1(-lambda_step));
  return f;
}

}  // namespace statistics_reference
