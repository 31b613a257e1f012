// score_lambda_statistics: lambda, H and K of ungapped local alignment
// scores for a stated background (Karlin and Altschul, PNAS 87:2264, 1990).
//
// The score X of an aligned pair is s[i][j] with probability p[i] q[j].
// When E[X] < 0 and some score with positive probability is positive,
// M(theta) = E[exp(theta X)] is convex with M(0) = 1 and M'(0) < 0, so it
// dips below 1 and climbs back through 1 exactly once, at lambda > 0. Then
//   H     = lambda E[X exp(lambda X)],
//   sigma = sum over k >= 1 of (1/k) (E[exp(lambda S_k); S_k < 0] + P(S_k >= 0)),
//   K     = delta lambda exp(-2 sigma) / (H (1 - exp(-lambda delta))),
// with S_k the sum of k independent copies of X and delta the span of the
// lattice the scores lie on. Nothing here is bit-fixed; the tolerances
// below say how close each figure is. Sigma is summed on a window of the
// lattice with a bound on what the window and the unsummed terms leave out
// (sigma_series.cpp); the work it may take is the caller's
// config.max_statistics_work.
//
// Everything lives on the caller's stack or in local containers: no
// globals, no locks, nothing printed, and no path ends the process.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "entries/entry_support.hpp"
#include "solver/score_input.hpp"
#include "statistics/sigma_series.hpp"
#include "score_lambda/score_lambda.h"

namespace {

// Frequencies may miss a sum of 1 by this much (then they are rescaled).
constexpr double kFrequencySumTolerance = SCORE_LAMBDA_FREQUENCY_SUM_TOLERANCE;
// Scores beyond this magnitude are refused: E[X] and the products
// lambda * score would come near the range of a double.
constexpr double kMaxScoreMagnitude = SCORE_LAMBDA_MAX_SCORE_MAGNITUDE;
// The largest positive score must reach this: lambda is about
// log(1/P) / score and must stay finite.
constexpr double kMinPositiveScore = SCORE_LAMBDA_MIN_POSITIVE_SCORE;

// A root is settled when the Newton step, or the bracket, is this small
// relative to the root: a few units in the last place, about where the
// rounding of E[exp(lambda X)] - 1 leaves its sign undecided.
constexpr double kRootTolerance = 1e-15;
// Newton steps or halvings of one root search; a halving gains a bit, so
// this covers any bracket of doubles many times over.
constexpr int kMaxRootIterations = 400;
// exp of anything below this is finite (exp(709.78...) is the largest).
constexpr double kLargestExpArgument = 709;
// The upper end of the lambda bracket puts the top score's own term
// P(top) exp(lambda top) at exp(kBracketMargin) = 2, so M - 1 > 0 there
// whatever the rounding.
constexpr double kBracketMargin = 0.69314718055994531;

// Scores lie on a lattice of span delta when each is within this much
// (times the largest score magnitude) of a whole multiple of delta.
constexpr double kLatticeTolerance = 1e-9;
// ... and the lattice has at most this many steps from the lowest score to
// the highest; finer lattices are treated as none.
constexpr long long kMaxLatticeSteps = 10000;

// One score that has positive probability, with that probability.
struct Atom {
  double score;
  double probability;
};

using Distribution = std::vector<Atom>;  // increasing scores, each once

// What the computation has found so far; its message is set with
// write_message.
struct Outcome {
  score_lambda_statistics_result r;
};

// Checks one frequency vector (side 0: p, 1: q) and gives its sum in *sum.
// False, with the outcome filled in, when a frequency is not finite or
// negative or the sum misses 1 by more than kFrequencySumTolerance.
bool valid_frequencies(const double *f, int n, int side, const char *const *letters, Outcome &o,
                       double *sum) {
  const char *vector_name = side == 0 ? "p" : "q";
  double total = 0;
  for (int i = 0; i < n; i++) {
    if (!std::isfinite(f[i]) || f[i] < 0) {
      o.r.letter = i;
      o.r.side = side;
      write_message(o.r.message, "%s[%s] is %s: %g", vector_name,
                    letter_name(letters, i, letter_name::kWhole).c_str(),
                    std::isfinite(f[i]) ? "negative" : "not finite", f[i]);
      return false;
    }
    total += f[i];
  }
  if (!(std::fabs(total - 1) <= kFrequencySumTolerance)) {
    o.r.letter = -1;
    o.r.side = side;
    write_message(o.r.message, "frequencies %s sum to %.17g, not to 1 within %g", vector_name,
                  total, kFrequencySumTolerance);
    return false;
  }
  *sum = total;
  return true;
}

// Null pointers (the scores', then p's, then q's), n outside
// 1..SCORE_LAMBDA_MAX_ALPHABET, a score that is not finite or beyond
// kMaxScoreMagnitude, bad frequencies: false with the outcome filled in,
// the first fault in that order. Else true with the sums of p and q. The
// shape check of score_input.hpp names a null score matrix and a bad n; a
// null p or q is named between the two.
bool valid_input(const double *scores, int n, const double *p, const double *q,
                 const char *const *letters, Outcome &o, double *p_sum, double *q_sum) {
  if (scores != nullptr && (p == nullptr || q == nullptr)) {
    write_message(o.r.message, "%s pointer is null", p == nullptr ? "p" : "q");
    return false;
  }
  if (!valid_shape(scores, n, o.r.message, sizeof o.r.message)) return false;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double s = scores[i * n + j];
      if (!std::isfinite(s)) {
        write_message(o.r.message, "score at row %d, column %d is not finite: %g", i, j, s);
        return false;
      }
      if (std::fabs(s) > kMaxScoreMagnitude) {
        write_message(o.r.message, "score at row %d, column %d is beyond %g in magnitude: %g", i, j,
                      kMaxScoreMagnitude, s);
        return false;
      }
    }
  return valid_frequencies(p, n, 0, letters, o, p_sum) &&
         valid_frequencies(q, n, 1, letters, o, q_sum);
}

// P(X = s) for every score s of positive probability, from the rescaled
// frequencies p[i] / p_sum and q[j] / q_sum; equal scores are merged, their
// probabilities added in row-major order.
Distribution score_distribution(const double *scores, int n, const double *p, const double *q,
                                double p_sum, double q_sum) {
  Distribution pairs;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double probability = (p[i] / p_sum) * (q[j] / q_sum);
      if (probability > 0) pairs.push_back({scores[i * n + j], probability});
    }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Atom &a, const Atom &b) { return a.score < b.score; });
  Distribution atoms;
  for (const Atom &a : pairs) {
    if (!atoms.empty() && atoms.back().score == a.score)
      atoms.back().probability += a.probability;
    else
      atoms.push_back(a);
  }
  return atoms;
}

// E[X].
double expected_score(const Distribution &x) {
  double sum = 0;
  for (const Atom &a : x) sum += a.probability * a.score;
  return sum;
}

// P(X = s) exp(theta s) for one atom; through logarithms when exp(theta s)
// alone would overflow, so that a tiny probability times a huge exponential
// stays finite when the product is.
double weighted_exp(const Atom &a, double theta) {
  double t = theta * a.score;
  if (t < kLargestExpArgument) return a.probability * std::exp(t);
  return std::exp(t + std::log(a.probability));
}

// M(theta) - 1 = E[exp(theta X) - 1], through expm1 so that values near 0
// keep their relative accuracy.
double mgf_minus_one(const Distribution &x, double theta) {
  double sum = 0;
  for (const Atom &a : x) {
    double t = theta * a.score;
    sum += t < kLargestExpArgument ? a.probability * std::expm1(t)
                                   : weighted_exp(a, theta) - a.probability;
  }
  return sum;
}

// M'(theta) = E[X exp(theta X)].
double mgf_slope(const Distribution &x, double theta) {
  double sum = 0;
  for (const Atom &a : x) sum += a.score * weighted_exp(a, theta);
  return sum;
}

// M''(theta) = E[X^2 exp(theta X)].
double mgf_curvature(const Distribution &x, double theta) {
  double sum = 0;
  for (const Atom &a : x) sum += a.score * a.score * weighted_exp(a, theta);
  return sum;
}

// Root of an increasing function f on [lo, hi], f(lo) < 0 < f(hi), with
// derivative df, starting from `start` inside. Newton converges in a few
// steps near the root; a step that would leave the bracket, or that does not
// shrink it at least as fast as halving would, is replaced by a halving, so
// an overflowing value or a flat stretch cannot throw the search off.
// Stops when f is exactly 0, or the step or the bracket is within
// kRootTolerance of the root.
template <class F, class D>
double bracketed_newton(F f, D df, double lo, double hi, double start) {
  double x = start;
  double previous_step = hi - lo;
  for (int it = 0; it < kMaxRootIterations; it++) {
    double fx = f(x);
    if (fx == 0) return x;
    if (fx > 0)
      hi = x;
    else
      lo = x;
    if (hi - lo <= kRootTolerance * hi) return x;
    double slope = df(x);
    double newton = x - fx / slope;
    double next;
    if (newton > lo && newton < hi && std::fabs(newton - x) <= 0.5 * previous_step) {
      next = newton;
    } else {
      next = lo + 0.5 * (hi - lo);
    }
    previous_step = std::fabs(next - x);
    if (previous_step <= kRootTolerance * std::fabs(next)) return next;
    if (next == x) return x;  // the bracket is two adjacent doubles
    x = next;
  }
  return x;
}

// Largest common divisor of a and b (both >= 0) up to `tolerance`: Euclid's
// algorithm, taking a remainder within `tolerance` of 0 or of the divisor as
// 0. Returns 0 only when both are 0.
double approximate_gcd(double a, double b, double tolerance) {
  if (a < b) std::swap(a, b);
  while (b > tolerance) {
    double r = std::fmod(a, b);
    if (r <= tolerance || b - r <= tolerance) r = 0;
    a = b;
    b = r;
  }
  return a;
}

// The lattice of the scores: span delta and, for each atom, its index
// (score ~ index * delta, the indices without a common factor, delta
// fitted to them by least squares). Empty (delta 0) when the scores are on
// no lattice of at most kMaxLatticeSteps steps within kLatticeTolerance.
struct Lattice {
  double delta = 0;
  std::vector<long long> index;  // one per atom
};

Lattice score_lattice(const Distribution &x) {
  double largest = 0;
  for (const Atom &a : x) largest = std::max(largest, std::fabs(a.score));
  const double tolerance = kLatticeTolerance * largest;
  double g = 0;
  for (const Atom &a : x)
    if (std::fabs(a.score) > tolerance) g = approximate_gcd(g, std::fabs(a.score), tolerance);
  Lattice none;
  if (!(g > tolerance)) return none;
  Lattice l;
  l.delta = g;
  for (const Atom &a : x) {
    double ratio = a.score / g;
    if (std::fabs(ratio) > static_cast<double>(kMaxLatticeSteps)) return none;
    double whole = std::nearbyint(ratio);
    if (std::fabs(a.score - whole * g) > tolerance) return none;
    l.index.push_back(static_cast<long long>(whole));
  }
  if (l.index.back() - l.index.front() > kMaxLatticeSteps) return none;
  // Euclid's remainders within the tolerance leave g off by up to about the
  // tolerance (0.1 comes out as 0.0999999999976 from the decimal scores of
  // a codon matrix); the indices are exact, so the span is fitted to them:
  // delta = sum s n / sum n^2, after taking out any common factor of the n.
  long long common = 0;
  for (long long k : l.index) common = std::gcd(common, k < 0 ? -k : k);
  double fit_sn = 0, fit_nn = 0;
  for (std::size_t k = 0; k < x.size(); k++) {
    l.index[k] /= common;
    double whole = static_cast<double>(l.index[k]);
    fit_sn += x[k].score * whole;
    fit_nn += whole * whole;
  }
  l.delta = fit_sn / fit_nn;
  return l;
}

// The whole computation on valid input; fills o.r apart from `size`.
void compute(const double *scores, int n, const double *p, const double *q, double p_sum,
             double q_sum, long long max_work, Outcome &o) {
  score_lambda_statistics_result &r = o.r;
  Distribution x = score_distribution(scores, n, p, q, p_sum, q_sum);
  r.expected_score = expected_score(x);
  const Atom &top = x.back();
  if (!(top.score > 0)) {
    r.status = SCORE_LAMBDA_STATISTICS_NO_POSITIVE_SCORE;
    write_message(o.r.message, "no positive score has positive probability; the largest is %g",
                  top.score);
    return;
  }
  if (top.score < kMinPositiveScore) {
    r.status = SCORE_LAMBDA_STATISTICS_BAD_INPUT;
    r.expected_score = 0;
    write_message(o.r.message,
                  "largest positive score %g is below %g: lambda would leave the range of a double",
                  top.score, kMinPositiveScore);
    return;
  }
  if (!(r.expected_score < 0)) {
    r.status = SCORE_LAMBDA_STATISTICS_NON_NEGATIVE_EXPECTED;
    write_message(o.r.message, "expected score %.17g is not negative", r.expected_score);
    return;
  }

  // M - 1 is negative just above 0 and at least 1 at `upper`; its minimum,
  // at the root of M', lies between and is the lower end for lambda.
  const double upper = (-std::log(top.probability) + kBracketMargin) / top.score;
  auto slope = [&](double t) { return mgf_slope(x, t); };
  auto curvature = [&](double t) { return mgf_curvature(x, t); };
  auto minus_one = [&](double t) { return mgf_minus_one(x, t); };
  double theta = bracketed_newton(slope, curvature, 0, upper, 0.5 * upper);
  double dip = minus_one(theta);
  if (!(dip < 0)) {
    r.status = SCORE_LAMBDA_STATISTICS_NON_NEGATIVE_EXPECTED;
    write_message(o.r.message,
                  "expected score %.17g is zero to rounding: E[exp(theta X)] does not fall "
                  "measurably below 1",
                  r.expected_score);
    return;
  }
  r.lambda = bracketed_newton(minus_one, slope, theta, upper, upper);
  r.entropy = r.lambda * mgf_slope(x, r.lambda);
  r.entropy_bits = r.entropy / std::log(2.0);

  Lattice l = score_lattice(x);
  r.delta = l.delta;
  if (l.delta == 0) {
    r.status = SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K;
    write_message(o.r.message,
                  "lambda = %.17g, H = %.6g nats; K not available: the scores are on no lattice of "
                  "at most %lld steps (within %g)",
                  r.lambda, r.entropy, kMaxLatticeSteps, kLatticeTolerance);
    return;
  }
  // P(X = (low + a) delta) on the lattice, a = 0..width.
  const long long low = l.index.front();
  std::vector<double> step(static_cast<std::size_t>(l.index.back() - low) + 1, 0.0);
  for (std::size_t k = 0; k < x.size(); k++)
    step[static_cast<std::size_t>(l.index[k] - low)] += x[k].probability;
  using score_lambda_detail::SigmaSeries;
  SigmaSeries s = score_lambda_detail::sum_sigma(step, low, r.lambda * l.delta, theta * l.delta,
                                                 dip, static_cast<double>(max_work));
  r.sigma_terms = s.terms;
  r.sigma_bound = s.bound;
  switch (s.outcome) {
    case SigmaSeries::kConverged:
      break;
    case SigmaSeries::kTooMuchWork:
      r.status = SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K;
      write_message(o.r.message,
                    "lambda = %.17g, H = %.6g nats; K not available: its series needs about %.3g "
                    "multiply-adds (a window of %lld lattice steps), above the work limit of %lld "
                    "(config max_statistics_work)",
                    r.lambda, r.entropy, s.planned_work, s.window, max_work);
      return;
    case SigmaSeries::kLimitReached:
      r.status = SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K;
      write_message(o.r.message,
                    "lambda = %.17g, H = %.6g nats; K not available: its series reached the work "
                    "limit of %lld multiply-adds (config max_statistics_work) after %d terms, the "
                    "rest may add %.3g",
                    r.lambda, r.entropy, max_work, s.terms, s.bound);
      return;
    case SigmaSeries::kCutTooLarge:
      r.status = SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K;
      write_message(o.r.message,
                    "lambda = %.17g, H = %.6g nats; K not available: after %d terms sigma is "
                    "known only to %.3g, more than %g",
                    r.lambda, r.entropy, s.terms, s.bound, score_lambda_detail::kSigmaTolerance);
      return;
  }
  r.sigma = s.sum;
  r.k = l.delta * r.lambda * std::exp(-2 * s.sum) /
        (r.entropy * -std::expm1(-r.lambda * l.delta));
  r.status = SCORE_LAMBDA_STATISTICS_OK;
  write_message(o.r.message,
                "lambda = %.17g, K = %.17g, H = %.17g nats (sigma from %d terms, rest below %.3g)",
                r.lambda, r.k, r.entropy, s.terms, s.bound);
}

}  // namespace

extern "C" score_lambda_statistics_status score_lambda_statistics(
    const double *scores, int n, const double *p, const double *q,
    const score_lambda_config *config, score_lambda_statistics_result *out) {
  if (out == nullptr ||
      out->size < offsetof(score_lambda_statistics_result, status) + sizeof out->status)
    return SCORE_LAMBDA_STATISTICS_BAD_INPUT;
  Outcome o;
  score_lambda_statistics_result_init(&o.r);
  o.r.status = SCORE_LAMBDA_STATISTICS_BAD_INPUT;
  double p_sum = 1, q_sum = 1;
  const score_lambda_config settings = read_config(config);
  const long long max_work = settings.max_statistics_work > 0
                                 ? settings.max_statistics_work
                                 : SCORE_LAMBDA_DEFAULT_MAX_STATISTICS_WORK;
  bool lambda_kept = false;
  if (valid_input(scores, n, p, q, settings.letters, o, &p_sum, &q_sum)) {
    try {
      compute(scores, n, p, q, p_sum, q_sum, max_work, o);
    } catch (const std::bad_alloc &) {
      // The score distribution comes first, then lambda and H (no storage),
      // then the lattice and the window of the series.
      o.r.status = SCORE_LAMBDA_STATISTICS_NO_MEMORY;
      lambda_kept = o.r.lambda > 0;
      o.r.k = 0;
      o.r.sigma = 0;
      o.r.sigma_terms = 0;
      o.r.sigma_bound = 0;
      if (lambda_kept)
        write_message(o.r.message,
                      "lambda = %.17g, H = %.6g nats; K not available: out of memory for its "
                      "series",
                      o.r.lambda, o.r.entropy);
      else
        write_message(o.r.message, "out of memory for the distribution of the scores");
    }
  }
  if (o.r.status != SCORE_LAMBDA_STATISTICS_OK &&
      o.r.status != SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K && !lambda_kept)
    o.r.lambda = -1;
  o.r.size = out->size;
  std::memcpy(out, &o.r, std::min(out->size, sizeof o.r));
  return o.r.status;
}

extern "C" const char *score_lambda_statistics_status_message(
    score_lambda_statistics_status status) {
  switch (status) {
    case SCORE_LAMBDA_STATISTICS_OK:
      return "lambda, H and K found";
    case SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K:
      return "lambda and H found; K not available";
    case SCORE_LAMBDA_STATISTICS_NO_POSITIVE_SCORE:
      return "no positive score has positive probability";
    case SCORE_LAMBDA_STATISTICS_NON_NEGATIVE_EXPECTED:
      return "the expected score is not negative";
    case SCORE_LAMBDA_STATISTICS_BAD_INPUT:
      return "bad input";
    case SCORE_LAMBDA_STATISTICS_NO_MEMORY:
      return "out of memory; says nothing about the scores or the background";
  }
  return "unknown status";
}
