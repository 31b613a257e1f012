// Screening of the score matrix and the upper bound of the lambda search.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "interface/stages.hpp"
#include "support/checks.hpp"
#include "support/one_based.hpp"

namespace {

using test_support::same_bits;
using Rows = std::vector<std::vector<double>>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// What Lambda_UB holds before each case; a rejection must leave it so.
const double kUntouchedBound = -123.5;
const double kCap = 1e11;

enum Side { kRowSide, kColumnSide, kRejected };

struct ScreenCase {
  const char *label;
  Rows scores;
  double r_max_m, c_max_m;
  Side side;       // side whose minimum divides the bound
  int zero_lines;  // L of that side
};

// n x n with `diag` on the diagonal and `off` elsewhere.
Rows uniform(int n, double diag, double off) {
  Rows m(n, std::vector<double>(n, off));
  for (int i = 0; i < n; i++) m[i][i] = diag;
  return m;
}

const ScreenCase kCases[] = {
    {"both signs everywhere, n = 20, minima 4 and 4", uniform(20, 4, -1), 4, 4, kColumnSide, 0},
    // Row maxima 5, 5, 1 and column maxima 5, 5, 5: column side, M = 5.
    {"smaller row minimum: the column side's larger minimum divides",
     {{-1, 5, 5}, {5, -1, 5}, {1, 1, -1}},
     1, 5, kColumnSide, 0},
    {"smaller column minimum: the row side's larger minimum divides",
     {{-1, 5, 1}, {5, -1, 1}, {5, 5, -1}},
     5, 1, kRowSide, 0},
    // Row 4 is all zero; column 4 holds positive scores only.
    {"an all-zero row counts on the row side, its column one-signed",
     {{-1, 3, -1, 1}, {3, -1, -1, 1}, {-1, -1, 3, 1}, {0, 0, 0, 0}},
     3, 1, kRowSide, 1},
    // Row 4 holds positive scores only; column 4 is all zero.
    {"a one-signed row with an all-zero column counts on the column side",
     {{-1, 3, -1, 0}, {3, -1, -1, 0}, {-1, -1, 3, 0}, {1, 2, 1, 0}},
     2, 3, kColumnSide, 1},
    {"a one-signed row whose column has a score rejects",
     {{1, 2, 3}, {2, -1, 1}, {-1, 1, -2}},
     kCap, kCap, kRejected, 0},
    // Index 1 passes (row maximum 2, column maximum 4); index 2 fails, and
    // index 3 would fail too. The minima keep what index 1 gave.
    {"the first failing index rejects; minima from earlier indices only",
     {{-1, 2, -1}, {4, 1, 1}, {1, 1, 1}},
     2, 4, kRejected, 0},
    {"all-zero matrix: accepted, tie of the caps takes the column side", uniform(20, 0, 0), kCap,
     kCap, kColumnSide, 0},
    // Row 2 is the only non-zero row: L_r = 3, L_c = 1, row side, ln(1) = 0.
    {"only one row non-zero: the bound is 0",
     {{0, 0, 0, 0}, {3, 0, -1, 5}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     5, 3, kRowSide, 3},
    {"scores above 1e11 are capped", {{1e12, -1}, {-1, 1e12}}, kCap, kCap, kColumnSide, 0},
    {"NaN counts as neither sign and never raises a maximum",
     {{kNaN, 2, -1}, {-1, kNaN, 2}, {2, -1, kNaN}},
     2, 2, kColumnSide, 0},
    {"a row of NaN counts as an all-zero row",
     {{kNaN, kNaN, kNaN}, {1, 2, -1}, {1, -1, 2}},
     2, 1, kRowSide, 1},
};

TEST(Screening, AcceptsRejectsAndBounds) {
  for (const ScreenCase &c : kCases) {
    SCOPED_TRACE(c.label);
    const int n = static_cast<int>(c.scores.size());
    std::vector<double> block;
    for (const auto &row : c.scores) block.insert(block.end(), row.begin(), row.end());
    test_support::OneBased s(block.data(), n);
    Alphsize = n;
    Lambda_UB = kUntouchedBound;
    r_max_m = c_max_m = 0;

    int accepted = Check_range(s.get());

    EXPECT_EQ(accepted, c.side == kRejected ? 0 : 1);
    EXPECT_EQ(r_max_m, c.r_max_m);
    EXPECT_EQ(c_max_m, c.c_max_m);
    if (c.side == kRejected) {
      EXPECT_EQ(Lambda_UB, kUntouchedBound);
      continue;
    }
    // The two sides differ in M or in L in every case where it matters, so
    // the bound shows which side was taken.
    double M = (c.side == kRowSide) ? c.r_max_m : c.c_max_m;
    double expected = std::log(static_cast<double>(n) - c.zero_lines) * 1.1 / M;
    EXPECT_TRUE(same_bits(Lambda_UB, expected)) << Lambda_UB << " vs " << expected;
  }
}

// The formula pinned by value, in case table and code share a slip: ln(20)
// * 1.1 / 4 is about 0.82, and ln(20) * 1.1 / 1e11 about 3.3e-11.
TEST(Screening, BoundsOfTwentyLetterMatrices) {
  struct Case {
    const char *label;
    Rows scores;
    double bound, tolerance;
  };
  const Case cases[] = {
      {"minima 4 and 4", uniform(20, 4, -1), 0.82383, 1e-5},
      {"all zero", uniform(20, 0, 0), 3.2953e-11, 1e-15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<double> block;
    for (const auto &row : c.scores) block.insert(block.end(), row.begin(), row.end());
    test_support::OneBased s(block.data(), 20);
    Alphsize = 20;
    ASSERT_EQ(Check_range(s.get()), 1);
    EXPECT_NEAR(Lambda_UB, c.bound, c.tolerance);
  }
}

}  // namespace
