// The kernel evaluations (1, 2 and 4 lanes) give, lane by lane and bit for
// bit, what the plain scalar sequence gives: the determinant through
// makematrix and ludcmp, the inverse sum, flag and letter probabilities
// through ludcmp and lubksb column by column, for random matrices of odd
// and even sizes, integer and real scores, and batches that mix ordinary
// lanes with lanes whose LU meets zero pivots (lambda 0), infinities and
// NaNs (exp overflowing).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "interface/lubksb.hpp"
#include "interface/ludcmp.hpp"
#include "interface/nrutil.hpp"
#include "support/one_based.hpp"
#include "solver/solve_context.hpp"
#include "solver/solve_stop.hpp"
#include "interface/stages.hpp"
#include "support/checks.hpp"
#include "synthetic_matrix.hpp"

namespace {

using test_support::same_bits;

struct MatrixCase {
  const char *label;
  int n;
  bool real_scores;  // uniform reals instead of small integers
  double scale;
  int seed;
};

const MatrixCase kCases[] = {
    {"n1 integer", 1, false, 1, 1},      {"n2 integer", 2, false, 1, 2},
    {"n3 real", 3, true, 1, 3},          {"n5 integer x0.1", 5, false, 0.1, 4},
    {"n7 real x10", 7, true, 10, 5},     {"n13 real", 13, true, 1, 6},
    {"n20 integer", 20, false, 1, 7},    {"n20 real x0.01", 20, true, 0.01, 8},
    {"n24 integer x3", 24, false, 3, 9}, {"n33 integer", 33, false, 1, 10},
};

// Scores in -4..4 (or reals in [-4, 4)) with a positive diagonal, so that
// no exponentiated row is ever all zero, times the scale.
std::vector<double> random_scores(const MatrixCase &c) {
  score_lambda_bench::Lcg rng(c.seed);
  std::vector<double> s(static_cast<std::size_t>(c.n) * c.n);
  for (int i = 0; i < c.n; i++)
    for (int j = 0; j < c.n; j++) {
      double v = c.real_scores ? rng.between(-400000, 399999) / 100000.0 : rng.between(-4, 4);
      if (i == j) v = 1 + rng.between(0, 4);
      s[i * c.n + j] = v * c.scale;
    }
  return s;
}

// Ordinary lambdas around the matrix's scale, mixed with lambda 0 (all
// ones: every pivot after the first is 0), a lambda whose exponentials
// overflow to infinity (NaNs follow in the LU) and a tiny one.
std::vector<double> lambdas_for(const MatrixCase &c) {
  score_lambda_bench::Lcg rng(c.seed + 100);
  std::vector<double> lambdas;
  for (int k = 0; k < 9; k++) lambdas.push_back(rng.between(1, 1000) / (500.0 * c.scale));
  lambdas.insert(lambdas.begin() + 2, 0.0);
  lambdas.insert(lambdas.begin() + 5, 800.0 / c.scale);
  lambdas.insert(lambdas.begin() + 7, 1e-300);
  return lambdas;
}

std::vector<int> widths() {
  std::vector<int> w = {1, 2};
  if (widest_lanes() == 4) w.push_back(4);
  return w;
}

// The plain scalar sequence: exp once per entry, ludcmp, and the product
// of the pivots with the parity.
double plain_determinant(const double **mat_b, int n, double lambda) {
  Alphsize = n;
  double **a = dmatrix(1, n, 1, n);
  std::vector<int> indx(n + 1);
  makematrix(mat_b, a, lambda);
  double d;
  ludcmp(a, n, indx.data(), &d);
  for (int i = 1; i <= n; i++) d = d * a[i][i];
  free_dmatrix(a, 1, n, 1, n);
  return d;
}

// The plain inverse: lubksb on each unit vector; the total runs column
// after column, each column from its first row to its last; p[j] down
// column j; q[i] across row i in column order.
Sum plain_inverse_sum(const double **mat_b, int n, double lambda, double *p, double *q) {
  Alphsize = n;
  double **a = dmatrix(1, n, 1, n);
  std::vector<int> indx(n + 1);
  std::vector<double> col(n + 1);
  makematrix(mat_b, a, lambda);
  double d;
  ludcmp(a, n, indx.data(), &d);
  double total = 0;
  for (int i = 1; i <= n; i++) q[i] = 0;
  for (int j = 1; j <= n; j++) {
    for (int i = 1; i <= n; i++) col[i] = 0;
    col[j] = 1;
    lubksb(a, n, indx.data(), col.data());
    double p_j = 0;
    for (int i = 1; i <= n; i++) {
      total += col[i];
      p_j += col[i];
      q[i] += col[i];
    }
    p[j] = p_j;
  }
  int flag = 1;
  for (int i = 1; i <= n; i++)
    if (p[i] < 0 || q[i] < 0) flag = -1;
  free_dmatrix(a, 1, n, 1, n);
  return Sum{total, flag};
}

// One case as the kernel evaluations take it: its matrix, a solve context
// over it, and its lambdas.
struct LaneCase {
  explicit LaneCase(const MatrixCase &c)
      : n(c.n), m(random_scores(c), c.n), ctx(m.get(), c.n), lambdas(lambdas_for(c)) {}

  int n;
  test_support::OneBased m;
  SolveContext ctx;
  std::vector<double> lambdas;
};

TEST(Lanes, DeterminantsMatchThePlainSequenceLaneByLane) {
  for (const MatrixCase &c : kCases) {
    SCOPED_TRACE(c.label);
    LaneCase t(c);
    const std::vector<double> &lambdas = t.lambdas;
    for (int lanes : widths())
      for (std::size_t first = 0; first < lambdas.size(); first += kMaxLanes) {
        int count = static_cast<int>(std::min<std::size_t>(kMaxLanes, lambdas.size() - first));
        double dets[kMaxLanes];
        t.ctx.kernels().determinants(&lambdas[first], count, dets, lanes);
        for (int l = 0; l < count; l++) {
          double expected = plain_determinant(t.m.get(), c.n, lambdas[first + l]);
          EXPECT_TRUE(same_bits(dets[l], expected))
              << lanes << " lanes, lambda " << lambdas[first + l] << ": " << dets[l]
              << " against " << expected;
        }
      }
  }
}

TEST(Lanes, InverseSumsMatchThePlainSequenceLaneByLane) {
  for (const MatrixCase &c : kCases) {
    SCOPED_TRACE(c.label);
    LaneCase t(c);
    const std::vector<double> &lambdas = t.lambdas;
    std::vector<std::vector<double>> p(kMaxLanes, std::vector<double>(c.n + 1)),
        q(kMaxLanes, std::vector<double>(c.n + 1));
    std::vector<double> p_scalar(c.n + 1), q_scalar(c.n + 1);
    for (int lanes : widths())
      for (std::size_t first = 0; first < lambdas.size(); first += kMaxLanes) {
        int count = static_cast<int>(std::min<std::size_t>(kMaxLanes, lambdas.size() - first));
        Sum sums[kMaxLanes];
        double *p_lanes[kMaxLanes], *q_lanes[kMaxLanes];
        for (int l = 0; l < kMaxLanes; l++) {
          p_lanes[l] = p[l].data();
          q_lanes[l] = q[l].data();
        }
        t.ctx.kernels().inverse_sums(&lambdas[first], count, sums, p_lanes, q_lanes, lanes);
        for (int l = 0; l < count; l++) {
          Sum expected = plain_inverse_sum(t.m.get(), c.n, lambdas[first + l], p_scalar.data(),
                                           q_scalar.data());
          SCOPED_TRACE(::testing::Message() << lanes << " lanes, lambda " << lambdas[first + l]);
          EXPECT_TRUE(same_bits(sums[l].value, expected.value))
              << sums[l].value << " against " << expected.value;
          EXPECT_EQ(sums[l].flag, expected.flag);
          for (int i = 1; i <= c.n; i++) {
            EXPECT_TRUE(same_bits(p[l][i], p_scalar[i])) << "p[" << i << "]";
            EXPECT_TRUE(same_bits(q[l][i], q_scalar[i])) << "q[" << i << "]";
          }
        }
      }
  }
}

// A row of exp(lambda * S) with nothing above 0 in any one lane of a group
// stops the whole group fatally with the LU decomposition's text, whichever
// lane it is in, for the determinants and the inverse sums alike, with the
// scores classified and without. Its row of large positive scores
// underflows to zeros at lambda -1 only.
TEST(Lanes, ASingularRowInAnyLaneStopsTheGroup) {
  // 81 distinct scores: more than the classes keep, one exp per entry.
  std::vector<double> unclassified(81);
  for (int k = 0; k < 81; k++) unclassified[k] = (k + 1) / 10.0;
  for (int j = 0; j < 9; j++) unclassified[4 * 9 + j] = 1000 + j;
  const struct {
    const char *label;
    int n;
    std::vector<double> scores;
    bool classified;
  } cases[] = {
      {"3 x 3, classified", 3, {1, -1, 2, 800, 900, 1000, -2, 1, 1}, true},
      {"9 x 9, one exp per entry", 9, unclassified, false},
  };
  const double kSingularLambda = -1, kOrdinary[kMaxLanes] = {0.5, 0.25, 0.75, 0.125};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test_support::OneBased m(c.scores, c.n);
    SolveContext ctx(m.get(), c.n);
    ASSERT_EQ(ctx.classes().count > 0, c.classified);
    for (int lanes : widths())
      for (int singular = -1; singular < lanes; singular++) {
        SCOPED_TRACE(::testing::Message() << lanes << " lanes, singular lane " << singular);
        double lambdas[kMaxLanes], dets[kMaxLanes];
        Sum sums[kMaxLanes];
        for (int l = 0; l < kMaxLanes; l++) lambdas[l] = l == singular ? kSingularLambda : kOrdinary[l];
        const struct {
          const char *what;
          std::function<void()> call;
        } calls[] = {
            {"determinants", [&] { ctx.kernels().determinants(lambdas, lanes, dets, lanes); }},
            {"inverse sums",
             [&] { ctx.kernels().inverse_sums(lambdas, lanes, sums, nullptr, nullptr, lanes); }},
        };
        for (const auto &call : calls) {
          SCOPED_TRACE(call.what);
          if (singular < 0) {
            EXPECT_NO_THROW(call.call());
            continue;
          }
          try {
            call.call();
            ADD_FAILURE() << "no stop";
          } catch (const SolveStop &stop) {
            EXPECT_EQ(stop.status(), SCORE_LAMBDA_FATAL);
            EXPECT_STREQ(stop.text(), "Singular matrix in routine LUDCMP");
          }
        }
      }
  }
}

// The lambdas above do reach the special paths: zero pivots, and NaN.
TEST(Lanes, TableMixesSpecialLanes) {
  const MatrixCase &c = kCases[6];  // n20 integer
  Alphsize = c.n;
  test_support::OneBased m(random_scores(c), c.n);
  double **a = dmatrix(1, c.n, 1, c.n);
  std::vector<double> p(c.n + 1), q(c.n + 1);
  std::vector<double> lambdas = lambdas_for(c);
  EXPECT_EQ(Check_det(m.get(), a, lambdas[2]), 0.0);  // lambda 0: pivots 1e-20, underflow
  EXPECT_TRUE(std::isnan(Check_root(m.get(), a, lambdas[5], p.data(), q.data()).value));
  EXPECT_TRUE(std::isfinite(Check_root(m.get(), a, lambdas[0], p.data(), q.data()).value));
  free_dmatrix(a, 1, c.n, 1, c.n);
}

}  // namespace
