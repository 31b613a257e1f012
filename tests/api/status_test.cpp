// Each status of score_lambda_solve on a small fixture, with the message a
// caller sees, and the evaluation limit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "support/bundled_matrix.hpp"

namespace {

using test_support::kAminoOrder;
using test_support::read_matrix_file;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Only +inf is refused as a score. With -inf, exp(λS) is 0 for any λ > 0: {1, -1, -inf, 1} gives
// an inverse sum of 2x - x^3 with x = exp(-λ), which is 1 at x = 0.618, so λ is about 0.481.
const double kInf = std::numeric_limits<double>::infinity();
// Letter probabilities of an accepted lambda sum to the inverse sum, 1.
const double kSumTolerance = 1e-10;

// Takes the scores by value, so cases() can scale the same BLOSUM62 several times without changing
// it. Scaling by f divides the search bound by f: 0.8238 becomes 823826.4 at f = 1e-6.
std::vector<double> scaled(std::vector<double> scores, double factor) {
  for (double &s : scores) s *= factor;
  return scores;
}

// 17 significant digits identify a double uniquely, so comparing this text with the solver's
// message also checks that the message carries the exact lambda.
std::string lambda_message(double lambda) {
  char text[64];
  std::snprintf(text, sizeof text, "λ = %.17g", lambda);
  return text;
}

struct Case {
  const char *label;
  int n;
  std::vector<double> scores;
  score_lambda_status status;
  // The index of the failing letter for SCORE_LAMBDA_REJECTED, counted from 0; -1 for the other
  // statuses in the table, where no single letter is at fault.
  int letter;        // expected `letter` field
  // Set to 1 in the table for matrices in which a letter has nothing but zeros in its row and
  // column, whether the solve succeeds or not.
  int undetermined;  // expected warning flag
  std::string message;  // exact; empty: "λ = <lambda>" for OK, unchecked otherwise
};

std::vector<Case> cases() {
  std::vector<double> blosum62 = read_matrix_file("BLOSUM62", kAminoOrder);
  std::vector<double> zero20(400, 0.0);
  std::vector<double> copy_of_a = blosum62;  // letter 1 a copy of letter 0
  // The row is copied before the column, so that the column pass also fixes the corner: entry
  // (1,1) takes (1,0), which by then equals (0,0). Letters 0 and 1 end up with identical rows and
  // columns, which makes exp(λS) singular at every λ.
  for (int j = 0; j < 20; j++) copy_of_a[20 + j] = copy_of_a[j];
  for (int i = 0; i < 20; i++) copy_of_a[i * 20 + 1] = copy_of_a[i * 20];
  // The messages are compared in full, so their numbers must follow any change to the bound or the
  // grid. The bound for BLOSUM62 is ln(20) * 1.1 / 4 = 0.8238, and for the 3 x 3 matrix with 2 on
  // its diagonal ln(3) * 1.1 / 2 = 0.6042. The evaluation estimate is twice the grid points:
  // 164765202 points give 329530404.
  return {
      {"nucleotide 4 x 4", 4, read_matrix_file("DNAFULL", "ACGT"), SCORE_LAMBDA_OK, -1, 0, ""},
      {"4 x 4 and an all-zero row and column", 5,
       {0, 0, 0, 0, 0, 0, 5, -4, -4, -4, 0, -4, 5, -4, -4, 0, -4, -4, 5, -4, 0, -4, -4, -4, 5},
       SCORE_LAMBDA_OK, -1, 1, ""},
      {"n = 1, positive", 1, {1}, SCORE_LAMBDA_REJECTED, 0, 0,
       "the screening rejects the matrix at letter 0: its row has no negative score"},
      {"n = 1, negative", 1, {-1}, SCORE_LAMBDA_REJECTED, 0, 0,
       "the screening rejects the matrix at letter 0: its row has no positive score"},
      {"all scores equal", 3, std::vector<double>(9, 2.0), SCORE_LAMBDA_REJECTED, 0, 0,
       "the screening rejects the matrix at letter 0: its row has no negative score"},
      {"column without a negative score", 2, {1, -1, 1, -1}, SCORE_LAMBDA_REJECTED, 0, 0,
       "the screening rejects the matrix at letter 0: its column has no negative score"},
      {"column without a positive score", 2, {-1, 1, -1, 1}, SCORE_LAMBDA_REJECTED, 0, 0,
       "the screening rejects the matrix at letter 0: its column has no positive score"},
      {"first failing letter is reported", 3, {2, -1, -1, 1, 2, 3, -1, -2, -1},
       SCORE_LAMBDA_REJECTED, 1, 0, "the screening rejects the matrix at letter 1: its row has no negative score"},
      {"BLOSUM62 with B, Z, X: X has no positive score", 23,
       read_matrix_file("BLOSUM62", "ARNDCQEGHILKMFPSTWYVBZX"), SCORE_LAMBDA_REJECTED, 22, 0,
       "the screening rejects the matrix at letter 22: its row has no positive score"},
      {"BLOSUM62 with B, Z, X, *", 24, read_matrix_file("BLOSUM62", "ARNDCQEGHILKMFPSTWYVBZX*"),
       SCORE_LAMBDA_REJECTED, 22, 0, "the screening rejects the matrix at letter 22: its row has no positive score"},
      {"all-zero 20 x 20", 20, zero20, SCORE_LAMBDA_TOO_MANY_ZEROS, -1, 1,
       "exp(λS) is singular at too many λ in (0, 3.2953055009093907e-11]: 402 zeros on a grid "
       "of 402 points"},
      {"BLOSUM62, R a copy of A: singular everywhere", 20, copy_of_a, SCORE_LAMBDA_TOO_MANY_ZEROS,
       -1, 0,
       "exp(λS) is singular at too many λ in (0, 0.82382637522734758]: 215 zeros on a grid of "
       "402 points"},
      {"BLOSUM62 x 1e300: bound 3.3e-11", 20, scaled(blosum62, 1e300), SCORE_LAMBDA_NO_ROOT, -1,
       0, "the implied probabilities never sum to 1 for λ in (0, 3.2953055009093907e-11]"},
      {"BLOSUM62 x 1e-300: grid beyond any storage", 20, scaled(blosum62, 1e-300),
       SCORE_LAMBDA_TOO_EXPENSIVE, -1, 0,
       "grid over (0, 8.2382637522734754e+299] needs more points than an int holds (about "
       "3.3e+302 evaluations)"},
      {"expected score 0: no sign change", 3, {2, -1, -1, -1, 2, -1, -1, -1, 2},
       SCORE_LAMBDA_NO_ROOT, -1, 0,
       "the implied probabilities never sum to 1 for λ in (0, 0.60423675876746041]"},
      {"BLOSUM62 x 1e-11: grid count beyond an int", 20, scaled(blosum62, 1e-11),
       SCORE_LAMBDA_TOO_EXPENSIVE, -1, 0,
       "grid over (0, 82382637522.734756] needs more points than an int holds (about 3.3e+13 "
       "evaluations)"},
      {"BLOSUM62 x 1e-6: 1.6e8 grid points", 20, scaled(blosum62, 1e-6),
       SCORE_LAMBDA_TOO_EXPENSIVE, -1, 0,
       "grid of 164765202 points over (0, 823826.3752273476] needs about 329530404 evaluations, "
       "above the limit of 2000000"},
      {"n = 1, zero: root scan cannot start", 1, {0}, SCORE_LAMBDA_FATAL, -1, 1,
       "the inverse sum is exactly 1 at the first grid point and at every probe after it, so the "
       "root search cannot start"},
      {"n = 0", 0, {0}, SCORE_LAMBDA_BAD_INPUT, -1, 0, "alphabet size 0 is outside 1..64"},
      {"n = -3", -3, {0}, SCORE_LAMBDA_BAD_INPUT, -1, 0, "alphabet size -3 is outside 1..64"},
      {"n = 65", 65, std::vector<double>(65 * 65, 1.0), SCORE_LAMBDA_BAD_INPUT, -1, 0,
       "alphabet size 65 is outside 1..64"},
      {"NaN score", 2, {1, -1, -1, kNaN}, SCORE_LAMBDA_BAD_INPUT, -1, 0,
       "score at row 1, column 1 is not a number"},
      {"+inf score", 2, {1, kInf, -1, 1}, SCORE_LAMBDA_BAD_INPUT, -1, 0,
       "score at row 0, column 1 is +inf"},
      {"-inf score: a forbidden pair, taken", 2, {1, -1, -kInf, 1}, SCORE_LAMBDA_OK, -1, 0, ""},
  };
}

TEST(SolveStatus, EachStatusWithItsMessage) {
  for (const Case &c : cases()) {
    score_lambda_result r;
    // The capture spans just the solve, to show that the library prints nothing whatever the
    // status. Both captures must be ended in each iteration, because googletest allows one active
    // capture per stream.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    score_lambda_status status;
    status = score_lambda_solve(c.scores.data(), c.n, nullptr, &r);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.label;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.label;

    EXPECT_EQ(status, c.status) << c.label << ": " << r.message;
    EXPECT_EQ(r.status, c.status) << c.label;
    EXPECT_EQ(r.letter, c.letter) << c.label;
    EXPECT_EQ(r.undetermined, c.undetermined) << c.label;
    // An empty expected message skips this check; for an accepted matrix the text is built from
    // the returned lambda further down instead.
    if (!c.message.empty()) {
      EXPECT_EQ(std::string(r.message), c.message) << c.label;
    }
    // A solve without a lambda reports exactly -1, which no accepted result can equal since those
    // are above 0. The probabilities are checked only for accepted results.
    if (c.status != SCORE_LAMBDA_OK) {
      EXPECT_EQ(r.lambda, -1.0) << c.label;
      continue;
    }
    EXPECT_EQ(std::string(r.message), lambda_message(r.lambda)) << c.label;
    EXPECT_GT(r.lambda, 0) << c.label;
    // p and q hold the column and row sums of the same inverse matrix, so each must add up to the
    // inverse sum, which is 1 at a root. A probability of exactly 0 is allowed; a negative one is
    // not.
    double p_sum = 0, q_sum = 0;
    for (int i = 0; i < c.n; i++) {
      EXPECT_GE(r.p[i], 0) << c.label << " p[" << i << "]";
      EXPECT_GE(r.q[i], 0) << c.label << " q[" << i << "]";
      p_sum += r.p[i];
      q_sum += r.q[i];
    }
    EXPECT_NEAR(p_sum, 1, kSumTolerance) << c.label;
    EXPECT_NEAR(q_sum, 1, kSumTolerance) << c.label;
  }
}

// With no result to write to, the returned status is the only report. With null scores the result
// is still filled in, so its message can be checked. The matrix and size in the first call are
// valid, which leaves the null result as the only cause.
TEST(SolveStatus, NullResultOrScoresIsBadInput) {
  double scores[4] = {1, -1, -1, 1};
  EXPECT_EQ(score_lambda_solve(scores, 2, nullptr, nullptr), SCORE_LAMBDA_BAD_INPUT);
  score_lambda_result r;
  EXPECT_EQ(score_lambda_solve(nullptr, 2, nullptr, &r), SCORE_LAMBDA_BAD_INPUT);
  EXPECT_STREQ(r.message, "score matrix pointer is null");
}

// BLOSUM62's bound gives 402 grid points: 804 evaluations estimated up
// front; the whole solve makes 992 (limits in between: budget_test.cpp).
TEST(SolveStatus, EvaluationLimitIsTheCallers) {
  std::vector<double> blosum62 = read_matrix_file("BLOSUM62", kAminoOrder);
  struct Limit {
    long long max_evaluations;
    score_lambda_status status;
  };
  // 803 is one below the estimate of 804, so the solve is refused before the scan; 992 equals the
  // full count and passes, so the limit is inclusive.
  const Limit limits[] = {
      {803, SCORE_LAMBDA_TOO_EXPENSIVE},
      {992, SCORE_LAMBDA_OK},
      {0, SCORE_LAMBDA_OK},  // the default
  };
  for (const Limit &l : limits) {
    score_lambda_options options = {l.max_evaluations};
    score_lambda_result r;
    EXPECT_EQ(score_lambda_solve(blosum62.data(), 20, &options, &r), l.status)
        << l.max_evaluations << ": " << r.message;
    // This field keeps the estimate made up front, 402 * 2 = 804, even when the solve goes on to
    // make 992 evaluations, so it is the same for all three limits.
    EXPECT_EQ(r.evaluations, 804) << l.max_evaluations;
    // Compared with ==, so the order of operations matters: regrouping the factors could change
    // the last bit.
    EXPECT_EQ(r.upper_bound, std::log(20.0) * 1.1 / 4) << l.max_evaluations;
  }
}

}  // namespace
