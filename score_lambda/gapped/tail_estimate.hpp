// Lambda and K from the peaks of counted islands (Altschul, Bundschuh,
// Olsen and Hwa, Nucleic Acids Res. 29:351, 2001).
//
// For integer scores the peaks above a cutoff c are about geometric:
// P(peak = c + k | peak >= c) = (1 - exp(-lambda)) exp(-lambda k), whose
// maximum-likelihood lambda is ln(1 + 1 / mean(peak - c)) = ln(1 + N / S)
// with N the islands with peak >= c and S the sum of their peak - c. The
// islands with peak >= c number about K exp(-lambda c) per cell of counted
// area A, so K = N exp(lambda c) / A. Standard errors come from a
// delete-one jackknife over the independent batches, which keeps the
// correlation of lambda and K that a formula for either alone would miss.
#pragma once

#include <cstdint>
#include <vector>

namespace gapped {

// Counted islands of one batch by peak: counts[k] for peak record_from + k.
using PeakCounts = std::vector<std::int64_t>;

struct TailEstimate {
  bool valid = false;  // some islands reached the cutoff, and not all at it
  double lambda = 0, lambda_error = 0;
  double k = 0, k_error = 0;
  std::int64_t islands = 0;
};

// The estimate at cutoff c (>= record_from) from the batches' counts, each
// batch of counted area `area`.
TailEstimate estimate_tail(const std::vector<PeakCounts> &batches, int record_from, int cutoff,
                           double area);

// Scores the run places cutoffs at are at most this (far beyond any peak
// a table can reach).
constexpr int kMaxCutoff = 100000000;

// x (>= 0) as a score, at most kMaxCutoff.
inline int score_at_most(double x) { return x < kMaxCutoff ? static_cast<int>(x) : kMaxCutoff; }

// The cutoff where lambda c is about `scale`: c = ceil(scale / lambda(c))
// iterated from `start` until it settles (at most a few rounds), never
// below record_from. Stops where too few islands reach the cutoff to
// place it (a few hundred), and returns `start` when that is already so.
int choose_cutoff(const std::vector<PeakCounts> &batches, int record_from, int start, double area,
                  double scale);

}  // namespace gapped
