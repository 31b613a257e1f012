// The peer of score_lambda_statistics in the benchmark: K written straight
// from its definition, as a user with the formula in hand would write it.
//
//   K = delta lambda exp(-2 sigma) / (H (1 - exp(-lambda delta))),
//   sigma = sum over k >= 1 of (1/k) (E[exp(lambda S_k); S_k < 0] + P(S_k >= 0)),
//
// with the distribution of S_k on the lattice in one contiguous array that
// grows by the score range at every term (S_(k+1) = S_k convolved with the
// step, every step of the range, zero or not), and the library's former
// truncation rule: stop once 2 rho^(m+1) / ((m+1)(1 - rho)), with rho the
// minimum of E[exp(theta X)], is below 1e-12. Lambda and theta by
// bisection; exp(lambda y) from a table. Only for the benchmark: no checks, no limits.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace score_lambda_bench {

struct PlainFigures {
  double lambda = 0, k = 0, entropy = 0, sigma = 0;
  int terms = 0;
};

// Halvings of the bisections for theta and lambda.
inline constexpr int kPlainHalvings = 100;
// The series stops when the terms left add at most this.
inline constexpr double kPlainTolerance = 1e-12;

// Figures of the n x n row-major `scores` (whole multiples of `delta`) with
// frequencies p (rows) and q (columns), each summing to 1.
inline PlainFigures plain_figures(const double *scores, int n, const double *p, const double *q,
                                  double delta) {
  // step[a] = P(X = (low + a) delta).
  long long low = 0, high = 0;
  for (int k = 0; k < n * n; k++) {
    long long y = std::llround(scores[k] / delta);
    if (k == 0 || y < low) low = y;
    if (k == 0 || y > high) high = y;
  }
  std::vector<double> step(static_cast<std::size_t>(high - low + 1), 0.0);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      step[static_cast<std::size_t>(std::llround(scores[i * n + j] / delta) - low)] += p[i] * q[j];

  // E[exp(t X)] and its slope, t per lattice step.
  auto mgf = [&](double t) {
    double sum = 0;
    for (std::size_t a = 0; a < step.size(); a++)
      sum += step[a] * std::exp(t * static_cast<double>(low + static_cast<long long>(a)));
    return sum;
  };
  auto slope = [&](double t) {
    double sum = 0;
    for (std::size_t a = 0; a < step.size(); a++) {
      double y = static_cast<double>(low + static_cast<long long>(a));
      sum += step[a] * y * std::exp(t * y);
    }
    return sum;
  };
  double hi = 1;
  while (mgf(hi) <= 1) hi *= 2;
  double lo = 0, up = hi;
  for (int k = 0; k < kPlainHalvings; k++) {
    double m = (lo + up) / 2;
    (slope(m) < 0 ? lo : up) = m;
  }
  const double theta = (lo + up) / 2, rho = mgf(theta);
  lo = theta;
  up = hi;
  for (int k = 0; k < kPlainHalvings; k++) {
    double m = (lo + up) / 2;
    (mgf(m) < 1 ? lo : up) = m;
  }
  const double lambda = (lo + up) / 2;  // per lattice step

  PlainFigures f;
  f.lambda = lambda / delta;
  f.entropy = lambda * slope(lambda);
  std::vector<double> sk = step, next;
  std::vector<double> below(1, 1.0);  // below[m] = exp(-lambda m), made as needed
  for (int k = 1;; k++) {
    if (k > 1) {
      next.assign(sk.size() + step.size() - 1, 0.0);
      for (std::size_t i = 0; i < sk.size(); i++)
        for (std::size_t a = 0; a < step.size(); a++) next[i + a] += sk[i] * step[a];
      sk.swap(next);
    }
    const long long first = static_cast<long long>(k) * low;  // lattice point of sk[0]
    double term = 0;
    for (std::size_t i = 0; i < sk.size(); i++) {
      long long y = first + static_cast<long long>(i);
      if (y >= 0) {
        term += sk[i];
        continue;
      }
      std::size_t m = static_cast<std::size_t>(-y);
      while (below.size() <= m)
        below.push_back(std::exp(-lambda * static_cast<double>(below.size())));
      term += sk[i] * below[m];
    }
    f.sigma += term / k;
    f.terms = k;
    if (2 * std::pow(rho, k + 1) / ((k + 1) * (1 - rho)) <= kPlainTolerance) break;
  }
  f.k = lambda * std::exp(-2 * f.sigma) / (f.entropy * -std::expm1(-lambda));
  return f;
}

}  // namespace score_lambda_bench
