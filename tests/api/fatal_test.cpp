// Conditions that end process_array's host come back from the diagnostic
// entries as SCORE_LAMBDA_FATAL, with everything the solve held released,
// and leave process_array's own ending in place.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "support/bundled_matrix.hpp"
#include "support/child_process.hpp"

namespace {

using test_support::kAminoOrder;
using test_support::read_matrix_file;

const char kLuReport[] =
    "Numerical support run-time error...\n"
    "Singular matrix in routine LUDCMP\n"
    "...now exiting to system...\n";
const char kUnsettledText[] =
    "the inverse sum is exactly 1 at the first grid point and at every probe after it, so the "
    "root search cannot start";

// 20 x 20 matrices whose root scan cannot settle its first sign: the
// computed inverse sum is exactly 1 at every grid point and every probe.
std::vector<double> unsettled_20() {
  // Row 0 all zero, the other diagonal scores 4, every other score -1e300.
  std::vector<double> m(400, -1e300);
  for (int j = 0; j < 20; j++) m[j] = 0;
  for (int i = 1; i < 20; i++) m[i * 20 + i] = 4;
  return m;
}

struct UnsettledCase {
  const char *label;
  int n;
  std::vector<double> scores;
  double upper_bound;  // 0: checked only to be positive
};

const UnsettledCase kUnsettled[] = {
    // n = 1 with score 0: the bound is 0, every root-scan point is lambda 0.
    {"n = 1, zero score", 1, {0}, -1},
    {"20 x 20: zero row, diagonal 4, all else -1e300", 20, unsettled_20(), 0},
};

TEST(Fatal, UnsettledRootScanReturnsAndLaterSolvesWork) {
  std::vector<double> blosum62 = read_matrix_file("BLOSUM62", kAminoOrder);
  score_lambda_result before, after;
  ASSERT_EQ(score_lambda_solve(blosum62.data(), 20, nullptr, &before), SCORE_LAMBDA_OK);
  for (const UnsettledCase &c : kUnsettled) {
    SCOPED_TRACE(c.label);
    score_lambda_result fatal;
    ASSERT_EQ(score_lambda_solve(c.scores.data(), c.n, nullptr, &fatal), SCORE_LAMBDA_FATAL);
    EXPECT_STREQ(fatal.message, kUnsettledText);
    EXPECT_EQ(fatal.lambda, -1.0);
    if (c.upper_bound < 0)
      EXPECT_EQ(fatal.upper_bound, 0.0);
    else
      EXPECT_GT(fatal.upper_bound, 0.0);
    EXPECT_EQ(fatal.undetermined, 1);
  }
  ASSERT_EQ(score_lambda_solve(blosum62.data(), 20, nullptr, &after), SCORE_LAMBDA_OK);
  EXPECT_EQ(std::memcmp(&before.lambda, &after.lambda, sizeof(double)), 0);
}

// process_array on the 20 x 20 one ends its host silently: exit status 1,
// nothing on either stream.
TEST(Fatal, UnsettledRootScanEndsProcessArraySilently) {
  std::vector<double> m = unsettled_20();
  test_support::ChildResult r = test_support::run_in_child([&](int) { process_array(m.data(), 400); });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// At lambda 1 the row of scores -1000 underflows to zeros, which the LU
// decomposition cannot scale.
TEST(Fatal, EvaluateOfAZeroRowReturns) {
  const double scores[4] = {-1000, -1000, 1, -1};
  double sum = 7, det = 7;
  EXPECT_EQ(score_lambda_evaluate(scores, 2, 1, &sum, &det), SCORE_LAMBDA_FATAL);
  EXPECT_EQ(sum, 7);  // outputs untouched
  EXPECT_EQ(det, 7);
  EXPECT_EQ(score_lambda_evaluate(scores, 2, 0.5, &sum, &det), SCORE_LAMBDA_OK);
}

// After a fatal status, process_array still ends the process with the
// report: the diagnostic entry changes nothing of it.
TEST(Fatal, ProcessArrayKeepsItsReport) {
  std::vector<double> nan_row = read_matrix_file("BLOSUM62", kAminoOrder);
  for (int j = 0; j < 20; j++) nan_row[3 * 20 + j] = std::numeric_limits<double>::quiet_NaN();
  test_support::ChildResult r = test_support::run_in_child([&](int) {
    score_lambda_result fatal;
    const double zero = 0;
    score_lambda_solve(&zero, 1, nullptr, &fatal);
    process_array(nan_row.data(), 400);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kLuReport);
}

}  // namespace
