// LU decomposition with implicit partial pivoting, and the substitutions
// that solve with its factors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "interface/lubksb.hpp"
#include "interface/ludcmp.hpp"
#include "interface/stages.hpp"
#include "support/matrix_file.hpp"
#include "support/one_based.hpp"

namespace {

using test_support::Guarded;
using Rows = std::vector<std::vector<double>>;
using Vec = std::vector<double>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Index guard value, outside every valid subscript.
const int kIndexGuard = -99;

// Same double: bit for bit, except that any NaN matches any NaN.
bool same(double x, double y) {
  if (std::isnan(x) && std::isnan(y)) return true;
  return std::memcmp(&x, &y, sizeof x) == 0;
}

Guarded guarded(const Rows &rows) {
  Guarded g(static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); r++)
    for (std::size_t c = 0; c < rows.size(); c++) g.at(r + 1, c + 1) = rows[r][c];
  return g;
}

struct Solve {
  Vec b;  // right-hand side
  Vec x;  // expected solution, exact
};

struct LuCase {
  const char *label;
  bool factorise;  // run ludcmp on `a`; else `a` already holds factors and `indx`
  Rows a;
  Rows factors;    // expected after ludcmp, exact (NaN matches NaN)
  std::vector<int> indx;
  double d;
  double det;      // d times the diagonal of the factors
  std::vector<Solve> solves;
};

const LuCase kCases[] = {
    {"order 1 keeps its one entry", true, {{3}}, {{3}}, {1}, 1.0, 3, {{{1}, {1.0 / 3}}}},
    // Both rows have scaled magnitude 1 in column 1: the later row wins.
    {"tie goes to the later row",
     true,
     {{2, 1}, {4, 3}},
     {{4, 3}, {0.5, -0.5}},
     {2, 2},
     -1.0,
     2,
     {{{1, 0}, {1.5, -2}}, {{0, 1}, {-0.5, 1}}}},
    // |2| > |1| in column 1, but relative to its row 2/1000 < 1/1.
    {"implicit scaling chooses the relatively larger candidate",
     true,
     {{2, 1000}, {1, 1}},
     {{1, 1}, {2, 998}},
     {2, 2},
     -1.0,
     -998,
     {{{1, 0}, {-(1.0 / 998), 1.0 / 998}}}},
    {"a zero pivot becomes 1e-20",
     true,
     {{1, 2}, {2, 4}},
     {{2, 4}, {0.5, 1e-20}},
     {2, 2},
     -1.0,
     -2e-20,
     {{{1, 0}, {-2e20, 1e20}}}},
    {"equal rows: tie, then a tiny last pivot",
     true,
     {{1, 0}, {1, 0}},
     {{1, 0}, {1, 1e-20}},
     {2, 2},
     -1.0,
     -1e-20,
     {}},
    {"identity of order 3 is left alone",
     true,
     {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
     {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
     {1, 2, 3},
     1.0,
     1,
     {{{0, 0, 5}, {0, 0, 5}}, {{1, 2, 3}, {1, 2, 3}}}},
    // Every scaled magnitude of column 1 is NaN: row 1 stays the pivot row.
    {"no qualifying pivot keeps row j",
     true,
     {{kNaN, 1}, {kNaN, 1}},
     {{kNaN, 1}, {kNaN, kNaN}},
     {1, 2},
     1.0,
     kNaN,
     {}},
    // Row 1's maximum is infinite, so its scaling factor is 0 and 0 * inf
    // is NaN: in column 2 the only candidate does not qualify.
    {"infinite entry leaves a column without a qualifying pivot",
     true,
     {{kInf, 1}, {1, 1}},
     {{1, 1}, {kInf, -kInf}},
     {2, 2},
     -1.0,
     kInf,
     {}},
    // Given factors with non-finite multipliers left of the first non-zero
    // entry of b: the forward pass must not touch those columns.
    {"forward pass starts at the first non-zero entry",
     false,
     {{1, 0, 0}, {kNaN, 1, 0}, {kNaN, 2, 1}},
     {},
     {1, 2, 3},
     0,
     0,
     {{{0, 1, 0}, {0, 1, -2}}, {{0, 0, 5}, {0, 0, 5}}}},
    // With an interchange, the first non-zero entry is found after permuting.
    {"first non-zero entry is taken after the interchange",
     false,
     {{1, 0}, {kNaN, 1}},
     {},
     {2, 2},
     0,
     0,
     {{{1, 0}, {0, 1}}}},
};

TEST(LuDecomposition, SmallExactCases) {
  for (const LuCase &c : kCases) {
    SCOPED_TRACE(c.label);
    const int n = static_cast<int>(c.a.size());
    Guarded a = guarded(c.a);
    std::vector<int> indx(n + 2, kIndexGuard);  // subscripts 0 and n + 1 are guards

    if (c.factorise) {
      double d = 0;
      ludcmp(a.get(), n, indx.data(), &d);
      EXPECT_TRUE(a.guards_intact()) << "ludcmp wrote outside rows and columns 1..n";
      EXPECT_EQ(indx[0], kIndexGuard);
      EXPECT_EQ(indx[n + 1], kIndexGuard);
      for (int j = 1; j <= n; j++) EXPECT_EQ(indx[j], c.indx[j - 1]) << "indx[" << j << "]";
      EXPECT_EQ(d, c.d);
      double det = d;
      for (int i = 1; i <= n; i++) det *= a.at(i, i);
      EXPECT_TRUE(same(det, c.det)) << det;
      for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++)
          EXPECT_TRUE(same(a.at(i, j), c.factors[i - 1][j - 1]))
              << "factor [" << i << "][" << j << "] = " << a.at(i, j);
    } else {
      for (int j = 1; j <= n; j++) indx[j] = c.indx[j - 1];
    }

    for (const Solve &s : c.solves) {
      Vec b(n + 2, Guarded::kGuard);
      for (int i = 1; i <= n; i++) b[i] = s.b[i - 1];
      lubksb(a.get(), n, indx.data(), b.data());
      EXPECT_EQ(b[0], Guarded::kGuard);
      EXPECT_EQ(b[n + 1], Guarded::kGuard);
      for (int i = 1; i <= n; i++) EXPECT_TRUE(same(b[i], s.x[i - 1])) << "x[" << i << "] = " << b[i];
    }
  }
}

// L times U rebuilds the row-permuted matrix, and every solve gives back its
// right-hand side, on exp(0.3 S) for BLOSUM62.
TEST(LuDecomposition, FactorsRebuildThePermutedMatrix) {
  const double kLambda = 0.3;
  // Rounding of a length-20 dot product, relative to the sum of magnitudes.
  const double kRelTolerance = 1e-13;
  test_support::ScoreBlock scores;
  ASSERT_EQ(test_support::read_amino_matrix("BLOSUM62", scores), "");
  test_support::OneBased s(scores, 20);
  Alphsize = 20;
  const int n = 20;
  Guarded e(n), lu(n);
  makematrix(s.get(), e.get(), kLambda);
  makematrix(s.get(), lu.get(), kLambda);
  std::vector<int> indx(n + 1);
  double d;
  ludcmp(lu.get(), n, indx.data(), &d);

  // Apply the recorded interchanges to a copy of E, in order.
  Rows permuted(n + 1, Vec(n + 1));
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) permuted[i][j] = e.at(i, j);
  for (int j = 1; j <= n; j++) std::swap(permuted[j], permuted[indx[j]]);

  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) {
      // Row i of L (unit diagonal) times column j of U.
      long double sum = (i <= j) ? lu.at(i, j) : 0.0L;
      long double magnitude = std::fabs(sum);
      for (int k = 1; k <= std::min(i - 1, j); k++) {
        long double term = static_cast<long double>(lu.at(i, k)) * lu.at(k, j);
        sum += term;
        magnitude += std::fabs(term);
      }
      EXPECT_NEAR(static_cast<double>(sum), permuted[i][j],
                  kRelTolerance * static_cast<double>(magnitude))
          << "(LU)[" << i << "][" << j << "]";
    }

  for (int col = 1; col <= n; col++) {
    Vec x(n + 1, 0.0);
    x[col] = 1;
    lubksb(lu.get(), n, indx.data(), x.data());
    for (int i = 1; i <= n; i++) {
      long double ax = 0, magnitude = 0;
      for (int j = 1; j <= n; j++) {
        ax += static_cast<long double>(e.at(i, j)) * x[j];
        magnitude += std::fabs(static_cast<long double>(e.at(i, j)) * x[j]);
      }
      EXPECT_NEAR(static_cast<double>(ax), i == col ? 1.0 : 0.0,
                  kRelTolerance * static_cast<double>(magnitude))
          << "(E x)[" << i << "] for column " << col;
    }
  }
}

// Finite scores whose exponential overflows: BLOSUM62 with a W/W score of
// 1000 at lambda = 0.8 gives an infinite entry, and a column in which no
// candidate qualifies as pivot. The decomposition stays within rows 1..n.
TEST(LuDecomposition, OverflowedScoresStayInsideTheMatrix) {
  const int kW = 18;  // position of W in ARNDCQEGHILKMFPSTWYV, 1-based
  test_support::ScoreBlock scores;
  ASSERT_EQ(test_support::read_amino_matrix("BLOSUM62", scores), "");
  scores[(kW - 1) * 20 + (kW - 1)] = 1000;
  test_support::OneBased s(scores, 20);
  Alphsize = 20;
  Guarded a(20);
  makematrix(s.get(), a.get(), 0.8);
  ASSERT_EQ(a.at(kW, kW), kInf);

  std::vector<int> indx(22, kIndexGuard);
  double d = 0;
  ludcmp(a.get(), 20, indx.data(), &d);
  EXPECT_TRUE(a.guards_intact());
  EXPECT_EQ(indx[0], kIndexGuard);
  EXPECT_EQ(indx[21], kIndexGuard);
  for (int j = 1; j <= 20; j++) {
    EXPECT_GE(indx[j], j);
    EXPECT_LE(indx[j], 20);
  }
  EXPECT_TRUE(d == 1.0 || d == -1.0);
}

}  // namespace
