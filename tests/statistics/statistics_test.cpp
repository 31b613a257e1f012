// score_lambda_statistics: the published BLOSUM62 figures, closed forms of
// the two-score walk, invariance under scaling, agreement with the implied
// lambda, and every status with the input that gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ladder_reference.hpp"
#include "score_lambda/score_lambda.h"
#include "support/bundled_matrix.hpp"
#include "support/matrix_file.hpp"

namespace {

using test_support::kAmino;
using test_support::kAminoOrder;

score_lambda_statistics_result statistics(const std::vector<double> &scores,
                                          const std::vector<double> &p,
                                          const std::vector<double> &q,
                                          const score_lambda_config *config = nullptr) {
  score_lambda_statistics_result r;
  score_lambda_statistics_result_init(&r);
  int n = static_cast<int>(p.size());
  EXPECT_EQ(score_lambda_statistics(scores.data(), n, p.data(), q.data(), config, &r), r.status);
  return r;
}

std::vector<double> amino_scores(const std::string &name) {
  test_support::ScoreBlock block = test_support::bundled(name);
  return std::vector<double>(block.begin(), block.end());
}

// The Robinson and Robinson frequencies of the library's named table, in
// kAminoOrder.
std::vector<double> robinson() {
  score_lambda_background b;
  score_lambda_background_init(&b);
  EXPECT_EQ(score_lambda_read_background("robinson", &b), SCORE_LAMBDA_READ_OK) << b.message;
  const char *letters[kAmino];
  const std::string order(kAminoOrder);
  std::vector<std::string> names;
  for (int i = 0; i < kAmino; i++) names.push_back(order.substr(i, 1));
  for (int i = 0; i < kAmino; i++) letters[i] = names[i].c_str();
  score_lambda_frequencies f;
  score_lambda_frequencies_init(&f);
  EXPECT_EQ(score_lambda_background_fit(&b, letters, kAmino, &f), SCORE_LAMBDA_READ_OK) << f.message;
  score_lambda_background_free(&b);
  if (f.status != SCORE_LAMBDA_READ_OK) return std::vector<double>(kAmino, 1.0 / kAmino);
  return std::vector<double>(f.frequencies, f.frequencies + kAmino);
}

double relative(double x, double reference) { return std::fabs(x - reference) / std::fabs(reference); }

// Published with the Robinson frequencies: lambda = 0.3176, K = 0.134,
// H = 0.401, each to the digits given.
TEST(Statistics, Blosum62WithRobinsonGivesThePublishedFigures) {
  std::vector<double> f = robinson();
  score_lambda_statistics_result r = statistics(amino_scores("BLOSUM62"), f, f);
  ASSERT_EQ(r.status, SCORE_LAMBDA_STATISTICS_OK) << r.message;
  EXPECT_NEAR(r.lambda, 0.3176, 0.00005);
  EXPECT_NEAR(r.k, 0.134, 0.0005);
  EXPECT_NEAR(r.entropy, 0.401, 0.0005);
  EXPECT_NEAR(r.entropy_bits, r.entropy / std::log(2.0), 1e-15);
  EXPECT_EQ(r.delta, 1);
  EXPECT_LE(r.sigma_bound, 1e-12);
  EXPECT_GT(r.sigma_terms, 0);
}

// Against a slow reference by another route (ladder_reference.hpp, long
// double): the low-information matrices, whose series is the longest, and
// the 64-codon matrix with its decimal scores (a lattice of span 0.1 and
// 852 steps) under the uniform background. K within 1e-10, and within what
// the stated bound allows (sigma_bound, doubled for exp(-2 sigma), plus
// rounding).
TEST(Statistics, KMatchesTheLadderHeightReference) {
  struct Case {
    const char *matrix;
    const char *background;
    double delta;
  };
  const Case cases[] = {
      {"BLOSUM62", "robinson", 1}, {"BLOSUM30", "robinson", 1},
      {"PAM500", "robinson", 1},   {"SCHNEIDER", "uniform", 0.1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.matrix) + " with " + c.background);
    std::vector<double> scores, f;
    if (std::string(c.background) == "robinson") {
      scores = amino_scores(c.matrix);
      f = robinson();
    } else {
      int n = 0;
      std::string path = test_support::matrix_dir() + "/" + c.matrix;
      ASSERT_EQ(test_support::read_all_scores(path, scores, n), "");
      f.assign(static_cast<std::size_t>(n), 1.0 / n);
    }
    score_lambda_statistics_result r = statistics(scores, f, f);
    ASSERT_EQ(r.status, SCORE_LAMBDA_STATISTICS_OK) << r.message;
    statistics_reference::Figures ref = statistics_reference::ladder_figures(scores, f, f, c.delta);
    EXPECT_LE(relative(r.delta, c.delta), 1e-15);
    EXPECT_LE(relative(r.lambda, static_cast<double>(ref.lambda)), 1e-13);
    EXPECT_LE(relative(r.entropy, static_cast<double>(ref.entropy)), 1e-12);
    double k_error = relative(r.k, static_cast<double>(ref.k));
    EXPECT_LE(k_error, 1e-10) << r.k << " against " << static_cast<double>(ref.k);
    EXPECT_LE(k_error, 2 * r.sigma_bound + 1e-12);
  }
}

// Scores +1 with probability a < 1/2 and -1 with probability b = 1 - a. Then exp(lambda) = b / a, H = lambda (b - a)
// and K = (b - a)^2 / b. The matrix is not symmetric and p puts all weight
// on row 0, so rows must pair with p and columns with q, and a letter of
// frequency 0 must drop out.
TEST(Statistics, TwoScoreWalkMatchesItsClosedForm) {
  const std::vector<double> scores = {1, -1,
                                      5, 5};
  // 0.48: an expected score of -0.04 against a spread of 1, 45000 terms.
  for (double a : {0.1, 0.25, 0.4, 0.45, 0.48}) {
    SCOPED_TRACE("P(+1) = " + std::to_string(a));
    double b = 1 - a;
    score_lambda_statistics_result r = statistics(scores, {1, 0}, {a, b});
    ASSERT_EQ(r.status, SCORE_LAMBDA_STATISTICS_OK) << r.message;
    double lambda = std::log(b / a);
    EXPECT_LE(relative(r.lambda, lambda), 1e-14);
    EXPECT_LE(relative(r.entropy, lambda * (b - a)), 1e-13);
    EXPECT_LE(relative(r.k, (b - a) * (b - a) / b), 1e-12);
    EXPECT_NEAR(r.expected_score, a - b, 1e-15);
    EXPECT_EQ(r.delta, 1);
  }
}

// A top score so improbable that exp(lambda * top) overflows a double on
// its own, though P(top) exp(lambda * top) is near 1: lambda = -ln(P) / 5
// (the other term, exp(-lambda), is below 1e-60) and H = 5 lambda.
TEST(Statistics, TopScoreOfSubnormalProbabilityKeepsHFinite) {
  const double tiny = 1e-310;
  score_lambda_statistics_result r = statistics({-1, 5, -1, 5}, {1, 0}, {1 - tiny, tiny});
  ASSERT_EQ(r.status, SCORE_LAMBDA_STATISTICS_OK) << r.message;
  double lambda = -std::log(tiny) / 5;
  EXPECT_GT(5 * lambda, 709.8);  // exp(5 lambda) alone is not a double
  EXPECT_LE(relative(r.lambda, lambda), 1e-14);
  EXPECT_LE(relative(r.entropy, 5 * lambda), 1e-13);
  EXPECT_GT(r.k, 0);
  EXPECT_TRUE(std::isfinite(r.k));
}

// Multiplying every score by c divides lambda by c and leaves H and K as
// they are; the lattice span becomes c, also for spans that are not whole
// numbers and for decimal spans that a double holds only approximately.
TEST(Statistics, ScalingTheScoresDividesLambdaAndKeepsKAndH) {
  struct Case {
    const char *matrix;
    double c;
    double tolerance;  // relative, on K and H
  };
  const Case cases[] = {
      {"BLOSUM62", 2, 1e-12}, {"BLOSUM62", 3, 1e-12}, {"BLOSUM62", 10, 1e-12},
      {"BLOSUM62", 0.5, 1e-12}, {"BLOSUM62", 0.1, 1e-12}, {"PAM30", 7, 1e-12},
      {"BLOSUM30", 2, 1e-12},
  };
  std::vector<double> f = robinson();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.matrix) + " times " + std::to_string(c.c));
    std::vector<double> scores = amino_scores(c.matrix);
    score_lambda_statistics_result base = statistics(scores, f, f);
    for (double &s : scores) s *= c.c;
    score_lambda_statistics_result scaled = statistics(scores, f, f);
    ASSERT_EQ(scaled.status, SCORE_LAMBDA_STATISTICS_OK) << scaled.message;
    EXPECT_LE(relative(scaled.lambda * c.c, base.lambda), 1e-13);
    EXPECT_LE(relative(scaled.entropy, base.entropy), c.tolerance);
    EXPECT_LE(relative(scaled.k, base.k), c.tolerance);
    EXPECT_LE(relative(scaled.delta, c.c), 1e-15);
  }
}

// With the p and q that come with a matrix's implied lambda, the root of
// E[exp(lambda X)] = 1 is that lambda. The implied p and q are exact only
// up to the solver's own tolerance: their sum S = inverse sum is 1 within
// 1e-12, which moves the root by (S - 1) / H relative to first order. That
// shift taken out, the two agree to far better than 1e-12.
TEST(Statistics, ImpliedBackgroundGivesTheImpliedLambda) {
  struct Case {
    const char *matrix;
    const char *letters;
  };
  const Case cases[] = {
      {"BLOSUM45", kAminoOrder}, {"BLOSUM50", kAminoOrder}, {"BLOSUM62", kAminoOrder},
      {"BLOSUM80", kAminoOrder}, {"BLOSUM90", kAminoOrder}, {"PAM30", kAminoOrder},
      {"PAM70", kAminoOrder},    {"DNAFULL", "ACGT"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.matrix);
    std::vector<double> scores = test_support::read_matrix_file(c.matrix, c.letters);
    int n = static_cast<int>(std::strlen(c.letters));
    score_lambda_result solved;
    ASSERT_EQ(score_lambda_solve(scores.data(), n, nullptr, &solved), SCORE_LAMBDA_OK);
    std::vector<double> p(solved.p, solved.p + n), q(solved.q, solved.q + n);
    score_lambda_statistics_result r = statistics(scores, p, q);
    ASSERT_EQ(r.status, SCORE_LAMBDA_STATISTICS_OK) << r.message;
    double inverse_sum = 0;
    for (double x : p) inverse_sum += x;
    double predicted_shift = (inverse_sum - 1) / r.entropy;
    EXPECT_NEAR(r.lambda / solved.lambda - 1, predicted_shift, 1e-13);
    EXPECT_LE(std::fabs(predicted_shift), 1e-11);
    // H moves with lambda, a few times as fast in relative terms.
    EXPECT_LE(relative(r.entropy, solved.relative_entropy), 1e-13 + 10 * std::fabs(predicted_shift));
  }
}

// A matrix that has figures of one kind but not another, with the input
// that gives each status.
TEST(Statistics, StatusesTellApartWhatIsMissing) {
  struct Case {
    const char *label;
    std::vector<double> scores;
    std::vector<double> p, q;
    score_lambda_statistics_status status;
    const char *message;  // a part of the message
  };
  const Case cases[] = {
      {"no positive score", {0, -1, -1, -2}, {0.5, 0.5}, {0.5, 0.5},
       SCORE_LAMBDA_STATISTICS_NO_POSITIVE_SCORE, "the largest is 0"},
      {"the positive score has frequency 0", {3, -1, -1, -2}, {0, 1}, {0.5, 0.5},
       SCORE_LAMBDA_STATISTICS_NO_POSITIVE_SCORE, "the largest is -1"},
      {"expected score 0", {1, -1, -1, 1}, {0.5, 0.5}, {0.5, 0.5},
       SCORE_LAMBDA_STATISTICS_NON_NEGATIVE_EXPECTED, "expected score 0 is not negative"},
      {"expected score positive", {2, -1, -1, 2}, {0.5, 0.5}, {0.5, 0.5},
       SCORE_LAMBDA_STATISTICS_NON_NEGATIVE_EXPECTED, "expected score 0.5 is not negative"},
      {"scores on no lattice", {1, -std::sqrt(2.0), -std::sqrt(2.0), 1}, {0.5, 0.5}, {0.5, 0.5},
       SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K, "on no lattice"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    score_lambda_statistics_result r = statistics(c.scores, c.p, c.q);
    EXPECT_EQ(r.status, c.status) << r.message;
    EXPECT_NE(std::string(r.message).find(c.message), std::string::npos) << r.message;
    EXPECT_EQ(r.k, 0);
    if (c.status == SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K) {
      EXPECT_GT(r.lambda, 0);
      EXPECT_GT(r.entropy, 0);
    } else {
      EXPECT_EQ(r.lambda, -1);
    }
  }
}

// The work limit of the config stops K before its series starts, naming
// the limit; lambda and H are still given, and the default limit lets the
// same walk through.
TEST(Statistics, WorkLimitStopsKAndSaysWhichLimit) {
  const double a = 0.48;  // +1/-1 walk of 45000 terms over 1800 lattice steps
  score_lambda_config config;
  score_lambda_config_init(&config);
  config.max_statistics_work = 1000000;
  score_lambda_statistics_result r = statistics({1, -1, 5, 5}, {1, 0}, {a, 1 - a}, &config);
  EXPECT_EQ(r.status, SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K);
  EXPECT_NE(std::string(r.message).find("above the work limit of 1000000 (config "
                                        "max_statistics_work)"),
            std::string::npos)
      << r.message;
  EXPECT_EQ(r.k, 0);
  EXPECT_LE(relative(r.lambda, std::log((1 - a) / a)), 1e-14);
  EXPECT_EQ(r.delta, 1);
  // A config from before the field (its size stops short) gets the default.
  config.size = offsetof(score_lambda_config, max_statistics_work);
  EXPECT_EQ(statistics({1, -1, 5, 5}, {1, 0}, {a, 1 - a}, &config).status,
            SCORE_LAMBDA_STATISTICS_OK);
}

// Input refused before anything is computed, with the letter and side at
// fault when it is a frequency.
TEST(Statistics, BadInputIsRefusedWithTheReason) {
  const double nan = std::nan("");
  const double inf = INFINITY;
  struct Case {
    const char *label;
    std::vector<double> scores;
    std::vector<double> p, q;
    int letter, side;
    const char *message;
  };
  const std::vector<double> s = {1, -2, -2, 1};
  const std::vector<double> half = {0.5, 0.5};
  const Case cases[] = {
      {"score not a number", {1, nan, -2, 1}, half, half, -1, -1, "row 0, column 1 is not finite"},
      {"score infinite", {1, -2, -inf, 1}, half, half, -1, -1, "row 1, column 0 is not finite"},
      {"score too large", {1, -2, -2, 1e101}, half, half, -1, -1, "beyond 1e+100"},
      {"positive score too small", {1e-101, -2, -2, -1}, half, half, -1, -1, "below 1e-100"},
      {"p not a number", s, {nan, 0.5}, half, 0, 0, "p[0] is not finite"},
      {"q infinite", s, half, {0.5, inf}, 1, 1, "q[1] is not finite"},
      {"p negative", s, {-0.25, 1.25}, half, 0, 0, "p[0] is negative"},
      {"p sums to 0.9", s, {0.5, 0.4}, half, -1, 0, "p sum to 0.9"},
      {"q sums to 1.01", s, half, {0.5, 0.51}, -1, 1, "q sum to 1.01"},
      {"percentages", s, {50, 50}, {50, 50}, -1, 0, "p sum to 100"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    score_lambda_statistics_result r = statistics(c.scores, c.p, c.q);
    EXPECT_EQ(r.status, SCORE_LAMBDA_STATISTICS_BAD_INPUT);
    EXPECT_EQ(r.letter, c.letter);
    EXPECT_EQ(r.side, c.side);
    EXPECT_EQ(r.lambda, -1);
    EXPECT_NE(std::string(r.message).find(c.message), std::string::npos) << r.message;
  }
  // A sum within the tolerance is accepted and rescaled: p = (0.5, 0.5005)
  // gives the figures of (0.5, 0.5005) / 1.0005.
  score_lambda_statistics_result near = statistics(s, {0.5, 0.5005}, half);
  score_lambda_statistics_result exact = statistics(s, {0.5 / 1.0005, 0.5005 / 1.0005}, half);
  EXPECT_EQ(near.status, SCORE_LAMBDA_STATISTICS_OK) << near.message;
  EXPECT_LE(relative(near.lambda, exact.lambda), 1e-14);
}

TEST(Statistics, PointersAndSizesAreChecked) {
  const double s[4] = {1, -2, -2, 1};
  const double f[2] = {0.5, 0.5};
  struct Case {
    const char *label;
    const double *scores, *p, *q;
    int n;
    const char *message;
  };
  const Case cases[] = {
      {"null scores", nullptr, f, f, 2, "score matrix pointer is null"},
      {"null p", s, nullptr, f, 2, "p pointer is null"},
      {"null q", s, f, nullptr, 2, "q pointer is null"},
      {"n = 0", s, f, f, 0, "alphabet size 0 is outside 1..64"},
      {"n = 65", s, f, f, 65, "alphabet size 65 is outside 1..64"},
      {"n negative", s, f, f, -1, "alphabet size -1 is outside 1..64"},
      // Several faults at once: the first in the order scores, p, q, n.
      {"null scores and p", nullptr, nullptr, f, 2, "score matrix pointer is null"},
      {"null scores, n = 0", nullptr, f, f, 0, "score matrix pointer is null"},
      {"null p and q, n = 0", s, nullptr, nullptr, 0, "p pointer is null"},
      {"null q, n = 65", s, f, nullptr, 65, "q pointer is null"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    score_lambda_statistics_result r;
    score_lambda_statistics_result_init(&r);
    EXPECT_EQ(score_lambda_statistics(c.scores, c.n, c.p, c.q, nullptr, &r),
              SCORE_LAMBDA_STATISTICS_BAD_INPUT);
    EXPECT_STREQ(r.message, c.message);
  }
  EXPECT_EQ(score_lambda_statistics(s, 2, f, f, nullptr, nullptr), SCORE_LAMBDA_STATISTICS_BAD_INPUT);
}

// A caller built against a shorter result (here one that ends before K)
// gets the fields it knows and nothing written beyond them; one whose size
// does not even cover the status gets nothing written.
TEST(Statistics, WritesOnlyWhatTheResultSizeCovers) {
  const double s[4] = {1, -2, -2, 1};
  const double f[2] = {0.5, 0.5};
  const unsigned char kUntouched = 0xA5;
  for (std::size_t size : {offsetof(score_lambda_statistics_result, k), std::size_t(4)}) {
    SCOPED_TRACE("size " + std::to_string(size));
    score_lambda_statistics_result r;
    std::memset(&r, kUntouched, sizeof r);
    r.size = size;
    score_lambda_statistics_status status = score_lambda_statistics(s, 2, f, f, nullptr, &r);
    EXPECT_EQ(r.size, size);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&r);
    for (std::size_t k = std::max(size, sizeof r.size); k < sizeof r; k++)
      ASSERT_EQ(bytes[k], kUntouched) << "byte " << k;
    if (size > offsetof(score_lambda_statistics_result, lambda)) {
      EXPECT_EQ(status, SCORE_LAMBDA_STATISTICS_OK);
      EXPECT_EQ(r.status, status);
      EXPECT_NEAR(r.lambda, std::log((1 + std::sqrt(5.0)) / 2), 1e-14);  // exp(lambda) is the golden ratio
    } else {
      EXPECT_EQ(status, SCORE_LAMBDA_STATISTICS_BAD_INPUT);
    }
  }
}

// Messages name letters from config->letters when given.
TEST(Statistics, MessagesNameTheLettersOfTheConfig) {
  const char *const letters[] = {"W", "Y"};
  score_lambda_config config;
  score_lambda_config_init(&config);
  config.letters = letters;
  score_lambda_statistics_result r = statistics({1, -2, -2, 1}, {0.5, 0.5}, {1.5, -0.5}, &config);
  EXPECT_STREQ(r.message, "q[Y] is negative: -0.5");
}

// A letter's name goes into a message whole, however long; a null name, or
// a config too short to hold the letters, names the letter by its index.
TEST(Statistics, LetterNamesAreWholeOrTheIndex) {
  const char *const long_names[] = {"W", "a-letter-name-of-forty-characters-long.."};
  const char *const unnamed_y[] = {"W", nullptr};
  struct Case {
    const char *const *letters;
    std::size_t size;
    const char *message;
  };
  const Case cases[] = {
      {long_names, sizeof(score_lambda_config),
       "q[a-letter-name-of-forty-characters-long..] is negative: -0.5"},
      {unnamed_y, sizeof(score_lambda_config), "q[1] is negative: -0.5"},
      {long_names, offsetof(score_lambda_config, letters), "q[1] is negative: -0.5"},
  };
  for (const Case &c : cases) {
    score_lambda_config config;
    score_lambda_config_init(&config);
    config.letters = c.letters;
    config.size = c.size;
    score_lambda_statistics_result r =
        statistics({1, -2, -2, 1}, {0.5, 0.5}, {1.5, -0.5}, &config);
    EXPECT_STREQ(r.message, c.message) << "config size " << c.size;
  }
}

// No state is shared between calls: calls from two threads at once give
// what one thread gives, bit for bit.
TEST(Statistics, ConcurrentCallsGiveTheSameFigures) {
  std::vector<double> scores = amino_scores("BLOSUM62");
  std::vector<double> f = robinson();
  score_lambda_statistics_result serial = statistics(scores, f, f);
  score_lambda_statistics_result results[2];
  std::vector<std::thread> threads;
  for (score_lambda_statistics_result &r : results)
    threads.emplace_back([&] {
      score_lambda_statistics_result_init(&r);
      score_lambda_statistics(scores.data(), kAmino, f.data(), f.data(), nullptr, &r);
    });
  for (std::thread &t : threads) t.join();
  for (const score_lambda_statistics_result &r : results)
    EXPECT_EQ(std::memcmp(&r, &serial, sizeof r), 0);
}

}  // namespace
