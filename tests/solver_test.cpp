// The solver's stages on real and constructed matrices: grid sizes, the
// determinant's zeros, the interval searches and the driver that ties them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "interface/nrutil.hpp"
#include "solver/plan.hpp"
#include "interface/stages.hpp"
#include "support/address_space.hpp"
#include "support/child_process.hpp"
#include "support/bundled_matrix.hpp"
#include "support/checks.hpp"
#include "support/one_based.hpp"

namespace {

using test_support::OneBased;
using test_support::ScoreBlock;
using test_support::bundled;
using test_support::expect_no_root;
using test_support::same_bits;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kRootTolerance = 1e-12;
const double kLastIntervalNudge = 1e-36;

ScoreBlock scaled(ScoreBlock s, double c) {
  for (double &x : s) x *= c;
  return s;
}

// Constructed 3 x 3 matrices. For A the determinant of exp(lambda S) is
// 2 e^(2 l) + e^(-13 l) - e^(6 l) - e^(-10 l) - e^(-5 l), with one zero in
// (0, Lambda_UB]; its lambda lies above that zero. B also has one zero, and
// its only root of (inverse sum - 1) implies a negative letter probability.
OneBased fixture_a() { return OneBased{{1, 1, -1}, {3, -1, -6}, {-8, 0, 2}}; }
OneBased fixture_b() { return OneBased{{-1, 1, -3}, {0, 1, -1}, {1, -2, 1}}; }

long double det_a(long double l) {
  return 2 * std::exp(2 * l) + std::exp(-13 * l) - std::exp(6 * l) - std::exp(-10 * l) -
         std::exp(-5 * l);
}

// Zero of det_a between lo and hi, by bisection in long double.
long double det_a_zero(long double lo, long double hi) {
  bool lo_positive = det_a(lo) > 0;
  for (int i = 0; i < 200; i++) {
    long double mid = (lo + hi) / 2;
    if ((det_a(mid) > 0) == lo_positive)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) / 2;
}

// Zero list of a screened matrix, owned.
struct Zeros {
  int count = 0;
  double *list = nullptr;
  ~Zeros() { std::free(list); }
};

void locate(OneBased &m, Zeros &z) {
  Alphsize = m.n();
  ASSERT_EQ(Check_range(m.get()), 1);
  z.list = Locate_det_zero(m.get(), &z.count);
}

// Working storage of one interval search.
struct Search {
  int n;
  double **JP;
  std::vector<double> p, q;
  explicit Search(int n_) : n(n_), JP(dmatrix(1, n_, 1, n_)), p(n_ + 1), q(n_ + 1) {
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++) JP[i][j] = -1;
  }
  ~Search() { free_dmatrix(JP, 1, n, 1, n); }
  Lambda run(const double **m, double lo, double hi) {
    Alphsize = n;
    return Find_JP(m, lo, hi, JP, p.data(), q.data());
  }
  bool jp_untouched() const {
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++)
        if (JP[i][j] != -1) return false;
    return true;
  }
};

TEST(GridSize, FollowsTheIntegerPartOfTheWidth) {
  struct Case {
    double width;
    int points;  // -1: the scan gives up
  };
  const Case cases[] = {
      {0.0, 402},         {0.3, 402},
      {2.9, 402},         {2.999999, 402},
      {3.0, 602},         {3.5, 602},
      {3.9, 602},         {4.5, 802},
      {10.0, 2002},       {25.7, 5002},
      // The largest whole width whose count still fits an int, and the next.
      {10737418.9, 200 * 10737418 + 2},
      {10737419.0, -1},
      {2147483648.0, -1}, {1e300, -1},
      {kInf, -1},         {-kInf, -1},
      {kNaN, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(grid_points(c.width), c.points) << "width " << c.width;
}

// An all-zero matrix has determinant 0 at every grid point, so every point
// is a zero and the count is the grid size of the bound.
TEST(DeterminantZeros, ScanLaysTheGridOfTheBound) {
  std::vector<double> zeros(400, 0.0);
  OneBased m(zeros.data(), 20);
  Alphsize = 20;
  for (double bound : {0.0, 2.9, 3.5, 10.0}) {
    SCOPED_TRACE(bound);
    Lambda_UB = bound;
    r_max_m = c_max_m = 1e11;
    int count = 0;
    double *list = Locate_det_zero(m.get(), &count);
    EXPECT_EQ(list, nullptr) << "a quarter of the grid or more is too many";
    EXPECT_EQ(count, grid_points(bound));
    std::free(list);
  }
}

TEST(DeterminantZeros, ConstructedZeroIsBisectedBetweenTwoGridPoints) {
  OneBased a = fixture_a();
  Zeros z;
  locate(a, z);
  ASSERT_EQ(z.count, 1);
  ASSERT_NE(z.list, nullptr);

  const double step = Lambda_UB / 402;
  const double below = 14 * step, above = 15 * step;  // grid points 14 and 15
  EXPECT_GT(z.list[0], below);
  EXPECT_LT(z.list[0], above);
  EXPECT_NEAR(z.list[0], static_cast<double>(det_a_zero(below, above)), 1e-10);
  double **scratch = dmatrix(1, 3, 1, 3);
  EXPECT_LE(std::fabs(Check_det(a.get(), scratch, z.list[0])), kRootTolerance);
  free_dmatrix(scratch, 1, 3, 1, 3);
}

TEST(DeterminantZeros, DeterminantOfOneSignGivesAnEmptyList) {
  // det exp(lambda S) = e^(4 l) - e^(-2 l) > 0 for every lambda > 0.
  OneBased m{{2, -1}, {-1, 2}};
  Zeros z;
  locate(m, z);
  EXPECT_EQ(z.count, 0);
}

// Near lambda = 0 the exponentiated matrix is almost all ones, so for a
// 20-letter matrix the normalised determinant at the first grid point is
// negligible: that point itself becomes the first zero.
TEST(DeterminantZeros, NegligibleFirstPointIsTheFirstZero) {
  for (const char *name : {"PAM30", "BLOSUM62"}) {
    SCOPED_TRACE(name);
    OneBased m(bundled(name), 20);
    Zeros z;
    locate(m, z);
    ASSERT_GE(z.count, 1);
    EXPECT_TRUE(same_bits(z.list[0], 1.0 * (Lambda_UB / 402)));
    for (int i = 1; i < z.count; i++) EXPECT_LE(z.list[i - 1], z.list[i]);
  }
}

// Only row 1 is non-zero, with equal positive scores 0.03: the bound is
// ln(19) * 1.1 / 0.03, about 108, the grid has 21402 points, and rows 2..20
// of exp(lambda S) are all ones, so every determinant is 0. The 5001st zero
// no longer fits the list: too many zeros, whatever a quarter of the grid is.
TEST(DeterminantZeros, MoreZerosThanTheListHoldsAreTooMany) {
  std::vector<double> scores(400, 0.0);
  for (int j = 1; j < 20; j++) scores[j] = (j % 2 == 1) ? 0.03 : -0.03;
  OneBased m(scores.data(), 20);
  Zeros z;
  locate(m, z);
  EXPECT_EQ(grid_points(Lambda_UB), 21402);
  EXPECT_EQ(z.list, nullptr);
  EXPECT_GT(z.count, 5000);

  double p[21], q[21];
  EXPECT_EQ(calculate_lambda(m.get(), 20, p, q), -1.0);
}

// Grids that cannot be laid out: the determinant scan reports that it gave
// up and the solve returns -1; a root scan yields the no-root record. None
// of them ends the process.
TEST(GiveUp, RangesWhoseGridCannotBeLaidOut) {
  OneBased blosum(bundled("BLOSUM62"), 20);
  struct Case {
    const char *label;
    double width;
  };
  const Case cases[] = {
      {"infinite", kInf}, {"not a number", kNaN}, {"count beyond an int", 2e7}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Alphsize = 20;
    Lambda_UB = c.width;
    r_max_m = c_max_m = 4;
    int count = 0;
    double *list = Locate_det_zero(blosum.get(), &count);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, kDetScanGaveUp);

    Search s(20);
    expect_no_root(s.run(blosum.get(), 0.0, c.width));
    EXPECT_TRUE(s.jp_untouched());
  }

  // BLOSUM62 scaled down so far that the bound is infinite (1e-320) or its
  // grid count beyond an int (1e-8).
  for (double factor : {1e-320, 1e-8}) {
    SCOPED_TRACE(factor);
    OneBased tiny(scaled(bundled("BLOSUM62"), factor), 20);
    double p[21], q[21];
    EXPECT_EQ(calculate_lambda(tiny.get(), 20, p, q), -1.0);
  }
}

// Grid storage refused: a bound of about 8.2e5 (BLOSUM62 times 1e-6) asks
// for two arrays of 1.3 GB, beyond the child's address-space cap.
TEST(GiveUp, GridStorageRefused) {
  const unsigned long long kHeadroomBytes = 1ULL << 30;
  OneBased tiny(scaled(bundled("BLOSUM62"), 1e-6), 20);
  OneBased blosum(bundled("BLOSUM62"), 20);
  test_support::ChildResult r = test_support::run_in_child([&](int fd) {
    if (!test_support::limit_address_space(kHeadroomBytes)) return;
    double p[21], q[21];
    test_support::put(fd, calculate_lambda(tiny.get(), 20, p, q));
    int count = 0;
    double *list = Locate_det_zero(tiny.get(), &count);
    test_support::put(fd, list == nullptr);
    test_support::put(fd, count);
    Search s(20);
    Lambda found = s.run(blosum.get(), 0.0, 8.2e5);
    test_support::put(fd, found);
    test_support::put(fd, s.jp_untouched());
  });
  ASSERT_TRUE(r.exited) << "killed by signal " << r.status;
  ASSERT_EQ(r.status, test_support::kBodyReturned) << r.err;
  std::size_t at = 0;
  EXPECT_EQ(test_support::take<double>(r.data, at), -1.0);
  EXPECT_TRUE(test_support::take<bool>(r.data, at));
  EXPECT_EQ(test_support::take<int>(r.data, at), kDetScanGaveUp);
  expect_no_root(test_support::take<Lambda>(r.data, at));
  EXPECT_TRUE(test_support::take<bool>(r.data, at));
}

// A NaN score makes the inverse sum NaN at every lambda (and Check_root's
// flag 1, since NaN is not negative).
TEST(NotANumber, InverseSumNaNIsNeverARoot) {
  OneBased m{{kNaN, 1}, {1, -1}};
  Search s(2);
  Alphsize = 2;

  // The first grid value gives no sign: no-root record, no exit.
  expect_no_root(s.run(m.get(), 0.0, 1.0));
  EXPECT_TRUE(s.jp_untouched());

  // The refinement stops at its first midpoint and rejects it.
  double lambda = 0;
  Sum sum = Nail_lambda(m.get(), 1, 0.1, 0.2, s.p.data(), s.q.data(), &lambda);
  EXPECT_TRUE(std::isnan(sum.value));
  EXPECT_EQ(sum.flag, -1);
  EXPECT_TRUE(same_bits(lambda, (0.1 + 0.2) / 2));
}

// A finite score so large that exp overflows at every grid point: the
// determinants are NaN from the first on, no zero is found, every root scan
// yields nothing, and the solve returns -1 without ending the process.
TEST(NotANumber, OverflowingScoreGivesMinusOne) {
  ScoreBlock scores = bundled("BLOSUM62");
  scores[5] = 1e300;  // A/Q
  OneBased m(scores, 20);
  Zeros z;
  locate(m, z);
  EXPECT_EQ(z.count, 0);
  double **scratch = dmatrix(1, 20, 1, 20);
  EXPECT_TRUE(std::isnan(Check_det(m.get(), scratch, Lambda_UB / 402)));
  free_dmatrix(scratch, 1, 20, 1, 20);
  double p[21], q[21];
  EXPECT_EQ(calculate_lambda(m.get(), 20, p, q), -1.0);
}

TEST(RootFunction, SingleLetterIsTheReciprocalExponential) {
  OneBased m{{-2.5}};
  Alphsize = 1;
  double **a = dmatrix(1, 1, 1, 1);
  double p[2], q[2];
  for (double lambda : {0.0, 0.3, 7.0}) {
    Sum s = Check_root(m.get(), a, lambda, p, q);
    EXPECT_TRUE(same_bits(s.value, 1.0 / std::exp(lambda * -2.5)));
    EXPECT_TRUE(same_bits(p[1], s.value));
    EXPECT_TRUE(same_bits(q[1], s.value));
    EXPECT_EQ(s.flag, 1);
  }
  free_dmatrix(a, 1, 1, 1, 1);
}

// The flag is -1 for a negative letter probability at any index, the last
// included, and 1 for probabilities of exactly 0.
TEST(RootFunction, FlagMarksNegativeProbabilitiesOnly) {
  struct Case {
    const char *label;
    OneBased scores;
    double lambda;
    int flag;
  };
  // exp(lambda S) is [[1, 1], [1, e^0.5]] for the first; for the next two
  // it is [[1, 2], [1, 3]] and its transpose, whose inverse has the column
  // sums (2, -1) and row sums (1, 0), or the reverse.
  Case cases[] = {
      {"p[2] and q[2] exactly 0", OneBased{{0, 0}, {0, 1}}, 0.5, 1},
      {"only p[2] negative", OneBased{{0, std::log(2.0)}, {0, std::log(3.0)}}, 1.0, -1},
      {"only q[2] negative", OneBased{{0, 0}, {std::log(2.0), std::log(3.0)}}, 1.0, -1},
  };
  Alphsize = 2;
  double **a = dmatrix(1, 2, 1, 2);
  for (Case &c : cases) {
    SCOPED_TRACE(c.label);
    double p[3], q[3];
    Sum s = Check_root(c.scores.get(), a, c.lambda, p, q);
    EXPECT_EQ(s.flag, c.flag);
    EXPECT_GE(p[1], 0);
    EXPECT_GE(q[1], 0);
    if (c.flag == 1) {
      EXPECT_TRUE(same_bits(p[2], 0.0) && same_bits(q[2], 0.0)) << p[2] << " " << q[2];
    } else {
      EXPECT_LT(std::min(p[2], q[2]), -0.5);
    }
  }
  free_dmatrix(a, 1, 2, 1, 2);
}

TEST(RootFunction, SumsOfTheInverseAgree) {
  OneBased m(bundled("BLOSUM62"), 20);  // symmetric
  Alphsize = 20;
  double **a = dmatrix(1, 20, 1, 20);
  std::vector<double> p(21), q(21);
  Sum s = Check_root(m.get(), a, 0.25, p.data(), q.data());
  double sum_p = 0, sum_q = 0;
  for (int i = 1; i <= 20; i++) {
    EXPECT_NEAR(p[i], q[i], 1e-12) << "letter " << i;
    sum_p += p[i];
    sum_q += q[i];
  }
  EXPECT_NEAR(sum_p, s.value, 1e-12);
  EXPECT_NEAR(sum_q, s.value, 1e-12);
  free_dmatrix(a, 1, 20, 1, 20);
}

// Bisection across the determinant zero of A, a pole of the inverse sum:
// the bracket shrinks to neighbouring doubles without reaching 1, and the
// refinement reports the last lambda it evaluated with flag -1.
TEST(Refinement, BracketAroundAPoleStalls) {
  OneBased a = fixture_a();
  Zeros z;
  locate(a, z);
  ASSERT_EQ(z.count, 1);
  double lo = z.list[0] - 1e-3, hi = z.list[0] + 1e-3;
  double **scratch = dmatrix(1, 3, 1, 3);
  double p[4], q[4];
  Alphsize = 3;
  double at_lo = Check_root(a.get(), scratch, lo, p, q).value - 1;
  double at_hi = Check_root(a.get(), scratch, hi, p, q).value - 1;
  ASSERT_LT(at_lo * at_hi, 0) << "a sign change across the pole";

  double lambda = 0;
  Sum s = Nail_lambda(a.get(), at_lo < 0 ? -1 : 1, lo, hi, p, q, &lambda);
  EXPECT_EQ(s.flag, -1);
  EXPECT_GT(std::fabs(s.value - 1), 1e6);
  EXPECT_NEAR(lambda, z.list[0], 1e-9);
  EXPECT_TRUE(same_bits(s.value, Check_root(a.get(), scratch, lambda, p, q).value))
      << "the value is the one at the reported lambda";
  free_dmatrix(scratch, 1, 3, 1, 3);
}

TEST(Refinement, FirstMidpointOnTheRootIsReturnedAtOnce) {
  OneBased m{{1}};  // inverse sum e^(-lambda): exactly 1 at the midpoint 0
  Alphsize = 1;
  double p[2], q[2], lambda = -5;
  Sum s = Nail_lambda(m.get(), 1, -1.0, 1.0, p, q, &lambda);
  EXPECT_EQ(lambda, 0.0);
  EXPECT_EQ(s.value, 1.0);
  EXPECT_EQ(s.flag, 1);
}

TEST(Driver, RejectedMatrixGivesMinusOneAndStillSetsTheSize) {
  OneBased m{{1, 2, 3}, {2, -1, 1}, {-1, 1, -2}};  // row 1 has no negative score
  Alphsize = 99;
  double p[4] = {5, 5, 5, 5}, q[4] = {6, 6, 6, 6};
  EXPECT_EQ(calculate_lambda(m.get(), 3, p, q), -1.0);
  EXPECT_EQ(Alphsize, 3);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(p[i], 5);
    EXPECT_EQ(q[i], 6);
  }
}

TEST(Driver, CallersLetterProbabilitiesAreNeitherReadNorWritten) {
  OneBased m(bundled("BLOSUM62"), 20);
  std::vector<double> p(21, kNaN), q(21, -3.25);  // NaN would spoil anything read
  double lambda = calculate_lambda(m.get(), 20, p.data(), q.data());
  EXPECT_GT(lambda, 0);
  for (int i = 0; i <= 20; i++) {
    EXPECT_TRUE(std::isnan(p[i]));
    EXPECT_EQ(q[i], -3.25);
  }
}

// A: no root below the zero, so the second interval (ending at the bound
// plus 1e-36) is searched, and the solve returns its root bit for bit.
TEST(Driver, RootAboveTheDeterminantZero) {
  OneBased a = fixture_a();
  Zeros z;
  locate(a, z);
  ASSERT_EQ(z.count, 1);
  Search s(3);
  expect_no_root(s.run(a.get(), 0.0, z.list[0]));
  Lambda second = s.run(a.get(), z.list[0], Lambda_UB + kLastIntervalNudge);
  ASSERT_EQ(second.flag, 1);
  EXPECT_EQ(second.min, second.max);
  EXPECT_GT(second.min, z.list[0]);

  double p[4], q[4];
  EXPECT_TRUE(same_bits(calculate_lambda(a.get(), 3, p, q), second.min));
}

// B: each interval is searched and none yields a root, although the
// second holds a root of (inverse sum - 1), with a negative probability.
TEST(Driver, NoIntervalYieldsARoot) {
  OneBased b = fixture_b();
  Zeros z;
  locate(b, z);
  ASSERT_EQ(z.count, 1);
  Search s(3);
  expect_no_root(s.run(b.get(), 0.0, z.list[0]));
  expect_no_root(s.run(b.get(), z.list[0], Lambda_UB + kLastIntervalNudge));

  // The same grid over the second interval meets one sign change; refined,
  // it is a true root, and one of its letter probabilities is negative.
  const int N = grid_points(Lambda_UB - z.list[0]);
  const double lo = z.list[0], step = (Lambda_UB + kLastIntervalNudge - lo) / N;
  double **scratch = dmatrix(1, 3, 1, 3);
  double p[4], q[4];
  Alphsize = 3;
  int found = 0;
  double prev = Check_root(b.get(), scratch, lo + step, p, q).value - 1;
  for (int k = 2; k <= N; k++) {
    double here = Check_root(b.get(), scratch, lo + k * step, p, q).value - 1;
    if (prev * here < 0) {
      double lambda;
      Sum r = Nail_lambda(b.get(), prev < 0 ? -1 : 1, lo + (k - 1) * step, lo + k * step, p, q,
                          &lambda);
      EXPECT_LE(std::fabs(r.value - 1), kRootTolerance) << "a true root at " << lambda;
      EXPECT_EQ(r.flag, -1);
      bool negative = false;
      for (int i = 1; i <= 3; i++) negative = negative || p[i] < 0 || q[i] < 0;
      EXPECT_TRUE(negative);
      found++;
    }
    prev = here;
  }
  EXPECT_EQ(found, 1);
  free_dmatrix(scratch, 1, 3, 1, 3);

  double pp[4], qq[4];
  EXPECT_EQ(calculate_lambda(b.get(), 3, pp, qq), -1.0);
}

}  // namespace
