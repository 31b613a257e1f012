#include "gapped/tail_estimate.hpp"

#include <algorithm>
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

// S counts whole blocks of `span` above the cutoff.
TailSums tail_sums(const PeakCounts &counts, int record_from, int cutoff, int span) {
  TailSums t;
  for (std::size_t k = 0; k < counts.size(); k++) {
    int peak = record_from + static_cast<int>(k);
    if (peak < cutoff) continue;
    t.islands += static_cast<double>(counts[k]);
    t.excess += static_cast<double>(counts[k]) * ((peak - cutoff) / span);
  }
  return t;
}

// Lambda and K from totals; false when N or S is 0.
bool tail_point(double islands, double excess, double area, int cutoff, int span, double *lambda,
                double *k) {
  if (!(islands > 0) || !(excess > 0) || !(area > 0)) return false;
  *lambda = std::log1p(islands / excess) / span;
  *k = islands * std::exp(*lambda * cutoff) / area;
  return true;
}

// The spread a geometric tail of `islands` peaks in blocks of `span` allows
// in lambda, and with it that of K at `cutoff`: the least standard errors
// reported.
void least_errors(double lambda, double k, double islands, int cutoff, int span,
                  double *lambda_error, double *k_error) {
  const double spread = 2 * std::sinh(lambda * span / 2) / (span * std::sqrt(islands));
  *lambda_error = spread;
  *k_error = k * std::sqrt(1 / islands + static_cast<double>(cutoff) * cutoff * spread * spread);
}

// The rates of the drift fit, in units of lambda: b from kMinRate to
// kMaxRate in steps of kRateStep (the 2001 paper's b of about 0.75 lies
// well inside).
constexpr double kMinRate = 0.3;
constexpr double kMaxRate = 2.0;
constexpr double kRateStep = 0.01;

// Islands (N) and sum of peaks (P) of one batch at or above each cutoff of
// low .. high: index c - low.
struct WindowSums {
  std::vector<double> islands, peaks;
};

void add_window(const PeakCounts &counts, int record_from, int low, int high, WindowSums *w) {
  double islands = 0, peaks = 0;
  for (std::size_t k = counts.size(); k-- > 0;) {
    const int peak = record_from + static_cast<int>(k);
    if (peak < low) break;
    islands += static_cast<double>(counts[k]);
    peaks += static_cast<double>(counts[k]) * peak;
    if (peak <= high) {
      w->islands[peak - low] += islands;
      w->peaks[peak - low] += peaks;
    }
  }
  // Cutoffs above the highest peak recorded keep their zeros; those between
  // it and the counts' end were filled on the way down.
}

// y = u + a g by least squares with weights w; false when the points do not
// fix both.
bool weighted_line(const std::vector<double> &g, const std::vector<double> &y,
                   const std::vector<double> &w, double *u, double *a, double *residual) {
  double sw = 0, sg = 0, sy = 0, sgg = 0, sgy = 0;
  for (std::size_t i = 0; i < g.size(); i++) {
    sw += w[i];
    sg += w[i] * g[i];
    sy += w[i] * y[i];
    sgg += w[i] * g[i] * g[i];
    sgy += w[i] * g[i] * y[i];
  }
  const double det = sw * sgg - sg * sg;
  if (!(det > 0)) return false;
  *a = (sw * sgy - sg * sy) / det;
  *u = (sy - *a * sg) / sw;
  double r = 0;
  for (std::size_t i = 0; i < g.size(); i++) {
    const double d = y[i] - *u - *a * g[i];
    r += w[i] * d * d;
  }
  *residual = r;
  return true;
}

// The lowest cutoff of a fit, its islands and its plain lambda, and how
// badly lambda(c) misses the fitted curve: the weighted residual per degree
// of freedom (below 1 when the drift is a settling exponential, since the
// tails above nearby cutoffs share their islands).
struct FirstPoint {
  int cutoff = 0;
  double islands = 0, lambda = 0;
  double misfit = 0;
  bool rate_at_end = false;  // the best rate lies at an end of the grid
};

// The drift fit of one set of window sums (of counted area `area`): lambda
// and K, and its lowest cutoff; false when too few cutoffs have islands
// enough or the fit leaves lambda or K <= 0.
bool drift_fit(const WindowSums &w, int low, double area, double lambda_unit, double *lambda,
               double *k, FirstPoint *first) {
  std::vector<int> cutoffs;
  std::vector<double> counts, lambdas, weights;
  for (std::size_t i = 0; i < w.islands.size(); i++) {
    const int c = low + static_cast<int>(i);
    const double n = w.islands[i], excess = w.peaks[i] - c * n;
    if (n < kMinFitIslands || !(excess > 0)) continue;
    const double l = std::log1p(n / excess);
    const double spread = 2 * std::sinh(l / 2);
    cutoffs.push_back(c);
    counts.push_back(n);
    lambdas.push_back(l);
    weights.push_back(n / (spread * spread));
  }
  if (static_cast<int>(cutoffs.size()) < kMinFitPoints || !(area > 0)) return false;
  const std::size_t m = cutoffs.size();
  std::vector<double> g(m), best_g;
  double best = 0;
  int best_step = -1;
  const int steps = static_cast<int>(std::lround((kMaxRate - kMinRate) / kRateStep));
  for (int step = 0; step <= steps; step++) {
    const double beta = (kMinRate + step * kRateStep) * lambda_unit;
    for (std::size_t i = 0; i < m; i++) g[i] = std::exp(-beta * (cutoffs[i] - low));
    double u, a, r;
    if (!weighted_line(g, lambdas, weights, &u, &a, &r)) continue;
    if (best_step < 0 || r < best) {
      best_step = step;
      best = r;
      best_g = g;
      *lambda = u;
    }
  }
  if (best_step < 0) return false;
  first->misfit = best / static_cast<double>(m - 3);
  first->rate_at_end = best_step == 0 || best_step >= steps;
  if (!(*lambda > 0)) return false;
  std::vector<double> ks(m), k_weights(m);
  for (std::size_t i = 0; i < m; i++) {
    ks[i] = counts[i] * std::exp(*lambda * cutoffs[i]) / area;
    k_weights[i] = counts[i] / (ks[i] * ks[i]);
  }
  double a, r;
  if (!weighted_line(best_g, ks, k_weights, k, &a, &r) || !(*k > 0)) return false;
  first->cutoff = cutoffs[0];
  first->islands = counts[0];
  first->lambda = lambdas[0];
  return true;
}


}  // namespace

double jackknife_error(const std::vector<double> &x) {
  const double n = static_cast<double>(x.size());
  double mean = 0;
  for (double v : x) mean += v;
  mean /= n;
  double spread = 0;
  for (double v : x) spread += (v - mean) * (v - mean);
  return std::sqrt((n - 1) / n * spread);
}

TailEstimate estimate_fitted(const std::vector<PeakCounts> &batches, int record_from, int low,
                             int high, double area, double lambda_unit) {
  TailEstimate e;
  const std::size_t b = batches.size();
  const std::size_t groups = std::min(b, kFitGroups);
  if (groups < 2 || low < record_from || high <= low || !(lambda_unit > 0)) return e;
  const std::size_t width = static_cast<std::size_t>(high - low + 1);
  std::vector<WindowSums> group_sums(groups, WindowSums{std::vector<double>(width, 0.0),
                                                        std::vector<double>(width, 0.0)});
  std::vector<double> group_batches(groups, 0);
  WindowSums total{std::vector<double>(width, 0.0), std::vector<double>(width, 0.0)};
  for (std::size_t k = 0; k < b; k++) {
    const std::size_t group = k * groups / b;
    add_window(batches[k], record_from, low, high, &group_sums[group]);
    group_batches[group] += 1;
  }
  for (const WindowSums &w : group_sums)
    for (std::size_t i = 0; i < width; i++) {
      total.islands[i] += w.islands[i];
      total.peaks[i] += w.peaks[i];
    }
  const double batches_in_all = static_cast<double>(b);
  FirstPoint first;
  const bool fitted =
      drift_fit(total, low, area * batches_in_all, lambda_unit, &e.lambda, &e.k, &first);
  if (first.misfit > kMaxMisfit) {
    e.misfit = true;
    return e;
  }
  // A rate at an end of the grid is not fixed by the data: the fit would
  // extrapolate with a rate it did not find. Some replicates may reach an
  // end while the whole data do not; when many do, they share that rate
  // and understate the spread.
  if (!fitted || first.rate_at_end) return e;
  e.islands = static_cast<std::int64_t>(first.islands);
  std::vector<double> lambdas(groups), ks(groups);
  std::size_t at_end = 0;
  WindowSums replicate = total;
  for (std::size_t j = 0; j < groups; j++) {
    for (std::size_t i = 0; i < width; i++) {
      replicate.islands[i] = total.islands[i] - group_sums[j].islands[i];
      replicate.peaks[i] = total.peaks[i] - group_sums[j].peaks[i];
    }
    FirstPoint point;
    if (!drift_fit(replicate, low, area * (batches_in_all - group_batches[j]), lambda_unit,
                   &lambdas[j], &ks[j], &point))
      return e;
    if (point.rate_at_end) at_end++;
  }
  if (static_cast<double>(at_end) > kMaxShareAtEnd * static_cast<double>(groups)) return e;
  // The fit knows the limit no better than the islands above the top of
  // its window do: beyond it there is only the fitted curve. Its errors
  // are never below theirs. (The jackknife alone undercuts them where the
  // fitted rate is high: the replicates then share a short extrapolation,
  // and over 30 seeds of 11/1 its errors came out half the spread.)
  std::size_t top = width;
  for (std::size_t i = width; i-- > 0;) {
    const double c = static_cast<double>(low) + static_cast<double>(i);
    if (total.islands[i] >= kMinFitIslands && total.peaks[i] - c * total.islands[i] > 0) {
      top = i;
      break;
    }
  }
  const int top_cutoff = low + static_cast<int>(top);
  const double top_lambda = std::log1p(
      total.islands[top] / (total.peaks[top] - static_cast<double>(top_cutoff) * total.islands[top]));
  double least_lambda, least_k;
  least_errors(top_lambda, e.k, total.islands[top], top_cutoff, 1, &least_lambda, &least_k);
  e.lambda_error = std::max(jackknife_error(lambdas), least_lambda);
  e.k_error = std::max(jackknife_error(ks), least_k);
  e.valid = true;
  return e;
}

TailEstimate estimate_tail(const std::vector<PeakCounts> &batches, int record_from, int cutoff,
                           double area, int span) {
  TailEstimate e;
  const std::size_t b = batches.size();
  std::vector<TailSums> sums(b);
  double islands = 0, excess = 0;
  for (std::size_t k = 0; k < b; k++) {
    sums[k] = tail_sums(batches[k], record_from, cutoff, span);
    islands += sums[k].islands;
    excess += sums[k].excess;
  }
  if (b < 2 || !tail_point(islands, excess, area * static_cast<double>(b), cutoff, span,
                           &e.lambda, &e.k))
    return e;
  e.islands = static_cast<std::int64_t>(islands);
  // Delete-one jackknife: the spread of the estimates without batch k.
  std::vector<double> lambdas(b), ks(b);
  for (std::size_t k = 0; k < b; k++)
    if (!tail_point(islands - sums[k].islands, excess - sums[k].excess,
                    area * static_cast<double>(b - 1), cutoff, span, &lambdas[k], &ks[k]))
      return e;
  double least_lambda, least_k;
  least_errors(e.lambda, e.k, islands, cutoff, span, &least_lambda, &least_k);
  e.lambda_error = std::max(jackknife_error(lambdas), least_lambda);
  e.k_error = std::max(jackknife_error(ks), least_k);
  e.valid = true;
  return e;
}

TailEstimate estimate_density(const std::vector<PeakCounts> &batches, int record_from,
                              int cutoff, double area, double lambda, double lambda_error) {
  TailEstimate e;
  const std::size_t b = batches.size();
  if (b < 2 || !(lambda > 0) || !(area > 0)) return e;
  std::vector<double> counted(b);
  double islands = 0;
  for (std::size_t k = 0; k < b; k++) {
    counted[k] = tail_sums(batches[k], record_from, cutoff, 1).islands;
    islands += counted[k];
  }
  if (!(islands > 0)) return e;
  // The islands per cell, and their jackknife without batch k.
  const double batches_in_all = static_cast<double>(b);
  const double density = islands / (area * batches_in_all);
  std::vector<double> densities(b);
  for (std::size_t k = 0; k < b; k++)
    densities[k] = (islands - counted[k]) / (area * (batches_in_all - 1));
  const double count_share = std::max(jackknife_error(densities) / density, 1 / std::sqrt(islands));
  const double lambda_share = static_cast<double>(cutoff) * lambda_error;
  e.lambda = lambda;
  e.lambda_error = lambda_error;
  e.k = density * std::exp(lambda * cutoff);
  e.k_error = e.k * std::sqrt(count_share * count_share + lambda_share * lambda_share);
  e.islands = static_cast<std::int64_t>(islands);
  e.valid = true;
  return e;
}

int choose_cutoff(const std::vector<PeakCounts> &batches, int record_from, int start, double area,
                  double scale, int span) {
  int cutoff = on_span(start < record_from ? record_from : start, span);
  for (int round = 0; round < kCutoffRounds; round++) {
    TailEstimate e = estimate_tail(batches, record_from, cutoff, area, span);
    if (!e.valid || e.islands < kMinIslandsToMove) break;
    double next = std::ceil(scale / e.lambda);
    int c = on_span(next < record_from ? record_from : score_at_most(next), span);
    if (c == cutoff) break;
    cutoff = c;
  }
  return cutoff;
}

}  // namespace gapped
