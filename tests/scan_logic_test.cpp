// The decisions of the determinant scan, the root scan and the driver,
// driven through the evaluation seam: a script answers every determinant
// and inverse sum the plan asks for and records the lambdas asked, so the
// tests drive the same code production runs, speculative batched
// bisections included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "interface/nrutil.hpp"
#include "solver/plan.hpp"
#include "solver/solve_stop.hpp"
#include "interface/stages.hpp"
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
  void zeros_located(const double *z, int count) override {
    for (int k = 0; z != nullptr && k < count; k++) zeros.push_back(z[k]);
  }
  void refused(double lambda, Sum, const double *, const double *) override {
    refusals.push_back(lambda);
  }
};

// A solve of a 2-letter matrix (its scores only shape JP) whose
// evaluations come from a script of the given width.
struct Scripted {
  explicit Scripted(int lanes = 4, OneBased scores = {{1, -1}, {-1, 2}})
      : m(scores), script(lanes), ctx(m.get(), 2) {
    ctx.evaluate_with(&script);
    ctx.observer = &heard;
  }
  OneBased m;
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

// True when `part` is `whole` with some entries left out, order kept.
bool subsequence(const std::vector<double> &part, const std::vector<double> &whole) {
  std::size_t k = 0;
  for (double x : whole)
    if (k < part.size() && same_bits(part[k], x)) k++;
  return k == part.size();
}

TEST(ScanLogic, PredictedBisectionTakesThePlainPath) {
  // Each batch evaluates the midpoint and the midpoints that follow it if
  // the secant's prediction holds. Whatever the prediction, the bisection
  // visits the plain one's midpoints in the plain one's order and lands
  // where it does, bit for bit; on smooth functions most predictions hold.
  // The determinant's sign change is the root of f; the inverse sum's is
  // f + 1 = 1 (f a root, a pole, a jump, or NaN on part of the bracket).
  const double change = 0.2003711;
  struct Case {
    const char *label;
    std::function<double(double)> f;  // positive below the change
    bool det_predicted, root_predicted;  // the secant predicts well
  };
  const Case cases[] = {
      {"straight line", [=](double x) { return change - x; }, true, true},
      {"curved", [=](double x) { return std::exp(3 * (change - x)) - 1; }, true, true},
      {"pole", [=](double x) { return 1 / (change - x); }, false, true},
      {"pole with small values at the ends", [=](double x) { return 1e-3 / (change - x); },
       false, false},
      {"steep pole", [=](double x) { return 1 / ((change - x) * (change - x) * (change - x)); },
       false, false},
      {"jump", [=](double x) { return x < change ? 1.0 : -1.0; }, false, false},
      {"NaN past the change", [=](double x) { return x < change ? 2.0 : kNaN; }, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::function<double(double)> f = c.f;
    Scripted plain(1), predicted(4);
    for (Scripted *s : {&plain, &predicted}) {
      s->script.det = f;
      s->script.root = [f](double lambda, double *p, double *q) {
        p[1] = lambda;  // letter probabilities that tell the evaluations apart
        p[2] = 0.5;
        q[1] = f(lambda);
        q[2] = 0.5;
        return Sum{1 + f(lambda), 1};
      };
    }
    const double lo = 0.1, hi = 0.3;
    double a = nail_det(plain.ctx, 1, lo, hi, Bisection::kPlain);
    double b = nail_det(predicted.ctx, 1, lo, hi, Bisection::kSpeculative, f(lo), f(hi));
    EXPECT_TRUE(same_bits(a, b));
    EXPECT_TRUE(subsequence(plain.script.det_calls, predicted.script.det_calls));
    // Predicted well: at least three halvings per batch on average.
    const std::size_t det_plain = plain.script.batches.size();
    const std::size_t det_predicted = predicted.script.batches.size();
    if (c.det_predicted) {
      EXPECT_LE(det_predicted * 3, det_plain);
    }

    double p_plain[3], q_plain[3], p_predicted[3], q_predicted[3];
    double lambda_plain = 0, lambda_predicted = 0;
    Sum sp = nail_root(plain.ctx, 1, lo, hi, p_plain, q_plain, &lambda_plain, Bisection::kPlain);
    Sum ss = nail_root(predicted.ctx, 1, lo, hi, p_predicted, q_predicted, &lambda_predicted,
                       Bisection::kSpeculative, f(lo), f(hi));
    EXPECT_TRUE(same_bits(lambda_plain, lambda_predicted));
    EXPECT_TRUE(same_bits(sp.value, ss.value));
    EXPECT_EQ(sp.flag, ss.flag);
    for (int i = 1; i <= 2; i++) {
      EXPECT_TRUE(same_bits(p_plain[i], p_predicted[i])) << "p[" << i << "]";
      EXPECT_TRUE(same_bits(q_plain[i], q_predicted[i])) << "q[" << i << "]";
    }
    EXPECT_TRUE(subsequence(plain.script.root_calls, predicted.script.root_calls));

    for (const auto &batch : plain.script.batches) EXPECT_EQ(batch, std::make_pair(1, 1));
    for (const auto &batch : predicted.script.batches) {
      EXPECT_LE(batch.first, kMaxLanes);
      EXPECT_EQ(batch.second, 4);
    }
    if (c.root_predicted) {
      EXPECT_LE((predicted.script.batches.size() - det_predicted) * 3,
                plain.script.batches.size() - det_plain);
    }
  }
}

TEST(ScanLogic, PredictionWithoutKnownEndsTakesThePlainPath) {
  // Unknown values at the ends: the first batches follow the midpoint's
  // right side until the bisection has evaluated both ends of a bracket.
  Scripted plain(1), predicted(4);
  for (Scripted *s : {&plain, &predicted})
    s->script.det = [](double lambda) { return 0.1234567 - lambda; };
  double a = nail_det(plain.ctx, 1, 0.1, 0.3, Bisection::kPlain);
  double b = nail_det(predicted.ctx, 1, 0.1, 0.3, Bisection::kSpeculative);
  EXPECT_TRUE(same_bits(a, b));
  EXPECT_TRUE(subsequence(plain.script.det_calls, predicted.script.det_calls));
  EXPECT_LT(predicted.script.batches.size() * 2, plain.script.batches.size());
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
  Lambda run(double lo, double hi, ScanOrder order = ScanOrder::kSafest) {
    return find_root(s.ctx, lo, hi, JP, p, q, order);
  }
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

// Grid values a scan in `order` makes before it examines the first.
std::size_t first_examined(ScanOrder order) {
  return order == ScanOrder::kEager ? kPoints : kScanBlock;
}

const ScanOrder kOrders[] = {ScanOrder::kEager, ScanOrder::kLazy};
const char *order_name(ScanOrder order) { return order == ScanOrder::kEager ? "eager" : "lazy"; }

TEST(ScanLogic, ProbesSettleTheSignOfAZeroFirstValue) {
  // Exactly 1 up to 100.5 probe steps past the first point, then
  // 1 + (kRootA - lambda): positive, with a root at kRootA. The probes must
  // find the sign +1, or the refinement would move away from the root.
  for (ScanOrder order : kOrders) {
    SCOPED_TRACE(order_name(order));
    const double settled = kFirst + (100.5 * kStep) / kPoints;
    RootScan s;
    s.s.script.root = root_script(
        [=](double lambda) { return lambda <= settled ? 1.0 : 1.0 + (kRootA - lambda); });
    Lambda r = s.run(kLo, kHi, order);
    ASSERT_EQ(r.flag, 1);
    EXPECT_NEAR(r.min, kRootA, 1e-12);

    const std::size_t grid_first = first_examined(order);
    ASSERT_GE(s.calls().size(), grid_first + 101);
    int differs = 0;
    for (int j = 1; j <= 101; j++) {
      double probe = s.calls()[grid_first + j - 1];
      ASSERT_TRUE(same_bits(probe, kFirst + (static_cast<double>(j) * kStep) / kPoints))
          << "probe " << j;
      differs += !same_bits(probe, kFirst + static_cast<double>(j) * (kStep / kPoints));
    }
    EXPECT_GT(differs, 0) << "the fixture tells the probe formula from its rearrangement";
  }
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
  for (ScanOrder order : kOrders)
    for (const Case &c : cases) {
      SCOPED_TRACE(c.label);
      SCOPED_TRACE(order_name(order));
      RootScan s;
      s.s.script.root = root_script(c.value);
      try {
        s.run(kLo, kHi, order);
        ADD_FAILURE() << "the scan went on";
      } catch (const SolveStop &stop) {
        EXPECT_EQ(stop.status(), SCORE_LAMBDA_FATAL);
        EXPECT_EQ(stop.text(), nullptr) << "silent";
      }
      EXPECT_EQ(s.calls().size(), first_examined(order) + kPoints - 1)
          << "grid values examined, then N - 1 probes";
    }
}

TEST(ScanLogic, NaNFirstGridValueYieldsNoRoot) {
  // A root at kRootA further on is not looked for: no probe, no refinement.
  for (ScanOrder order : kOrders) {
    SCOPED_TRACE(order_name(order));
    RootScan s;
    s.s.script.root = root_script(
        [](double lambda) { return lambda == kFirst ? kNaN : 1.0 + (kRootA - lambda); });
    expect_no_root(s.run(kLo, kHi, order));
    EXPECT_TRUE(s.jp_untouched());
    EXPECT_EQ(s.calls().size(), first_examined(order));
  }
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

// ------------------------------------------------------ lazy and eager

// A root function whose letter probabilities tell every evaluation apart:
// p = (lambda, 0.5), q = (value, 0.5); flag -1 wherever negative(lambda).
std::function<Sum(double, double *, double *)> marked_script(
    std::function<double(double)> value, std::function<bool(double)> negative = nullptr) {
  return [=](double lambda, double *p, double *q) {
    p[1] = lambda;
    p[2] = 0.5;
    q[1] = value(lambda);
    q[2] = 0.5;
    return Sum{value(lambda), negative && negative(lambda) ? -1 : 1};
  };
}

// What one root scan leaves behind.
struct ScanOutcome {
  Lambda result;
  double p[3], q[3], JP[3][3];
  std::vector<double> refusals, calls;
};

ScanOutcome scan_in(ScanOrder order, const std::function<Sum(double, double *, double *)> &root) {
  RootScan s;
  s.s.script.root = root;
  ScanOutcome out;
  out.result = s.run(kLo, kHi, order);
  for (int i = 1; i <= 2; i++) {
    out.p[i] = s.p[i];
    out.q[i] = s.q[i];
    for (int j = 1; j <= 2; j++) out.JP[i][j] = s.JP[i][j];
  }
  out.refusals = s.s.heard.refusals;
  out.calls = s.calls();
  return out;
}

TEST(ScanLogic, LazyScanMatchesTheEagerOne) {
  // Both scans give the same result, refuse the same candidates and leave
  // the same letter probabilities and JP: the accepted root's, the last
  // refinement's, the last probe's, or the last grid point's. The lazy one
  // evaluates no grid point the eager one does not, and none past a block
  // beyond an accepted root.
  auto near = [](double at) { return [at](double lambda) { return std::fabs(lambda - at) < 0.01; }; };
  struct Case {
    const char *label;
    std::function<Sum(double, double *, double *)> root;
    bool accepted;
  };
  const Case cases[] = {
      {"root early in the grid", marked_script([](double x) { return 1.0 + (kRootA - x); }),
       true},
      {"refused root, then an accepted one",
       marked_script(
           [](double x) { return x < kSplit ? 1.0 + (kRootA - x) : 1.0 + (x - kRootB); },
           near(kRootA)),
       true},
      {"stall, then an accepted root", marked_script([](double x) {
         return x < kRootA ? 1.5 : x < kSplit ? 0.5 : 1.0 + (x - kRootB);
       }),
       true},
      {"refused roots only: the last refinement's letters",
       marked_script(
           [](double x) { return x < kSplit ? 1.0 + (kRootA - x) : 1.0 + (x - kRootB); },
           [](double) { return true; }),
       false},
      {"no sign change: the last grid point's letters",
       marked_script([](double x) { return 2.0 + x; }), false},
      {"probes, and no sign change: the last probe's letters",
       marked_script([](double x) { return x <= kFirst + kStep / 2 ? 1.0 : 2.0; }), false},
      {"NaN after an accepted root",
       marked_script([](double x) { return x > kSplit ? kNaN : 1.0 + (kRootA - x); }), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ScanOutcome eager = scan_in(ScanOrder::kEager, c.root);
    ScanOutcome lazy = scan_in(ScanOrder::kLazy, c.root);
    EXPECT_EQ(eager.result.flag, c.accepted ? 1 : -1);
    EXPECT_TRUE(same_bits(lazy.result.min, eager.result.min));
    EXPECT_TRUE(same_bits(lazy.result.max, eager.result.max));
    EXPECT_EQ(lazy.result.flag, eager.result.flag);
    for (int i = 1; i <= 2; i++) {
      EXPECT_TRUE(same_bits(lazy.p[i], eager.p[i])) << "p[" << i << "]";
      EXPECT_TRUE(same_bits(lazy.q[i], eager.q[i])) << "q[" << i << "]";
      for (int j = 1; j <= 2; j++)
        EXPECT_TRUE(same_bits(lazy.JP[i][j], eager.JP[i][j])) << "JP[" << i << "][" << j << "]";
    }
    ASSERT_EQ(lazy.refusals.size(), eager.refusals.size());
    for (std::size_t k = 0; k < lazy.refusals.size(); k++)
      EXPECT_TRUE(same_bits(lazy.refusals[k], eager.refusals[k]));

    std::vector<double> sorted_lazy = lazy.calls, sorted_eager = eager.calls;
    std::sort(sorted_lazy.begin(), sorted_lazy.end());
    std::sort(sorted_eager.begin(), sorted_eager.end());
    EXPECT_TRUE(std::includes(sorted_eager.begin(), sorted_eager.end(), sorted_lazy.begin(),
                              sorted_lazy.end()));
    if (c.accepted) {
      double past = eager.result.min + kScanBlock * kStep;
      for (double at : lazy.calls) EXPECT_LE(at, past + kStep) << "evaluated past the root";
      EXPECT_LT(lazy.calls.size(), eager.calls.size());
    } else {
      EXPECT_EQ(lazy.calls.size(), eager.calls.size());
    }
  }
}

TEST(ScanLogic, ScanIsEagerWhereAnEvaluationCouldStopTheSolve) {
  // A NaN score, or a row with no finite score of 0 or more, can make a
  // row of exp(lambda * S) come out with nothing above 0 from some lambda
  // on, which stops the solve: there the grid is evaluated whole first, as
  // the eager scan does, so the stop comes where it always came. A range
  // that starts below 0 too. An early root shows which order ran.
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *label;
    OneBased scores;
    double lo;
    bool eager;
  };
  const Case cases[] = {
      {"finite scores", {{1, -1}, {-1, 2}}, kLo, false},
      {"-inf scores beside a 0", {{0, -inf}, {-inf, 2}}, kLo, false},
      {"a NaN score", {{1, -1}, {-1, kNaN}}, kLo, true},
      {"a row of negative scores", {{1, -1}, {-1, -2}}, kLo, true},
      {"a row whose only positive score is +inf", {{1, -1}, {inf, -2}}, kLo, true},
      {"a range that starts below 0", {{1, -1}, {-1, 2}}, -0.001, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Scripted s(4, c.scores);
    s.script.root = root_script([](double x) { return 1.0 + (kRootA - x); });
    double **JP = dmatrix(1, 2, 1, 2);
    double p[3], q[3];
    Lambda r = find_root(s.ctx, c.lo, kHi, JP, p, q);
    free_dmatrix(JP, 1, 2, 1, 2);
    EXPECT_EQ(r.flag, 1);
    const std::size_t grid = grid_points(kHi - c.lo);
    if (c.eager) {
      EXPECT_GT(s.script.root_calls.size(), grid);
    } else {
      EXPECT_LT(s.script.root_calls.size(), grid);
    }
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
