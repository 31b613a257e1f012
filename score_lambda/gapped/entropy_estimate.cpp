#include "gapped/entropy_estimate.hpp"

#include <algorithm>
#include <cmath>

namespace gapped {

namespace {

// The sums behind the slope of length on peak: islands, peaks, squared
// peaks, lengths and peak times length.
struct SlopeSums {
  double n = 0, p = 0, pp = 0, l = 0, pl = 0;
  void add(const SlopeSums &o, double sign) {
    n += sign * o.n;
    p += sign * o.p;
    pp += sign * o.pp;
    l += sign * o.l;
    pl += sign * o.pl;
  }
  // The slope; false when the peaks do not differ.
  bool slope(double *b) const {
    const double spread = n * pp - p * p;
    if (!(spread > 0)) return false;
    *b = (n * pl - p * l) / spread;
    return true;
  }
};

SlopeSums slope_sums(const PeakCounts &counts, const PeakCounts &extents, int record_from,
                     int cutoff) {
  SlopeSums s;
  for (std::size_t k = 0; k < counts.size() && k < extents.size(); k++) {
    // Peaks from the cutoff: the slope is the same, the sums smaller.
    const double peak = record_from + static_cast<double>(k) - cutoff;
    if (peak < 0) continue;
    const double n = static_cast<double>(counts[k]), l = 0.5 * static_cast<double>(extents[k]);
    s.n += n;
    s.p += n * peak;
    s.pp += n * peak * peak;
    s.l += l;
    s.pl += l * peak;
  }
  return s;
}

}  // namespace

EntropyEstimate estimate_entropy(const std::vector<PeakCounts> &counts,
                                 const std::vector<PeakCounts> &extents, int record_from,
                                 int cutoff, double lambda, double lambda_error) {
  EntropyEstimate e;
  const std::size_t b = std::min(counts.size(), extents.size());
  if (b < 2 || !(lambda > 0)) return e;
  std::vector<SlopeSums> sums(b);
  SlopeSums total;
  for (std::size_t k = 0; k < b; k++) {
    sums[k] = slope_sums(counts[k], extents[k], record_from, cutoff);
    total.add(sums[k], 1);
  }
  double slope;
  if (!total.slope(&slope) || !(slope > 0)) return e;
  std::vector<double> slopes(b);
  for (std::size_t k = 0; k < b; k++) {
    SlopeSums rest = total;
    rest.add(sums[k], -1);
    if (!rest.slope(&slopes[k])) return e;
  }
  e.entropy = lambda / slope;
  const double slope_share = jackknife_error(slopes) / slope, lambda_share = lambda_error / lambda;
  e.error = e.entropy * std::sqrt(slope_share * slope_share + lambda_share * lambda_share);
  e.valid = true;
  return e;
}

}  // namespace gapped
