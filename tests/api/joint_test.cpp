// score_lambda_joint: the joint pair probabilities at a solved lambda, formed
// as the solver forms them, and the inputs it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "support/bundled_matrix.hpp"
#include "support/checks.hpp"

namespace {

using test_support::read_matrix_file;
using test_support::same_bits;

// Rows and columns of the joint probabilities give back p and q to this
// relative tolerance (sums of n products of n rounded numbers each).
constexpr double kMarginalTolerance = 1e-12;

TEST(Joint, MatchesTheSolverAtItsLambda) {
  const char kAmino[] = "ARNDCQEGHILKMFPSTWYV";
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char *file;
    std::vector<double> s;
    int n;
  } cases[] = {
      {"BLOSUM62", read_matrix_file("BLOSUM62", kAmino), 20},
      {"PAM30", read_matrix_file("PAM30", kAmino), 20},
      {"DNAFULL", read_matrix_file("DNAFULL", "ACGT"), 4},
      // A forbidden pair (-inf), which the solver takes: its entry is 0.
      {"a score -inf", {1, -1, -inf, 1}, 2},
  };
  for (const auto &c : cases) {
    const std::vector<double> &s = c.s;
    const int n = c.n;
    score_lambda_result r;
    ASSERT_EQ(score_lambda_solve(s.data(), n, nullptr, &r), SCORE_LAMBDA_OK) << c.file;
    std::vector<double> joint(n * n, -1.0);
    ASSERT_EQ(score_lambda_joint(s.data(), n, r.lambda, r.p, r.q, joint.data()), SCORE_LAMBDA_OK);

    // Each entry is the stated product, in the stated order.
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        EXPECT_TRUE(same_bits(joint[i * n + j],
                              (std::exp(s[i * n + j] * r.lambda) * r.p[i]) * r.q[j]))
            << c.file << " " << i << "," << j;
    // The solver's relative entropy, lambda * sum JP s in row order over
    // the pairs of non-zero probability, comes back bit for bit from these
    // entries, and is a number when a pair is forbidden.
    double entropy = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        if (joint[i * n + j] != 0) entropy += joint[i * n + j] * s[i * n + j];
    EXPECT_TRUE(same_bits(r.lambda * entropy, r.relative_entropy)) << c.file;
    EXPECT_TRUE(std::isfinite(r.relative_entropy)) << c.file;
    // Rows sum to p, columns to q.
    for (int i = 0; i < n; i++) {
      double row = 0, column = 0;
      for (int j = 0; j < n; j++) {
        row += joint[i * n + j];
        column += joint[j * n + i];
      }
      EXPECT_NEAR(row, r.p[i], kMarginalTolerance * r.p[i]) << c.file << " row " << i;
      EXPECT_NEAR(column, r.q[i], kMarginalTolerance * r.q[i]) << c.file << " column " << i;
    }
  }
}

TEST(Joint, RefusesBadInputAndWritesNothing) {
  const double s[4] = {1, -1, -1, 1}, p[2] = {0.5, 0.5}, q[2] = {0.5, 0.5};
  const double nan_scores[4] = {1, std::numeric_limits<double>::quiet_NaN(), -1, 1};
  const double inf = std::numeric_limits<double>::infinity();
  const double inf_scores[4] = {1, -1, inf, 1};
  const struct {
    const char *label;
    const double *scores;
    int n;
    double lambda;
    const double *p, *q;
    bool null_out;
  } cases[] = {
      {"null scores", nullptr, 2, 0.5, p, q, false},
      {"null p", s, 2, 0.5, nullptr, q, false},
      {"null q", s, 2, 0.5, p, nullptr, false},
      {"null output", s, 2, 0.5, p, q, true},
      {"n = 0", s, 0, 0.5, p, q, false},
      {"n above the largest alphabet", s, SCORE_LAMBDA_MAX_ALPHABET + 1, 0.5, p, q, false},
      {"lambda infinite", s, 2, inf, p, q, false},
      {"lambda NaN", s, 2, std::numeric_limits<double>::quiet_NaN(), p, q, false},
      {"a score NaN", nan_scores, 2, 0.5, p, q, false},
      {"a score +inf", inf_scores, 2, 0.5, p, q, false},
  };
  for (const auto &c : cases) {
    double joint[4] = {7, 7, 7, 7};
    EXPECT_EQ(score_lambda_joint(c.scores, c.n, c.lambda, c.p, c.q, c.null_out ? nullptr : joint),
              SCORE_LAMBDA_BAD_INPUT)
        << c.label;
    for (double v : joint) EXPECT_EQ(v, 7) << c.label;
  }
}

}  // namespace
