// The decisions of the determinant scan, the root scan and the driver,
// driven through the evaluation seam: a script answers every determinant
// and inverse sum the plan asks for and records the lambdas asked, so the
// tests drive the same code production runs, speculative batched
// bisections included.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "score_lambda/nrutil.hpp"
#include "score_lambda/plan.hpp"
#include "score_lambda/solve_stop.hpp"
#include "score_lambda/stages.hpp"
#include "support/checks.hpp"
#include "support/one_based.hpp"

namespace {

using test_support::OneBased;
using test_support::same_bits;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kLastIntervalNudge = 1e-36;

// Evaluations from scripts: det(lambda), and root(lambda, p, q) for a
// 2-letter alphabet. Every lambda asked is recorded in order, with the
// size of each call.
class Script final : public Evaluations {
 public:
  explicit Script(int lanes) : lanes_(lanes) {}
  int widest() const override { return lanes_; }

  void determinants(const double *lambdas, int count, double *dets, int lanes) override {
    batches.push_back({count, lanes});
    for (int l = 0; l < count; l++) {
      det_calls.push_back(lambdas[l]);
      dets[l] = det(lambdas[l]);
    }
  }
  void inverse_sums(const double *lambdas, int count, Sum *sums, double *const *p,
                    double *const *q, int lanes) override {
    batches.push_back({count, lanes});
    for (int l = 0; l < count; l++) {
      double p_own[3], q_own[3];
      root_calls.push_back(lambdas[l]);
      sums[l] = root(lambdas[l], p != nullptr && p[l] != nullptr ? p[l] : p_own,
                     q != nullptr && q[l] != nullptr ? q[l] : q_own);
    }
  }

  std::function<double(double)> det = [](double) { return 1.0; };
  std::function<Sum(double, double *, double *)> root = [](double, double *, double *) {
    return Sum{2.0, 1};
  };
  std::vector<double> det_calls, root_calls;
  std::vector<std::pair<int, int>> batches;  // (count, lanes) of each call

 private:
  int lanes_;
};

// Scripted root function: value(lambda) as the inverse sum, letter
// probabilities p = (0.3, 0.7), q = (0.6, 0.4), or p[1] = -0.1 with flag -1
// wherever negative(lambda).
std::function<Sum(double, double *, double *)> root_script(
    std::function<double(double)> value, std::function<bool(double)> negative = nullptr) {
  return [=](double lambda, double *p, double *q) {
    bool below = negative && negative(lambda);
    p[1] = below ? -0.1 : 0.3;
    p[2] = 0.7;
    q[1] = 0.6;
    q[2] = 0.4;
    return Sum{value(lambda), below ? -1 : 1};
  };
}

// What the observer of a plan hears.
struct Heard final : PlanObserver {
  std::vector<std::pair<double, double>> intervals;
  std::vector<double> zeros, refusals;
  void interval(int, int, double la_min, double la_max) override {
    intervals.push_back({la_min, la_max});
  }
  void zeros_located(const double *z, int count, int) override {
    for (int k = 0; z != nullptr && k < count; k++) zeros.push_back(z[k]);
  }
  void refused(double lambda, Sum, const double *, const double *) override {
    refusals.push_back(lambda);
  }
};

// A solve of a 2-letter matrix (its scores only shape JP) whose
// evaluations come from a script of the given width.
struct Scripted {
  explicit Scripted(int lanes = 4) : script(lanes), ctx(m.get(), 2) {
    ctx.evaluate_with(&script);
    ctx.observer = &heard;
  }
  OneBased m{{1, -1}, {-1, 2}};
  Script script;
  Heard heard;
  SolveContext ctx;
};

// ---------------------------------------------------------------- driver

struct PlanCase {
  const char *label;
  double bound;
  std::vector<double> det_changes;  // the determinant changes sign at these
  double root;                      // the inverse sum crosses 1 here (NaN: nowhere)
  int intervals;                    // intervals searched
  double expected;                  // NaN: the root itself; else this result
};

TEST(ScanLogic, DriverSearchesTheIntervalsInOrder) {
  const double kTiny = 1e-30;  // a bound this small shows the 1e-36 at the top
  const PlanCase cases[] = {
      {"no zero: one interval, ending at the bound itself", 0.402, {}, 0.20037, 1, kNaN},
      {"no zero and a tiny bound: still the bound itself", kTiny, {}, kNaN, 1, -1},
      {"two zeros, a root only above the second", 0.402, {0.10037, 0.30071}, 0.35013, 3, kNaN},
      {"the first interval's root ends the search", 0.402, {0.10037, 0.30071}, 0.05013, 1, kNaN},
      {"no interval yields a root", 0.402, {0.10037, 0.30071}, kNaN, 3, -1},
      {"the nudge is added to the last interval only", kTiny, {0.40037e-30}, kNaN, 2, -1},
  };
  ASSERT_NE(kTiny + kLastIntervalNudge, kTiny);
  for (const PlanCase &c : cases) {
    SCOPED_TRACE(c.label);
    Scripted s;
    s.ctx.bound = c.bound;
    s.ctx.r_max = s.ctx.c_max = 1;
    std::vector<double> changes = c.det_changes;
    s.script.det = [changes](double lambda) {
      double sign = 1;
      for (double z : changes) sign = lambda < z ? sign : -sign;
      return sign;
    };
    double root = c.root;
    s.script.root = root_script([root](double lambda) {
      return std::isnan(root) ? 2.0 : 1.0 + (root - lambda);
    });
    PlanResult r = search(s.ctx);

    ASSERT_EQ(s.heard.zeros.size(), c.det_changes.size());
    for (std::size_t k = 0; k < c.det_changes.size(); k++)
      EXPECT_NEAR(s.heard.zeros[k], c.det_changes[k], c.bound * 1e-12);
    ASSERT_EQ(s.heard.intervals.size(), static_cast<std::size_t>(c.intervals));
    const std::vector<double> &z = s.heard.zeros;
    for (int k = 0; k < c.intervals; k++) {
      double lo = k == 0 ? 0.0 : z[k - 1];
      double hi = z.empty() ? c.bound
                            : (k < static_cast<int>(z.size()) ? z[k] : c.bound + kLastIntervalNudge);
      EXPECT_TRUE(same_bits(s.heard.intervals[k].first, lo)) << "interval " << k << " lower end";
      EXPECT_TRUE(same_bits(s.heard.intervals[k].second, hi)) << "interval " << k << " upper end";
    }
    if (std::isnan(c.expected)) {
      ASSERT_EQ(r.outcome, PlanResult::kAccepted);
      EXPECT_NEAR(r.lambda, c.root, 1e-12);
    } else {
      EXPECT_EQ(r.outcome, PlanResult::kNoRoot);
      EXPECT_EQ(r.lambda, c.expected);
    }
  }
}

TEST(ScanLogic, ZerosThatEndThePlanSearchNothing) {
  // A quarter of the 402-point grid negligible: too many zeros. A bound
  // whose grid cannot be laid out: the scan gives up.
  struct Case {
    const char *label;
    double bound;
    PlanResult::Outcome outcome;
  };
  for (const Case &c : {Case{"too many zeros", 0.402, PlanResult::kTooManyZeros},
                        Case{"grid beyond an int", 1e300, PlanResult::kGaveUp}}) {
    SCOPED_TRACE(c.label);
    Scripted s;
    s.ctx.bound = c.bound;
    s.ctx.r_max = s.ctx.c_max = 1;
    s.script.det = [](double lambda) { return lambda < 0.2 ? 0.0 : 1.0; };
    PlanResult r = search(s.ctx);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.lambda, -1.0);
    EXPECT_TRUE(s.heard.intervals.empty());
    EXPECT_TRUE(s.script.root_calls.empty());
  }
}

// ------------------------------------------------------- determinant scan

// Grid of a bound of 0.402: 402 points, l_i = (i + 1) * 0.402 / 402.
const double kBound = 0.402;
const int kPoints = 402;
double grid(int i) { return static_cast<double>(i + 1) * (kBound / kPoints); }
int grid_index(double lambda) {  // index of the grid point at or just below lambda
  return static_cast<int>(std::floor(lambda / (kBound / kPoints) + 1e-9)) - 1;
}

struct ZeroList {
  int count = 0;
  std::unique_ptr<double, void (*)(void *)> list{nullptr, std::free};
};

// Runs the determinant scan over (0, 0.402] with the given minima.
ZeroList scan(Scripted &s, double minima) {
  s.ctx.bound = kBound;
  s.ctx.r_max = s.ctx.c_max = minima;
  ZeroList z;
  z.list.reset(locate_zeros(s.ctx, &z.count));
  return z;
}

// With r_max + c_max = 2e11 the normalising factor is infinite at every
// grid point, so any finite determinant is negligible once normalised;
// with minima of 1 it is about 1 and normalising changes little.
const double kHugeMinima = 1e11, kUnitMinima = 1;

TEST(ScanLogic, DeterminantScanEvaluatesItsGridFromTheFirstStep) {
  int reciprocal_differs = 0;
  for (double bound : {1.3, 2.9, 3.5}) {
    SCOPED_TRACE(bound);
    Scripted s;
    s.ctx.bound = bound;
    s.ctx.r_max = s.ctx.c_max = kUnitMinima;
    int count = -5;
    std::free(locate_zeros(s.ctx, &count));
    EXPECT_EQ(count, 0);
    const int N = grid_points(bound);
    ASSERT_EQ(s.script.det_calls.size(), static_cast<std::size_t>(N));
    for (int i = 0; i < N; i++) {
      ASSERT_TRUE(same_bits(s.script.det_calls[i], static_cast<double>(i + 1) * (bound / N)))
          << "grid point " << i;
      reciprocal_differs +=
          !same_bits(s.script.det_calls[i], static_cast<double>(i + 1) * (bound * (1.0 / N)));
    }
    for (const auto &batch : s.script.batches) EXPECT_LE(batch.first, kMaxLanes);
  }
  EXPECT_GT(reciprocal_differs, 0) << "the bounds tell the step from its reciprocal form";
}

TEST(ScanLogic, NaNFirstDeterminantHoldsNoSign) {
  // The second point is then taken like a point after a zero: its sign is
  // recorded, and, negligible once normalised, it is a zero itself. Later
  // points hold a sign and a plain magnitude above 1e-36: nothing more.
  Scripted s;
  s.script.det = [](double lambda) { return lambda == grid(0) ? kNaN : 1e-30; };
  ZeroList z = scan(s, kHugeMinima);
  ASSERT_EQ(z.count, 1);
  EXPECT_TRUE(same_bits(z.list.get()[0], grid(1)));
  EXPECT_EQ(s.script.det_calls.size(), static_cast<std::size_t>(kPoints)) << "no bisection";
}

TEST(ScanLogic, NegligibleFirstPointResetsTheSign) {
  // l_0 is a zero; l_1's opposite sign is only recorded, not bisected;
  // the sign change between l_5 and l_6 is bisected to 0.5 step past l_5.
  const double change = grid(5) + 0.5 * (kBound / kPoints);
  Scripted s;
  s.script.det = [=](double lambda) {
    if (lambda == grid(0)) return 1e-40;
    return lambda < change ? -5.0 : 5.0;
  };
  ZeroList z = scan(s, kUnitMinima);
  ASSERT_EQ(z.count, 2);
  EXPECT_TRUE(same_bits(z.list.get()[0], grid(0)));
  EXPECT_GT(z.list.get()[1], grid(5));
  EXPECT_LT(z.list.get()[1], grid(6));
  EXPECT_NEAR(z.list.get()[1], change, 1e-15);
}

TEST(ScanLogic, TinyDeterminantCarriesItsSignIntoTheNextBisection) {
  // l_3 has a plain magnitude below 1e-36: recorded, and its sign (-) is
  // kept, so l_4's + is a sign change, bisected to a second zero.
  const double step = kBound / kPoints;
  Scripted s;
  s.script.det = [=](double lambda) {
    if (lambda < grid(3) - step / 2) return 1.0;
    if (lambda <= grid(3) + step / 4) return -1e-40;
    return 1.0;
  };
  ZeroList z = scan(s, kUnitMinima);
  ASSERT_EQ(z.count, 2);
  EXPECT_TRUE(same_bits(z.list.get()[0], grid(3)));
  EXPECT_GT(z.list.get()[1], grid(3));
  EXPECT_LT(z.list.get()[1], grid(4));
}

TEST(ScanLogic, AQuarterOfTheGridIsTooManyZeros) {
  // 402 points: 99 negligible determinants are a list, 100 are too many.
  for (int negligible : {99, 100}) {
    SCOPED_TRACE(negligible);
    Scripted s;
    s.script.det = [=](double lambda) { return grid_index(lambda) < negligible ? 0.0 : 1.0; };
    ZeroList z = scan(s, kUnitMinima);
    EXPECT_EQ(z.count, negligible);
    if (negligible < kPoints / 4) {
      ASSERT_NE(z.list, nullptr);
      for (int i = 0; i < negligible; i++) EXPECT_TRUE(same_bits(z.list.get()[i], grid(i)));
    } else {
      EXPECT_EQ(z.list, nullptr);
    }
  }
}

TEST(ScanLogic, DeterminantBisectionStops) {
  for (Bisection mode : {Bisection::kPlain, Bisection::kSpeculative}) {
    SCOPED_TRACE(mode == Bisection::kPlain ? "plain" : "speculative");
    // A jump with no small value: the bracket closes on 0.2 and the
    // midpoint that would repeat is returned.
    Scripted s;
    s.script.det = [](double lambda) { return lambda < 0.2 ? 1.0 : -1.0; };
    double at = nail_det(s.ctx, 1, 0.1, 0.3, mode);
    EXPECT_LE(std::fabs(at - 0.2), 0.2 * 1e-15);

    // A midpoint that is not above 0 ends the bisection at once.
    Scripted t;
    EXPECT_EQ(nail_det(t.ctx, 1, -1.0, 1.0, mode), 0.0);
    EXPECT_EQ(t.script.batches.size(), 1u);

    // So does a determinant of exactly 1e-12 in magnitude.
    Scripted u;
    u.script.det = [](double lambda) { return lambda == 0.2 ? -1e-12 : 1.0; };
    EXPECT_EQ(nail_det(u.ctx, 1, 0.1, 0.3, mode), 0.2);
    EXPECT_EQ(u.script.batches.size(), 1u);
  }
}

TEST(ScanLogic, SpeculativeBisectionTakesThePlainPath) {
  // Side by side, each batch asks the midpoint and the two midpoints the
  // bisection can go to next, and halves twice per batch; it lands where
  // the plain bisection does, bit for bit, for both kinds of bisection.
  const double change = 0.2003711;
  Scripted plain(1), speculative(4);
  for (Scripted *s : {&plain, &speculative}) {
    s->script.det = [=](double lambda) { return lambda < change ? 1.0 : -1.0; };
    s->script.root = root_script([=](double lambda) { return 1.0 + (change - lambda); });
  }
  double a = nail_det(plain.ctx, 1, 0.1, 0.3, Bisection::kPlain);
  double b = nail_det(speculative.ctx, 1, 0.1, 0.3, Bisection::kSpeculative);
  EXPECT_TRUE(same_bits(a, b));
  for (const auto &batch : plain.script.batches) EXPECT_EQ(batch, std::make_pair(1, 1));
  for (const auto &batch : speculative.script.batches) EXPECT_EQ(batch, std::make_pair(3, 4));
  EXPECT_LT(speculative.script.batches.size() * 3, plain.script.batches.size() * 2);

  double p[3], q[3], lambda_plain = 0, lambda_speculative = 0;
  Sum sp = nail_root(plain.ctx, 1, 0.1, 0.3, p, q, &lambda_plain, Bisection::kPlain);
  Sum ss = nail_root(speculative.ctx, 1, 0.1, 0.3, p, q, &lambda_speculative,
                     Bisection::kSpeculative);
  EXPECT_TRUE(same_bits(lambda_plain, lambda_speculative));
  EXPECT_TRUE(same_bits(sp.value, ss.value));
  EXPECT_EQ(sp.flag, ss.flag);
}

// -------------------------------------------------------------- root scan

struct RootScan {
  Scripted s;
  double **JP = dmatrix(1, 2, 1, 2);
  double p[3] = {0, 0, 0}, q[3] = {0, 0, 0};
  RootScan() {
    for (int i = 1; i <= 2; i++)
      for (int j = 1; j <= 2; j++) JP[i][j] = -1;
  }
  ~RootScan() { free_dmatrix(JP, 1, 2, 1, 2); }
  Lambda run(double lo, double hi) { return find_root(s.ctx, lo, hi, JP, p, q); }
  const std::vector<double> &calls() const { return s.script.root_calls; }
  bool jp_untouched() const {
    return JP[1][1] == -1 && JP[1][2] == -1 && JP[2][1] == -1 && JP[2][2] == -1;
  }
};

void expect_no_root(const Lambda &r) {
  EXPECT_EQ(r.flag, -1);
  EXPECT_EQ(r.min, 0);
  EXPECT_EQ(r.max, 1000000);
}

TEST(ScanLogic, RootScanEvaluatesItsGridFromTheFirstStep) {
  struct Case {
    double lo, hi;
    int points;
  };
  for (Case c : {Case{0.0, 0.3, 402}, Case{0.25, 3.75, 602}, Case{1.0, 5.5, 802}}) {
    SCOPED_TRACE(c.hi);
    RootScan s;
    expect_no_root(s.run(c.lo, c.hi));
    EXPECT_TRUE(s.jp_untouched());
    ASSERT_EQ(s.calls().size(), static_cast<std::size_t>(c.points));
    const double step = (c.hi - c.lo) / c.points;
    for (int k = 0; k < c.points; k++)
      ASSERT_TRUE(same_bits(s.calls()[k], c.lo + static_cast<double>(k + 1) * step))
          << "grid point " << k;
  }
}

// Interval (0, 0.402]: 402 points, step 0.001 (to rounding).
const double kLo = 0.0, kHi = 0.402;
const double kStep = (kHi - kLo) / kPoints;
const double kFirst = kLo + 1.0 * kStep;
// Roots and jumps of the scripts: off the grid points (multiples of the
// step), where a value of exactly 1 would be no sign change, and off the
// cells' midpoints, so that each refinement takes many halvings and goes
// wrong if it starts from the wrong sign.
const double kRootA = 0.20037, kRootB = 0.30071, kSplit = 0.25;

TEST(ScanLogic, ProbesSettleTheSignOfAZeroFirstValue) {
  // Exactly 1 up to 100.5 probe steps past the first point, then
  // 1 + (kRootA - lambda): positive, with a root at kRootA. The probes must
  // find the sign +1, or the refinement would move away from the root.
  const double settled = kFirst + (100.5 * kStep) / kPoints;
  RootScan s;
  s.s.script.root =
      root_script([=](double lambda) { return lambda <= settled ? 1.0 : 1.0 + (kRootA - lambda); });
  Lambda r = s.run(kLo, kHi);
  ASSERT_EQ(r.flag, 1);
  EXPECT_NEAR(r.min, kRootA, 1e-12);

  ASSERT_GE(s.calls().size(), static_cast<std::size_t>(kPoints + 101));
  int differs = 0;
  for (int j = 1; j <= 101; j++) {
    double probe = s.calls()[kPoints + j - 1];
    ASSERT_TRUE(same_bits(probe, kFirst + (static_cast<double>(j) * kStep) / kPoints))
        << "probe " << j;
    differs += !same_bits(probe, kFirst + static_cast<double>(j) * (kStep / kPoints));
  }
  EXPECT_GT(differs, 0) << "the fixture tells the probe formula from its rearrangement";
}

TEST(ScanLogic, UnsettledFirstSignStopsTheSolveSilently) {
  struct Case {
    const char *label;
    std::function<double(double)> value;
  };
  const Case cases[] = {
      {"every probe exactly 1", [](double) { return 1.0; }},
      {"every probe NaN", [](double lambda) { return lambda <= kFirst ? 1.0 : kNaN; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    RootScan s;
    s.s.script.root = root_script(c.value);
    try {
      s.run(kLo, kHi);
      ADD_FAILURE() << "the scan went on";
    } catch (const SolveStop &stop) {
      EXPECT_EQ(stop.status(), SCORE_LAMBDA_FATAL);
      EXPECT_EQ(stop.text(), nullptr) << "silent";
    }
    EXPECT_EQ(s.calls().size(), static_cast<std::size_t>(kPoints + kPoints - 1))
        << "grid, then N - 1 probes";
  }
}

TEST(ScanLogic, NaNFirstGridValueYieldsNoRoot) {
  // A root at kRootA further on is not looked for: no probe, no refinement.
  RootScan s;
  s.s.script.root =
      root_script([](double lambda) { return lambda == kFirst ? kNaN : 1.0 + (kRootA - lambda); });
  expect_no_root(s.run(kLo, kHi));
  EXPECT_TRUE(s.jp_untouched());
  EXPECT_EQ(s.calls().size(), static_cast<std::size_t>(kPoints));
}

TEST(ScanLogic, ExactOneAtAnInteriorPointIsNoSignChange) {
  const double at = kLo + 200.0 * kStep;  // grid point 199
  RootScan s;
  s.s.script.root =
      root_script([=](double lambda) { return lambda == at ? 1.0 : (lambda < at ? 1.5 : 0.5); });
  expect_no_root(s.run(kLo, kHi));
  EXPECT_EQ(s.calls().size(), static_cast<std::size_t>(kPoints));
}

TEST(ScanLogic, RejectedRootPassesTheOppositeSignOn) {
  // Roots at kRootA (+ to -) and kRootB (- to +); the first implies a
  // negative probability. The second is refined with the sign -1, and
  // accepted; kept at +1, the refinement would move away from it.
  RootScan s;
  s.s.script.root = root_script(
      [](double lambda) {
        return lambda < kSplit ? 1.0 + (kRootA - lambda) : 1.0 + (lambda - kRootB);
      },
      [](double lambda) { return std::fabs(lambda - kRootA) < 0.01; });
  Lambda r = s.run(kLo, kHi);
  ASSERT_EQ(r.flag, 1);
  EXPECT_NEAR(r.min, kRootB, 1e-12);
  EXPECT_TRUE(same_bits(r.min, r.max));
  ASSERT_EQ(s.s.heard.refusals.size(), 1u) << "the observer hears the refused root";
  EXPECT_NEAR(s.s.heard.refusals[0], kRootA, 1e-12);

  // JP[i][j] = (exp(lambda S[i][j]) * p[i]) * q[j], at the accepted lambda.
  const double S[3][3] = {{0, 0, 0}, {0, 1, -1}, {0, -1, 2}};
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 2; j++)
      EXPECT_TRUE(same_bits(s.JP[i][j], (std::exp(S[i][j] * r.min) * s.p[i]) * s.q[j]))
          << "JP[" << i << "][" << j << "]";
}

TEST(ScanLogic, StalledRefinementIsRejectedAndTheScanGoesOn) {
  // A jump at kRootA that never comes near 1, then a root at kRootB, which
  // is refined with the sign negated after the stall.
  RootScan s;
  s.s.script.root = root_script([](double lambda) {
    if (lambda < kRootA) return 1.5;
    if (lambda < kSplit) return 0.5;
    return 1.0 + (lambda - kRootB);
  });
  Lambda r = s.run(kLo, kHi);
  ASSERT_EQ(r.flag, 1);
  EXPECT_NEAR(r.min, kRootB, 1e-12);
  ASSERT_EQ(s.s.heard.refusals.size(), 1u);
}

TEST(ScanLogic, StalledRefinementKeepsItsLastEvaluation) {
  for (Bisection mode : {Bisection::kPlain, Bisection::kSpeculative}) {
    SCOPED_TRACE(mode == Bisection::kPlain ? "plain" : "speculative");
    Scripted s;
    s.script.root = root_script([](double lambda) { return lambda < 0.2 ? 1.5 : 0.5; });
    double p[3], q[3], lambda = 0;
    Sum r = nail_root(s.ctx, 1, 0.1, 0.3, p, q, &lambda, mode);
    EXPECT_EQ(r.flag, -1);
    EXPECT_EQ(r.value, lambda < 0.2 ? 1.5 : 0.5);
    EXPECT_LE(std::fabs(lambda - 0.2), 0.2 * 1e-15) << "the bracket closed on the jump";
    bool evaluated = false;
    for (double at : s.script.root_calls) evaluated = evaluated || same_bits(at, lambda);
    EXPECT_TRUE(evaluated);
  }
}

// ---------------------------------------------------------------- budget

TEST(ScanLogic, BudgetStopsBeforeTheBatchThatWouldPassIt) {
  // 402 grid points in batches of 4: a limit of 10 lets two batches run.
  Scripted s;
  s.ctx.limit = 10;
  s.ctx.bound = kBound;
  s.ctx.r_max = s.ctx.c_max = 1;
  int count = 0;
  try {
    locate_zeros(s.ctx, &count);
    ADD_FAILURE() << "the scan went on";
  } catch (const SolveStop &stop) {
    EXPECT_EQ(stop.status(), SCORE_LAMBDA_TOO_EXPENSIVE);
  }
  EXPECT_EQ(s.ctx.done, 8);
  EXPECT_EQ(s.script.det_calls.size(), 8u);
}

}  // namespace
