#include "gapped/tail_estimate.hpp"

#include <cmath>

namespace gapped {

namespace {

// Rounds of c = ceil(scale / lambda(c)) before the cutoff is taken as it is
// (it settles in two or three; lambda(c) drifts slowly with c).
constexpr int kCutoffRounds = 6;
// An estimate from fewer islands than this does not move the cutoff: its
// lambda is too rough to place it.
constexpr std::int64_t kMinIslandsToMove = 400;

// N and S of one batch at cutoff c.
struct TailSums {
  double islands = 0;  // N
  double excess = 0;   // S
};

TailSums tail_sums(const PeakCounts &counts, int record_from, int cutoff) {
  TailSums t;
  for (std::size_t k = 0; k < counts.size(); k++) {
    int peak = record_from + static_cast<int>(k);
    if (peak < cutoff) continue;
    t.islands += static_cast<double>(counts[k]);
    t.excess += static_cast<double>(counts[k]) * (peak - cutoff);
  }
  return t;
}

// Lambda and K from totals; false when N or S is 0.
bool tail_point(double islands, double excess, double area, int cutoff, double *lambda,
                double *k) {
  if (!(islands > 0) || !(excess > 0) || !(area > 0)) return false;
  *lambda = std::log1p(islands / excess);
  *k = islands * std::exp(*lambda * cutoff) / area;
  return true;
}

}  // namespace

TailEstimate estimate_tail(const std::vector<PeakCounts> &batches, int record_from, int cutoff,
                           double area) {
  TailEstimate e;
  const std::size_t b = batches.size();
  std::vector<TailSums> sums(b);
  double islands = 0, excess = 0;
  for (std::size_t k = 0; k < b; k++) {
    sums[k] = tail_sums(batches[k], record_from, cutoff);
    islands += sums[k].islands;
    excess += sums[k].excess;
  }
  if (b < 2 || !tail_point(islands, excess, area * static_cast<double>(b), cutoff, &e.lambda, &e.k))
    return e;
  e.islands = static_cast<std::int64_t>(islands);
  // Delete-one jackknife: the spread of the estimates without batch k.
  std::vector<double> lambdas(b), ks(b);
  double lambda_mean = 0, k_mean = 0;
  for (std::size_t k = 0; k < b; k++) {
    if (!tail_point(islands - sums[k].islands, excess - sums[k].excess,
                    area * static_cast<double>(b - 1), cutoff, &lambdas[k], &ks[k]))
      return e;
    lambda_mean += lambdas[k];
    k_mean += ks[k];
  }
  lambda_mean /= static_cast<double>(b);
  k_mean /= static_cast<double>(b);
  double lambda_spread = 0, k_spread = 0;
  for (std::size_t k = 0; k < b; k++) {
    lambda_spread += (lambdas[k] - lambda_mean) * (lambdas[k] - lambda_mean);
    k_spread += (ks[k] - k_mean) * (ks[k] - k_mean);
  }
  const double factor = static_cast<double>(b - 1) / static_cast<double>(b);
  e.lambda_error = std::sqrt(factor * lambda_spread);
  e.k_error = std::sqrt(factor * k_spread);
  e.valid = true;
  return e;
}

int choose_cutoff(const std::vector<PeakCounts> &batches, int record_from, int start, double area,
                  double scale) {
  int cutoff = start < record_from ? record_from : start;
  for (int round = 0; round < kCutoffRounds; round++) {
    TailEstimate e = estimate_tail(batches, record_from, cutoff, area);
    if (!e.valid || e.islands < kMinIslandsToMove) break;
    double next = std::ceil(scale / e.lambda);
    int c = next < record_from ? record_from : score_at_most(next);
    if (c == cutoff) break;
    cutoff = c;
  }
  return cutoff;
}

}  // namespace gapped
