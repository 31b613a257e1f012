// What an accepted lambda means, checked on published matrices, partly with
// an evaluation of the mathematics of its own in long double.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interface/nrutil.hpp"
#include "interface/stages.hpp"
#include "support/bundled_matrix.hpp"
#include "support/checks.hpp"
#include "support/one_based.hpp"

namespace {

using test_support::OneBased;
using test_support::ScoreBlock;
using test_support::bundled;
using test_support::same_bits;
const int n = test_support::kAmino;

const double kRootTolerance = 1e-12;     // |inverse sum - 1| of an accepted root
const double kSumTolerance = 1e-11;      // the same after summing 400 products
const double kMarginalTolerance = 1e-10; // JP's row and column sums against p and q
const double kAgreement = 1e-10;         // relative, library root vs long-double root
const double kLastIntervalNudge = 1e-36;

// ---- A separate evaluation of the mathematics, in long double ----

using LVec = std::array<long double, n>;

// Solves M x = 1 (all ones) by Gaussian elimination with partial pivoting.
LVec solve_for_ones(std::array<LVec, n> m) {
  LVec x;
  x.fill(1.0L);
  for (int col = 0; col < n; col++) {
    int pivot = col;
    for (int r = col + 1; r < n; r++)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    std::swap(m[col], m[pivot]);
    std::swap(x[col], x[pivot]);
    for (int r = col + 1; r < n; r++) {
      long double f = m[r][col] / m[col][col];
      for (int c = col; c < n; c++) m[r][c] -= f * m[col][c];
      x[r] -= f * x[col];
    }
  }
  for (int r = n - 1; r >= 0; r--) {
    long double sum = x[r];
    for (int c = r + 1; c < n; c++) sum -= m[r][c] * x[c];
    x[r] = sum / m[r][r];
  }
  return x;
}

struct Exact {
  long double inverse_sum;
  LVec p, q;  // column and row sums of the inverse of exp(lambda S)
};

// E q = 1 gives the row sums q of E^-1, E^T p = 1 its column sums p.
Exact evaluate(const ScoreBlock &s, long double lambda) {
  std::array<LVec, n> e, et;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) e[i][j] = et[j][i] = std::exp(lambda * s[i * n + j]);
  Exact x;
  x.q = solve_for_ones(e);
  x.p = solve_for_ones(et);
  x.inverse_sum = 0;
  for (long double v : x.q) x.inverse_sum += v;
  return x;
}

// Root of (inverse sum - 1) between lo and hi, by bisection.
long double exact_root(const ScoreBlock &s, long double lo, long double hi) {
  bool lo_above = evaluate(s, lo).inverse_sum > 1;
  for (int i = 0; i < 80; i++) {
    long double mid = (lo + hi) / 2;
    if ((evaluate(s, mid).inverse_sum > 1) == lo_above)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) / 2;
}

long double smallest_probability(const Exact &x) {
  long double least = x.p[0];
  for (int i = 0; i < n; i++) least = std::min({least, x.p[i], x.q[i]});
  return least;
}

// ---- The library's view ----

// The zeros of the determinant and the interval plan built on them.
struct Plan {
  std::vector<double> lower, upper;
};

Plan plan_of(OneBased &m) {
  Alphsize = n;
  Plan plan;
  if (Check_range(m.get()) == 0) return plan;
  int count = 0;
  double *zeros = Locate_det_zero(m.get(), &count);
  std::vector<double> z(zeros, zeros + (zeros ? count : 0));
  std::free(zeros);
  for (int k = 0; k <= static_cast<int>(z.size()); k++) {
    plan.lower.push_back(k == 0 ? 0.0 : z[k - 1]);
    plan.upper.push_back(z.empty() ? Lambda_UB
                                   : (k < static_cast<int>(z.size()) ? z[k]
                                                                     : Lambda_UB + kLastIntervalNudge));
  }
  return plan;
}

struct Accepted {
  const char *file;
  int interval;  // index of the interval that yields lambda
};

void PrintTo(const Accepted &a, std::ostream *os) { *os << a.file; }

class AcceptedLambda : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedLambda, MeetsItsDefinition) {
  const ScoreBlock scores = bundled(GetParam().file);
  OneBased m(scores, n);
  std::vector<double> unused(n + 1);
  const double lambda = calculate_lambda(m.get(), n, unused.data(), unused.data());
  ASSERT_GT(lambda, 0);

  // The search that accepted lambda, redone to see its JP, p and q.
  Plan plan = plan_of(m);
  const int k = GetParam().interval;
  ASSERT_LT(k, static_cast<int>(plan.lower.size()));
  EXPECT_GT(lambda, plan.lower[k]);
  EXPECT_LE(lambda, plan.upper[k]);
  double **JP = dmatrix(1, n, 1, n);
  std::vector<double> p(n + 1), q(n + 1);
  for (int earlier = 0; earlier < k; earlier++)
    EXPECT_EQ(Find_JP(m.get(), plan.lower[earlier], plan.upper[earlier], JP, p.data(), q.data()).flag,
              -1)
        << "interval " << earlier << " yields nothing";
  Lambda found = Find_JP(m.get(), plan.lower[k], plan.upper[k], JP, p.data(), q.data());
  ASSERT_EQ(found.flag, 1);
  EXPECT_TRUE(same_bits(found.min, lambda));
  EXPECT_TRUE(same_bits(found.max, lambda));

  double **scratch = dmatrix(1, n, 1, n);
  std::vector<double> p2(n + 1), q2(n + 1);
  Sum at = Check_root(m.get(), scratch, lambda, p2.data(), q2.data());
  EXPECT_LE(std::fabs(at.value - 1), kRootTolerance);
  EXPECT_EQ(at.flag, 1);

  long double total = 0, weighted = 0;
  for (int i = 1; i <= n; i++) {
    EXPECT_GE(p[i], 0) << "p[" << i << "]";
    EXPECT_GE(q[i], 0) << "q[" << i << "]";
    EXPECT_TRUE(same_bits(p[i], p2[i]) && same_bits(q[i], q2[i])) << "left as at lambda";
    long double row = 0;
    for (int j = 1; j <= n; j++) {
      row += JP[i][j];
      total += JP[i][j];
      weighted += static_cast<long double>(p[i]) * q[j] *
                  std::exp(static_cast<long double>(lambda) * scores[(i - 1) * n + (j - 1)]);
    }
    EXPECT_NEAR(static_cast<double>(row), p[i], kMarginalTolerance) << "row " << i << " of JP";
  }
  for (int j = 1; j <= n; j++) {
    long double column = 0;
    for (int i = 1; i <= n; i++) column += JP[i][j];
    EXPECT_NEAR(static_cast<double>(column), q[j], kMarginalTolerance) << "column " << j << " of JP";
  }
  EXPECT_NEAR(static_cast<double>(total), 1.0, kSumTolerance);
  EXPECT_NEAR(static_cast<double>(weighted), 1.0, kSumTolerance);
  free_dmatrix(scratch, 1, n, 1, n);
  free_dmatrix(JP, 1, n, 1, n);

  // The same root found by the long-double routine near the library's.
  const long double kBracket = 1e-6L;
  long double root = exact_root(scores, lambda * (1 - kBracket), lambda * (1 + kBracket));
  EXPECT_NEAR(static_cast<double>(root), lambda, kAgreement * lambda);
  Exact there = evaluate(scores, root);
  EXPECT_NEAR(static_cast<double>(there.inverse_sum), 1.0, 1e-15);
  EXPECT_GT(smallest_probability(there), 0);
}

// BLOSUM62's one zero is the first grid point; PAM30's three zeros make
// four intervals, and only the last yields lambda.
INSTANTIATE_TEST_SUITE_P(Bundled, AcceptedLambda,
                         testing::Values(Accepted{"BLOSUM62", 1}, Accepted{"PAM30", 3}),
                         [](const testing::TestParamInfo<Accepted> &info) {
                           return std::string(info.param.file);
                         });

// PAM250 has roots of (inverse sum - 1) in its range, but each of them
// implies a negative letter probability: the solve returns -1. The roots
// are found here on a fine grid of each interval, in long double.
TEST(NoLambda, EveryRootOfPam250ImpliesANegativeProbability) {
  const int kPointsPerInterval = 1000;
  const long double kPole = 1e-6L;  // a bracket still this far from 1 held a pole
  const ScoreBlock scores = bundled("PAM250");
  OneBased m(scores, n);
  std::vector<double> unused(n + 1);
  EXPECT_EQ(calculate_lambda(m.get(), n, unused.data(), unused.data()), -1.0);

  Plan plan = plan_of(m);
  ASSERT_GE(plan.lower.size(), 2u) << "more than one interval is searched";
  int roots = 0;
  for (std::size_t k = 0; k < plan.lower.size(); k++) {
    const long double lo = plan.lower[k], width = plan.upper[k] - lo;
    long double prev_lambda = lo + width / kPointsPerInterval;
    long double prev = evaluate(scores, prev_lambda).inverse_sum - 1;
    for (int i = 2; i <= kPointsPerInterval; i++) {
      long double here_lambda = lo + width * i / kPointsPerInterval;
      long double here = evaluate(scores, here_lambda).inverse_sum - 1;
      if (prev * here < 0) {
        long double root = exact_root(scores, prev_lambda, here_lambda);
        Exact at = evaluate(scores, root);
        if (std::fabs(at.inverse_sum - 1) < kPole) {
          roots++;
          EXPECT_LT(smallest_probability(at), 0) << "root at " << static_cast<double>(root);
        }
      }
      prev = here;
      prev_lambda = here_lambda;
    }
  }
  EXPECT_GE(roots, 4);
  RecordProperty("roots", roots);
}

// Lambda scales inversely with the scores. A power of two scales every
// operation exactly (and keeps the grid sizes), so lambda comes out exactly
// divided; other factors agree to rounding.
TEST(Scaling, ScoresTimesCGiveLambdaOverC) {
  struct Case {
    const char *file;
    double c;
    bool exact;
  };
  const Case cases[] = {
      {"BLOSUM62", 2, true},   {"BLOSUM62", 0.5, true}, {"PAM30", 0.25, true},
      {"BLOSUM62", 3, false},  {"BLOSUM62", 0.7, false}, {"PAM30", 1.5, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " times " + std::to_string(c.c));
    ScoreBlock s = bundled(c.file), t = s;
    for (double &x : t) x *= c.c;
    OneBased ms(s, n), mt(t, n);
    std::vector<double> unused(n + 1);
    double base = calculate_lambda(ms.get(), n, unused.data(), unused.data());
    double got = calculate_lambda(mt.get(), n, unused.data(), unused.data());
    ASSERT_GT(base, 0);
    if (c.exact)
      EXPECT_TRUE(same_bits(got, base / c.c)) << got << " vs " << base / c.c;
    else
      EXPECT_NEAR(got, base / c.c, kAgreement * base / c.c);
  }
}

}  // namespace
