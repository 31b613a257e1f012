// The decisions of the determinant scan, the root scan and the driver,
// driven by stand-ins for the evaluations they make.
//
// This executable defines Check_det, Check_root, Locate_det_zero and
// Find_JP itself and exports them. The library reaches its own stages
// through the dynamic symbol table, so its calls land here: each stand-in
// records the call and answers from the script a test has set, or hands
// the call on to the library's own definition when there is none.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "score_lambda/nrutil.hpp"
#include "score_lambda/stages.hpp"
#include "support/checks.hpp"
#include "support/child_process.hpp"
#include "support/one_based.hpp"

namespace stand_in {

std::function<double(double)> det;                       // Check_det(lambda)
std::function<Sum(double, double *, double *)> root;     // Check_root(lambda, p, q)
std::function<double *(int *)> zeros;                    // Locate_det_zero(count)
std::function<Lambda(double, double)> interval;          // Find_JP(la_min, la_max)

std::vector<double> det_calls, root_calls;
std::vector<std::pair<double, double>> interval_calls;
int root_call_fd = -1;  // in a child: each root call's lambda is also written here

void reset() {
  det = nullptr;
  root = nullptr;
  zeros = nullptr;
  interval = nullptr;
  det_calls.clear();
  root_calls.clear();
  interval_calls.clear();
  root_call_fd = -1;
}

// The library's own definition of a stage, found after this executable's.
template <class F>
F library(const char *mangled) {
  void *symbol = dlsym(RTLD_NEXT, mangled);
  if (symbol == nullptr) std::abort();
  F f;
  std::memcpy(&f, &symbol, sizeof f);
  return f;
}

}  // namespace stand_in

double Check_det(const double **mat_b, double **a, double lambda) {
  stand_in::det_calls.push_back(lambda);
  if (stand_in::det) return stand_in::det(lambda);
  static auto own = stand_in::library<double (*)(const double **, double **, double)>(
      "_Z9Check_detPPKdPPdd");
  return own(mat_b, a, lambda);
}

Sum Check_root(const double **mat_b, double **a, double lambda, double *p, double *q) {
  stand_in::root_calls.push_back(lambda);
  if (stand_in::root_call_fd >= 0) test_support::put(stand_in::root_call_fd, lambda);
  if (stand_in::root) return stand_in::root(lambda, p, q);
  static auto own =
      stand_in::library<Sum (*)(const double **, double **, double, double *, double *)>(
          "_Z10Check_rootPPKdPPddS2_S2_");
  return own(mat_b, a, lambda, p, q);
}

double *Locate_det_zero(const double **mat_b, int *N_root_add) {
  if (stand_in::zeros) return stand_in::zeros(N_root_add);
  static auto own =
      stand_in::library<double *(*)(const double **, int *)>("_Z15Locate_det_zeroPPKdPi");
  return own(mat_b, N_root_add);
}

Lambda Find_JP(const double **mat_b, double la_min, double la_max, double **JP, double *p_in,
               double *q_in) {
  stand_in::interval_calls.push_back({la_min, la_max});
  if (stand_in::interval) return stand_in::interval(la_min, la_max);
  static auto own = stand_in::library<Lambda (*)(const double **, double, double, double **,
                                                 double *, double *)>("_Z7Find_JPPPKdddPPdS2_S2_");
  return own(mat_b, la_min, la_max, JP, p_in, q_in);
}

namespace {

using test_support::OneBased;
using test_support::expect_no_root;
using test_support::same_bits;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kLastIntervalNudge = 1e-36;
const Lambda kNoRoot = {0, 1000000, -1};

class ScanLogic : public testing::Test {
 protected:
  void SetUp() override { stand_in::reset(); }
  void TearDown() override { stand_in::reset(); }
};

// The library's calls must reach the stand-ins, or every other test here
// would test nothing. They do not if the library binds calls to its own
// functions directly (-Bsymbolic, hidden visibility, no semantic
// interposition).
TEST_F(ScanLogic, LibraryCallsReachTheStandIns) {
  OneBased a{{1, 1, -1}, {3, -1, -6}, {-8, 0, 2}};
  double p[4], q[4];
  double lambda = calculate_lambda(a.get(), 3, p, q);
  EXPECT_GT(lambda, 0);
  EXPECT_FALSE(stand_in::det_calls.empty()) << "Check_det is not interposable";
  EXPECT_FALSE(stand_in::root_calls.empty()) << "Check_root is not interposable";
  EXPECT_EQ(stand_in::interval_calls.size(), 2u) << "Find_JP is not interposable";
}

// ---------------------------------------------------------------- driver

struct PlanCase {
  const char *label;
  std::vector<double> zeros;
  int count;              // reported count; with a null list when it differs from zeros.size()
  double bound;           // Lambda_UB the scan leaves, or NaN to keep the screening's
  int accept_at;          // index of the interval whose search accepts, -1 for none
  Lambda accepted;        // what that search returns
  std::vector<std::pair<double, double>> expected_calls;  // bound written as -1, nudged as -2
  double expected_result;
};

TEST_F(ScanLogic, DriverSearchesTheIntervalsInOrder) {
  const double kTiny = 1e-30;  // a bound this small shows the 1e-36 at the top
  const PlanCase cases[] = {
      {"no zero: one interval, ending at the bound itself", {}, 0, kNaN, 0, {0.5, 0.5, 1},
       {{0, -1}}, 0.5},
      {"no zero and a tiny bound: still the bound itself", {}, 0, kTiny, -1, {}, {{0, -1}}, -1},
      {"two zeros, a root only above the second", {0.1, 0.4}, 2, kNaN, 2, {0.9, 0.9, 1},
       {{0, 0.1}, {0.1, 0.4}, {0.4, -2}}, 0.9},
      {"the first interval's root ends the search", {0.1, 0.4}, 2, kNaN, 0, {0.05, 0.05, 1},
       {{0, 0.1}}, 0.05},
      {"no interval yields a root", {0.1, 0.4}, 2, kNaN, -1, {}, {{0, 0.1}, {0.1, 0.4}, {0.4, -2}},
       -1},
      {"the nudge is added to the last interval only", {4e-31}, 1, kTiny, -1, {},
       {{0, 4e-31}, {4e-31, -2}}, -1},
      {"the result is the midpoint of the accepted record", {}, 0, kNaN, 0, {0.2, 0.4, 1},
       {{0, -1}}, (0.2 + 0.4) / 2},
      {"too many zeros: nothing searched", {}, 7, kNaN, -1, {}, {}, -1},
      {"determinant scan gave up: nothing searched", {}, kDetScanGaveUp, kNaN, -1, {}, {}, -1},
  };
  ASSERT_NE(kTiny + kLastIntervalNudge, kTiny);

  OneBased a{{1, 1, -1}, {3, -1, -6}, {-8, 0, 2}};  // passes the screening
  for (const PlanCase &c : cases) {
    SCOPED_TRACE(c.label);
    stand_in::reset();
    stand_in::zeros = [&](int *count) -> double * {
      if (!std::isnan(c.bound)) Lambda_UB = c.bound;
      *count = c.count;
      if (c.count != static_cast<int>(c.zeros.size())) return nullptr;
      double *list = static_cast<double *>(std::malloc(c.zeros.size() * sizeof(double) + 1));
      for (std::size_t i = 0; i < c.zeros.size(); i++) list[i] = c.zeros[i];
      return list;
    };
    stand_in::interval = [&](double, double) {
      int k = static_cast<int>(stand_in::interval_calls.size()) - 1;
      return k == c.accept_at ? c.accepted : kNoRoot;
    };
    double p[4], q[4];
    double result = calculate_lambda(a.get(), 3, p, q);
    EXPECT_TRUE(same_bits(result, c.expected_result)) << result;

    ASSERT_EQ(stand_in::interval_calls.size(), c.expected_calls.size());
    for (std::size_t k = 0; k < c.expected_calls.size(); k++) {
      double hi = c.expected_calls[k].second;
      if (hi == -1) hi = Lambda_UB;
      if (hi == -2) hi = Lambda_UB + kLastIntervalNudge;
      EXPECT_TRUE(same_bits(stand_in::interval_calls[k].first, c.expected_calls[k].first))
          << "interval " << k << " lower end";
      EXPECT_TRUE(same_bits(stand_in::interval_calls[k].second, hi))
          << "interval " << k << " upper end " << stand_in::interval_calls[k].second;
    }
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

struct Scan {
  int count = 0;
  double *list = nullptr;
  ~Scan() { std::free(list); }
};

// Runs the determinant scan over (0, 0.402] with the given minima.
void scan(Scan &s, double minima) {
  OneBased m{{1, -1}, {-1, 1}};  // read by nothing: Check_det is scripted
  Alphsize = 2;
  Lambda_UB = kBound;
  r_max_m = c_max_m = minima;
  s.list = Locate_det_zero(m.get(), &s.count);
}

// With r_max_m + c_max_m = 2e11 the normalising factor is infinite at every
// grid point, so any finite determinant is negligible once normalised;
// with minima of 1 it is about 1 and normalising changes little.
const double kHugeMinima = 1e11, kUnitMinima = 1;

TEST_F(ScanLogic, DeterminantScanEvaluatesItsGridFromTheFirstStep) {
  OneBased m{{1, -1}, {-1, 1}};
  Alphsize = 2;
  r_max_m = c_max_m = kUnitMinima;
  stand_in::det = [](double) { return 1.0; };
  int reciprocal_differs = 0;
  for (double bound : {1.3, 2.9, 3.5}) {
    SCOPED_TRACE(bound);
    stand_in::det_calls.clear();
    Lambda_UB = bound;
    int count = -5;
    double *list = Locate_det_zero(m.get(), &count);
    EXPECT_EQ(count, 0);
    std::free(list);
    const int N = grid_points(bound);
    ASSERT_EQ(stand_in::det_calls.size(), static_cast<std::size_t>(N));
    for (int i = 0; i < N; i++) {
      ASSERT_TRUE(same_bits(stand_in::det_calls[i], static_cast<double>(i + 1) * (bound / N)))
          << "grid point " << i;
      reciprocal_differs += !same_bits(stand_in::det_calls[i], static_cast<double>(i + 1) * (bound * (1.0 / N)));
    }
  }
  EXPECT_GT(reciprocal_differs, 0) << "the bounds tell the step from its reciprocal form";
}

TEST_F(ScanLogic, NaNFirstDeterminantHoldsNoSign) {
  // The second point is then taken like a point after a zero: its sign is
  // recorded, and, negligible once normalised, it is a zero itself. Later
  // points hold a sign and a plain magnitude above 1e-36: nothing more.
  stand_in::det = [](double lambda) { return lambda == grid(0) ? kNaN : 1e-30; };
  Scan s;
  scan(s, kHugeMinima);
  ASSERT_EQ(s.count, 1);
  EXPECT_TRUE(same_bits(s.list[0], grid(1)));
  EXPECT_EQ(stand_in::det_calls.size(), static_cast<std::size_t>(kPoints)) << "no bisection";
}

TEST_F(ScanLogic, NegligibleFirstPointResetsTheSign) {
  // l_0 is a zero; l_1's opposite sign is only recorded, not bisected;
  // the sign change between l_5 and l_6 is bisected to 0.5 step past l_5.
  const double change = grid(5) + 0.5 * (kBound / kPoints);
  stand_in::det = [=](double lambda) {
    if (lambda == grid(0)) return 1e-40;
    return lambda < change ? -5.0 : 5.0;
  };
  Scan s;
  scan(s, kUnitMinima);
  ASSERT_EQ(s.count, 2);
  EXPECT_TRUE(same_bits(s.list[0], grid(0)));
  EXPECT_GT(s.list[1], grid(5));
  EXPECT_LT(s.list[1], grid(6));
  EXPECT_NEAR(s.list[1], change, 1e-15);
}

TEST_F(ScanLogic, TinyDeterminantCarriesItsSignIntoTheNextBisection) {
  // l_3 has a plain magnitude below 1e-36: recorded, and its sign (-) is
  // kept, so l_4's + is a sign change, bisected to a second zero.
  const double step = kBound / kPoints;
  stand_in::det = [=](double lambda) {
    if (lambda < grid(3) - step / 2) return 1.0;
    if (lambda <= grid(3) + step / 4) return -1e-40;
    return 1.0;
  };
  Scan s;
  scan(s, kUnitMinima);
  ASSERT_EQ(s.count, 2);
  EXPECT_TRUE(same_bits(s.list[0], grid(3)));
  EXPECT_GT(s.list[1], grid(3));
  EXPECT_LT(s.list[1], grid(4));
}

TEST_F(ScanLogic, AQuarterOfTheGridIsTooManyZeros) {
  // 402 points: 99 negligible determinants are a list, 100 are too many.
  for (int negligible : {99, 100}) {
    SCOPED_TRACE(negligible);
    stand_in::det = [=](double lambda) { return grid_index(lambda) < negligible ? 0.0 : 1.0; };
    Scan s;
    scan(s, kUnitMinima);
    EXPECT_EQ(s.count, negligible);
    if (negligible < kPoints / 4) {
      ASSERT_NE(s.list, nullptr);
      for (int i = 0; i < negligible; i++) EXPECT_TRUE(same_bits(s.list[i], grid(i)));
    } else {
      EXPECT_EQ(s.list, nullptr);
    }
  }
}

TEST_F(ScanLogic, DeterminantBisectionStops) {
  OneBased m{{1, -1}, {-1, 1}};
  Alphsize = 2;
  // A jump with no small value: the bracket closes on 0.2 and the midpoint
  // that would repeat is returned.
  stand_in::det = [](double lambda) { return lambda < 0.2 ? 1.0 : -1.0; };
  double at = Nail_det(m.get(), 1, 0.1, 0.3);
  EXPECT_LE(std::fabs(at - 0.2), 0.2 * 1e-15);
  EXPECT_TRUE(same_bits(at, stand_in::det_calls.back()));

  // A midpoint that is not above 0 ends the bisection at once.
  stand_in::det_calls.clear();
  EXPECT_EQ(Nail_det(m.get(), 1, -1.0, 1.0), 0.0);
  EXPECT_EQ(stand_in::det_calls.size(), 1u);

  // So does a determinant of exactly 1e-12 in magnitude.
  stand_in::det_calls.clear();
  stand_in::det = [](double lambda) { return lambda == 0.2 ? -1e-12 : 1.0; };
  EXPECT_EQ(Nail_det(m.get(), 1, 0.1, 0.3), 0.2);
  EXPECT_EQ(stand_in::det_calls.size(), 1u);
}

// -------------------------------------------------------------- root scan

// Scripted root function: value(lambda) as the inverse sum, letter
// probabilities p = (0.3, 0.7), q = (0.6, 0.4), or p[1] = -0.1 with flag -1
// wherever negative(lambda).
void script_root(std::function<double(double)> value,
                 std::function<bool(double)> negative = nullptr) {
  stand_in::root = [=](double lambda, double *p, double *q) {
    bool below = negative && negative(lambda);
    p[1] = below ? -0.1 : 0.3;
    p[2] = 0.7;
    q[1] = 0.6;
    q[2] = 0.4;
    return Sum{value(lambda), below ? -1 : 1};
  };
}

struct RootScan {
  OneBased m{{1, -1}, {-1, 2}};  // used only for JP = (exp(lambda S) * p) * q
  double **JP = dmatrix(1, 2, 1, 2);
  double p[3] = {0, 0, 0}, q[3] = {0, 0, 0};
  RootScan() {
    for (int i = 1; i <= 2; i++)
      for (int j = 1; j <= 2; j++) JP[i][j] = -1;
  }
  ~RootScan() { free_dmatrix(JP, 1, 2, 1, 2); }
  Lambda run(double lo, double hi) {
    Alphsize = 2;
    return Find_JP(m.get(), lo, hi, JP, p, q);
  }
  bool jp_untouched() const { return JP[1][1] == -1 && JP[1][2] == -1 && JP[2][1] == -1 && JP[2][2] == -1; }
};

TEST_F(ScanLogic, RootScanEvaluatesItsGridFromTheFirstStep) {
  struct Case {
    double lo, hi;
    int points;
  };
  for (Case c : {Case{0.0, 0.3, 402}, Case{0.25, 3.75, 602}, Case{1.0, 5.5, 802}}) {
    SCOPED_TRACE(c.hi);
    stand_in::root_calls.clear();
    script_root([](double) { return 2.0; });
    RootScan s;
    expect_no_root(s.run(c.lo, c.hi));
    EXPECT_TRUE(s.jp_untouched());
    ASSERT_EQ(stand_in::root_calls.size(), static_cast<std::size_t>(c.points));
    const double step = (c.hi - c.lo) / c.points;
    for (int k = 0; k < c.points; k++)
      ASSERT_TRUE(same_bits(stand_in::root_calls[k], c.lo + static_cast<double>(k + 1) * step))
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

TEST_F(ScanLogic, ProbesSettleTheSignOfAZeroFirstValue) {
  // Exactly 1 up to 100.5 probe steps past the first point, then
  // 1 + (kRootA - lambda): positive, with a root at kRootA. The probes must
  // find the sign +1, or the refinement would move away from the root.
  const double settled = kFirst + (100.5 * kStep) / kPoints;
  script_root([=](double lambda) { return lambda <= settled ? 1.0 : 1.0 + (kRootA - lambda); });
  RootScan s;
  Lambda r = s.run(kLo, kHi);
  ASSERT_EQ(r.flag, 1);
  EXPECT_NEAR(r.min, kRootA, 1e-12);

  ASSERT_GE(stand_in::root_calls.size(), static_cast<std::size_t>(kPoints + 101));
  int differs = 0;
  for (int j = 1; j <= 101; j++) {
    double probe = stand_in::root_calls[kPoints + j - 1];
    ASSERT_TRUE(same_bits(probe, kFirst + (static_cast<double>(j) * kStep) / kPoints)) << "probe " << j;
    differs += !same_bits(probe, kFirst + static_cast<double>(j) * (kStep / kPoints));
  }
  EXPECT_GT(differs, 0) << "the fixture tells the probe formula from its rearrangement";
}

TEST_F(ScanLogic, UnsettledFirstSignEndsTheProcessSilently) {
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
    test_support::ChildResult r = test_support::run_in_child([&](int fd) {
      stand_in::root_call_fd = fd;
      script_root(c.value);
      RootScan s;
      s.run(kLo, kHi);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.data.size(), sizeof(double) * (kPoints + kPoints - 1)) << "grid, then N - 1 probes";
  }
}

TEST_F(ScanLogic, NaNFirstGridValueYieldsNoRoot) {
  // A root at kRootA further on is not looked for: no probe, no refinement.
  script_root([](double lambda) { return lambda == kFirst ? kNaN : 1.0 + (kRootA - lambda); });
  RootScan s;
  expect_no_root(s.run(kLo, kHi));
  EXPECT_TRUE(s.jp_untouched());
  EXPECT_EQ(stand_in::root_calls.size(), static_cast<std::size_t>(kPoints));
}

TEST_F(ScanLogic, ExactOneAtAnInteriorPointIsNoSignChange) {
  const double at = kLo + 200.0 * kStep;  // grid point 199
  script_root([=](double lambda) { return lambda == at ? 1.0 : (lambda < at ? 1.5 : 0.5); });
  RootScan s;
  expect_no_root(s.run(kLo, kHi));
  EXPECT_EQ(stand_in::root_calls.size(), static_cast<std::size_t>(kPoints));
}

TEST_F(ScanLogic, RejectedRootPassesTheOppositeSignOn) {
  // Roots at kRootA (+ to -) and kRootB (- to +); the first implies a
  // negative probability. The second is refined with the sign -1, and
  // accepted; kept at +1, the refinement would move away from it.
  script_root(
      [](double lambda) {
        return lambda < kSplit ? 1.0 + (kRootA - lambda) : 1.0 + (lambda - kRootB);
      },
      [](double lambda) { return std::fabs(lambda - kRootA) < 0.01; });
  RootScan s;
  Lambda r = s.run(kLo, kHi);
  ASSERT_EQ(r.flag, 1);
  EXPECT_NEAR(r.min, kRootB, 1e-12);
  EXPECT_TRUE(same_bits(r.min, r.max));
  EXPECT_TRUE(same_bits(r.min, stand_in::root_calls.back())) << "the last evaluation";

  // JP[i][j] = (exp(lambda S[i][j]) * p[i]) * q[j], at the accepted lambda.
  const double S[3][3] = {{0, 0, 0}, {0, 1, -1}, {0, -1, 2}};
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 2; j++)
      EXPECT_TRUE(same_bits(s.JP[i][j], (std::exp(S[i][j] * r.min) * s.p[i]) * s.q[j]))
          << "JP[" << i << "][" << j << "]";
}

TEST_F(ScanLogic, StalledRefinementIsRejectedAndTheScanGoesOn) {
  // A jump at kRootA that never comes near 1, then a root at kRootB, which
  // is refined with the sign negated after the stall.
  script_root([](double lambda) {
    if (lambda < kRootA) return 1.5;
    if (lambda < kSplit) return 0.5;
    return 1.0 + (lambda - kRootB);
  });
  RootScan s;
  Lambda r = s.run(kLo, kHi);
  ASSERT_EQ(r.flag, 1);
  EXPECT_NEAR(r.min, kRootB, 1e-12);
}

TEST_F(ScanLogic, StalledRefinementKeepsItsLastEvaluation) {
  script_root([](double lambda) { return lambda < 0.2 ? 1.5 : 0.5; });
  OneBased m{{1, -1}, {-1, 2}};
  Alphsize = 2;
  double p[3], q[3], lambda = 0;
  Sum s = Nail_lambda(m.get(), 1, 0.1, 0.3, p, q, &lambda);
  EXPECT_EQ(s.flag, -1);
  EXPECT_TRUE(same_bits(lambda, stand_in::root_calls.back()));
  EXPECT_EQ(s.value, lambda < 0.2 ? 1.5 : 0.5);
  EXPECT_LE(std::fabs(lambda - 0.2), 0.2 * 1e-15) << "the bracket closed on the jump";
}

}  // namespace
