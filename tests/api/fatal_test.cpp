// Conditions that end process_array's host come back from the diagnostic
// entries as SCORE_LAMBDA_FATAL, and leave the default behaviour in place.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "support/leak_check.hpp"
#include "score_lambda/score_lambda.h"
#include "support/bundled_matrix.hpp"

namespace {

using test_support::kAminoOrder;
using test_support::read_matrix_file;

const char kLuReport[] =
    "^Numerical support run-time error\\.\\.\\.\n"
    "Singular matrix in routine LUDCMP\n"
    "\\.\\.\\.now exiting to system\\.\\.\\.\n$";

// n = 1 with score 0: the bound is 0, every root-scan point is lambda = 0
// where the inverse sum is exactly 1, so the scan has no first sign.
score_lambda_status solve_unsettled(score_lambda_result *r) {
  const double zero = 0;
  test_support::ExpectedLeak scratch_of_the_fatal_call;
  return score_lambda_solve(&zero, 1, nullptr, r);
}

TEST(Fatal, UnsettledRootScanReturnsAndLaterSolvesWork) {
  std::vector<double> blosum62 = read_matrix_file("BLOSUM62", kAminoOrder);
  score_lambda_result before, fatal, after;
  ASSERT_EQ(score_lambda_solve(blosum62.data(), 20, nullptr, &before), SCORE_LAMBDA_OK);

  ASSERT_EQ(solve_unsettled(&fatal), SCORE_LAMBDA_FATAL);
  EXPECT_STREQ(fatal.message, "root scan could not settle the sign of its first grid value");
  EXPECT_EQ(fatal.lambda, -1.0);
  EXPECT_EQ(fatal.upper_bound, 0.0);
  EXPECT_EQ(fatal.undetermined, 1);

  ASSERT_EQ(score_lambda_solve(blosum62.data(), 20, nullptr, &after), SCORE_LAMBDA_OK);
  EXPECT_EQ(std::memcmp(&before.lambda, &after.lambda, sizeof(double)), 0);
}

// At a negative lambda the row of positive scores underflows to zeros,
// which the LU decomposition cannot scale.
TEST(Fatal, EvaluateOfAZeroRowReturns) {
  const double scores[4] = {1, 1, 1, -1};
  double sum = 7, det = 7;
  score_lambda_status status;
  {
    test_support::ExpectedLeak scratch_of_the_fatal_call;
    status = score_lambda_evaluate(scores, 2, -1000, &sum, &det);
  }
  EXPECT_EQ(status, SCORE_LAMBDA_FATAL);
  EXPECT_EQ(sum, 7);  // outputs untouched
  EXPECT_EQ(det, 7);
  EXPECT_EQ(score_lambda_evaluate(scores, 2, 0.5, &sum, &det), SCORE_LAMBDA_OK);
}

// After a fatal status, process_array on the same thread still ends the
// process with the report: the entry put the default handler back.
TEST(FatalDeathTest, ProcessArrayKeepsItsReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<double> nan_row = read_matrix_file("BLOSUM62", kAminoOrder);
  for (int j = 0; j < 20; j++) nan_row[3 * 20 + j] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EXIT(
      {
        score_lambda_result r;
        solve_unsettled(&r);
        test_support::ExpectedLeak exit_without_release;
        process_array(nan_row.data(), 400);
      },
      testing::ExitedWithCode(1), kLuReport);
}

}  // namespace
