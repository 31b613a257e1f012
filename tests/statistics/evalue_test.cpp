// score_lambda_bit_score and score_lambda_evalue against values worked out
// by hand, and the inputs they refuse with NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "score_lambda/score_lambda.h"

namespace {

constexpr double kLn2 = 0.693147180559945309417232121458;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The formulas take a handful of roundings: a few ulps of their values.
constexpr double kRelative = 1e-14;

// With lambda = ln 2 a score unit is one bit, so the bit score is S - log2 K
// and E = K m n 2^-S. The last rows are the published BLOSUM62 figures with
// the Robinson frequencies (lambda = 0.3176, K = 0.134) for a 300-letter
// query against a million letters: lambda S = 15.88, ln K =
// -2.0099154790312257, S' = 17.8899154790312257 / ln 2 = 25.809692343521054;
// K m n = 4.02e7, exp(-15.88) = 1.268830551878996e-7, E = 5.1006988185535640.
struct Case {
  const char *label;
  double lambda, k, score, m, n;
  double bits, evalue;
};
const Case kCases[] = {
    {"one bit per unit, K = 1", kLn2, 1.0, 10, 1, 1, 10, 0.0009765625},
    {"K = 1/2 adds a bit", kLn2, 0.5, 7, 1024, 2048, 8, 8192},
    {"score 0: E = K m n", kLn2, 0.25, 0, 100, 40, 2, 1000},
    {"negative score", kLn2, 1.0, -3, 1, 1, -3, 8},
    {"fractional lengths", kLn2, 0.5, 1, 2.5, 3, 2, 1.875},
    {"BLOSUM62, Robinson, S = 50", 0.3176, 0.134, 50, 300, 1e6, 25.809692343521054,
     5.1006988185535640},
    {"BLOSUM62, Robinson, S = 100", 0.3176, 0.134, 100, 300, 1e6, 48.719689592837792,
     6.4719224969138617e-7},
};

TEST(Evalue, MatchesHandComputedValues) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(score_lambda_bit_score(c.lambda, c.k, c.score), c.bits,
                kRelative * std::fmax(1, std::fabs(c.bits)));
    EXPECT_NEAR(score_lambda_evalue(c.lambda, c.k, c.score, c.m, c.n), c.evalue,
                kRelative * c.evalue);
  }
}

// E and the bit score say the same thing: E = m n 2^-S'.
TEST(Evalue, AgreesWithTheBitScore) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.label);
    double bits = score_lambda_bit_score(c.lambda, c.k, c.score);
    EXPECT_NEAR(score_lambda_evalue(c.lambda, c.k, c.score, c.m, c.n),
                c.m * c.n * std::exp2(-bits), 1e-13 * c.evalue);
  }
}

TEST(Evalue, OutOfRangeResultsOverflowAndUnderflow) {
  EXPECT_EQ(score_lambda_evalue(1, 1, -1000, 1, 1), kInf);
  EXPECT_EQ(score_lambda_evalue(1, 1, 1000, 1, 1), 0);
}

// Every input outside its range gives NaN, from both entries where they share it.
TEST(Evalue, InvalidInputGivesNaN) {
  const struct {
    const char *label;
    double lambda, k, score, m, n;
  } bad[] = {
      {"lambda 0", 0, 0.1, 1, 1, 1},        {"lambda negative", -0.3, 0.1, 1, 1, 1},
      {"lambda NaN", kNaN, 0.1, 1, 1, 1},   {"lambda inf", kInf, 0.1, 1, 1, 1},
      {"K 0", 0.3, 0, 1, 1, 1},             {"K negative", 0.3, -0.1, 1, 1, 1},
      {"K inf", 0.3, kInf, 1, 1, 1},        {"K NaN", 0.3, kNaN, 1, 1, 1},
      {"score NaN", 0.3, 0.1, kNaN, 1, 1},  {"score inf", 0.3, 0.1, kInf, 1, 1},
      {"score -inf", 0.3, 0.1, -kInf, 1, 1},
  };
  for (const auto &c : bad) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(std::isnan(score_lambda_bit_score(c.lambda, c.k, c.score)));
    EXPECT_TRUE(std::isnan(score_lambda_evalue(c.lambda, c.k, c.score, c.m, c.n)));
  }
  const double lengths[][2] = {{0, 1}, {1, 0}, {-5, 1}, {1, -5}, {kInf, 1}, {1, kNaN}};
  for (const auto &mn : lengths) {
    SCOPED_TRACE(testing::Message() << "m = " << mn[0] << ", n = " << mn[1]);
    EXPECT_TRUE(std::isnan(score_lambda_evalue(0.3, 0.1, 1, mn[0], mn[1])));
  }
}

}  // namespace
