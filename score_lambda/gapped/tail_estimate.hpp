// Lambda and K from the peaks of counted islands (Altschul, Bundschuh,
// Olsen and Hwa, Nucleic Acids Res. 29:351, 2001).
//
// For integer scores the peaks above a cutoff c are about geometric:
// P(peak = c + k | peak >= c) = (1 - exp(-lambda)) exp(-lambda k), whose
// maximum-likelihood lambda is ln(1 + 1 / mean(peak - c)) = ln(1 + N / S)
// with N the islands with peak >= c and S the sum of their peak - c. The
// islands with peak >= c number about K exp(-lambda c) per cell of counted
// area A, so K = N exp(lambda c) / A.
//
// The peaks need not fill the lattice of the scores and gap costs: where
// the scores alone lie on a coarser one, of span d, and gaps are rarely
// worth their cost, the peaks keep to multiples of d (or favour some
// residues mod d). The tail is then geometric only in blocks of d: with c a
// multiple of d and J = floor((peak - c) / d), P(J = j | peak >= c) =
// (1 - exp(-lambda d)) exp(-lambda d j) whatever the peaks do within a
// block, so lambda = ln(1 + N / S_J) / d with S_J the sum of J. For d = 1
// this is the plain estimate; on a coarse lattice the plain one overstates
// lambda (ln(1 + N / S) where the truth is ln(1 + d N / S) / d). Standard errors come from a
// delete-one jackknife over the independent batches, which keeps the
// correlation of lambda and K that a formula for either alone would miss.
// They are never reported below what the islands themselves allow: the
// spread of a geometric tail of N peaks, 2 sinh(lambda d / 2) / (d sqrt(N)) in
// lambda and K sqrt(1 / N + c^2 var(lambda)) in K (N Poisson, independent of
// the excesses), which a jackknife over a few nearly alike batches can
// undercut.
//
// The drift fit uses the islands of a window of cutoffs c_low .. c_high
// instead of those above one high cutoff. Lambda(c) settles towards its
// limit roughly like a exp(-b lambda c) (the 2001 paper finds b near
// 0.75); so does K(c) once the limit lambda is put in:
//   lambda(c) = lambda + a exp(-beta c),
//   N_c exp(lambda c) / A = K + a' exp(-beta c),
// fitted by least squares weighted by the islands behind each point, the
// rate beta chosen on a grid as the one that fits lambda(c) best. The
// whole fit is redone in each jackknife replicate, so the standard errors
// carry the uncertainty of the drift's rate and size; and they are never
// below what the islands above the window's top cutoff allow, since beyond
// it there is only the fitted curve.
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
  bool misfit = false;  // the drift fit: lambda(c) is not a settling exponential
};

// The estimate at cutoff c (>= record_from, a multiple of `span`) from the
// batches' counts, each batch of counted area `area`, the tail taken in
// blocks of `span` (>= 1) scores.
TailEstimate estimate_tail(const std::vector<PeakCounts> &batches, int record_from, int cutoff,
                           double area, int span);

// K at cutoff c for a lambda found otherwise (level splitting), with its
// standard error: K = N exp(lambda c) / A over the islands with peak >= c
// of every batch, its relative error joining the jackknife spread of N / A
// over the batches (never below 1 / sqrt(N)) with c times lambda's error
// (the two come from independent simulations). Invalid without two batches
// or without an island at the cutoff.
TailEstimate estimate_density(const std::vector<PeakCounts> &batches, int record_from,
                              int cutoff, double area, double lambda, double lambda_error);

// The drift-fit estimate from the cutoffs low .. high (record_from <= low <
// high), for peaks that fill the lattice (span 1). `lambda_unit` (> 0) scales the grid of rates: beta = b
// lambda_unit for b on a fixed grid, so every replicate searches the same
// rates. Replicates are delete-one over up to kFitGroups groups of
// consecutive batches. Invalid when fewer than kMinFitPoints cutoffs of the
// window have kMinFitIslands islands, when the best rate of the full data
// or of more than kMaxShareAtEnd of the replicates lies at an end of the
// grid, or when a replicate has no islands; invalid and
// `misfit` when lambda(c) strays from the fitted curve by more than
// kMaxMisfit (weighted residual per degree of freedom), as it does for
// scores whose peaks favour some residues of a large identity score
// (lambda(c) oscillates with c).
TailEstimate estimate_fitted(const std::vector<PeakCounts> &batches, int record_from, int low,
                             int high, double area, double lambda_unit);

// The delete-one jackknife standard error of the estimates x, one per
// replicate (at least 2).
double jackknife_error(const std::vector<double> &x);

// Jackknife groups of the drift fit, the cutoffs a fit needs and the islands
// each of them needs.
constexpr std::size_t kFitGroups = 64;
constexpr int kMinFitPoints = 4;
constexpr double kMinFitIslands = 50;
constexpr double kMaxMisfit = 10;
constexpr double kMaxShareAtEnd = 0.25;

// Scores the run places cutoffs at are at most this (far beyond any peak
// a table can reach).
constexpr int kMaxCutoff = 100000000;

// x (>= 0) as a score, at most kMaxCutoff.
inline int score_at_most(double x) { return x < kMaxCutoff ? static_cast<int>(x) : kMaxCutoff; }

// The least multiple of `span` (1 ..  kMaxCutoff) at or above the score c
// (0 .. kMaxCutoff).
inline int on_span(int c, int span) { return (c + (span - 1)) / span * span; }

// The cutoff where lambda c is about `scale`: c = ceil(scale / lambda(c))
// raised to a multiple of `span`, iterated from `start` (a multiple of it)
// until it settles (at most a few rounds), never below record_from. Stops
// where too few islands reach the cutoff to place it (a few hundred), and
// returns `start` when that is already so.
int choose_cutoff(const std::vector<PeakCounts> &batches, int record_from, int start, double area,
                  double scale, int span);

}  // namespace gapped
