// Why PAM250 has no lambda: every root of (inverse sum - 1) in its range
// implies a negative letter probability, or its refinement stalls.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "support/bundled_matrix.hpp"

namespace {

using test_support::kAminoOrder;
using test_support::read_matrix_file;

// A converged root is within this of 1 (the solver's tolerance).
const double kRootTolerance = 1e-12;
// The library's probability and the long-double one agree this closely.
const double kProbabilityTolerance = 1e-8;

// Column sums p and row sums q of the inverse of exp(lambda S), by
// Gauss-Jordan elimination with partial pivoting in long double: a check
// independent of the library's LU routines.
void implied_probabilities(const std::vector<double> &s, int n, double lambda,
                           std::vector<long double> *p, std::vector<long double> *q) {
  std::vector<long double> a(n * n), inv(n * n, 0.0L);
  for (int i = 0; i < n * n; i++) a[i] = std::exp(static_cast<long double>(lambda) * s[i]);
  for (int i = 0; i < n; i++) inv[i * n + i] = 1;
  for (int c = 0; c < n; c++) {
    int pivot = c;
    for (int r = c + 1; r < n; r++)
      if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) pivot = r;
    for (int k = 0; k < n; k++) {
      std::swap(a[c * n + k], a[pivot * n + k]);
      std::swap(inv[c * n + k], inv[pivot * n + k]);
    }
    long double diag = a[c * n + c];
    for (int k = 0; k < n; k++) {
      a[c * n + k] /= diag;
      inv[c * n + k] /= diag;
    }
    for (int r = 0; r < n; r++) {
      if (r == c) continue;
      long double f = a[r * n + c];
      for (int k = 0; k < n; k++) {
        a[r * n + k] -= f * a[c * n + k];
        inv[r * n + k] -= f * inv[c * n + k];
      }
    }
  }
  p->assign(n, 0.0L);
  q->assign(n, 0.0L);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      (*p)[j] += inv[i * n + j];
      (*q)[i] += inv[i * n + j];
    }
}

// The 20 amino acids in the order of the bundled matrices, one name each.
const char *const kAminoNames[] = {"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I",
                                   "L", "K", "M", "F", "P", "S", "T", "W", "Y", "V"};

TEST(NoRoot, Pam250ListsEveryRejectedRoot) {
  std::vector<double> pam250 = read_matrix_file("PAM250", kAminoOrder);
  score_lambda_result r;
  ASSERT_EQ(score_lambda_solve(pam250.data(), 20, nullptr, &r), SCORE_LAMBDA_NO_ROOT);
  EXPECT_EQ(r.lambda, -1.0);
  EXPECT_EQ(r.candidates_found, 5);
  ASSERT_EQ(r.n_candidates, 5);
  EXPECT_STREQ(r.message,
               "5 candidate roots refused; the first, at λ = 0.007874197966307438, gives q[0] = "
               "-0.819");

  int stalled = 0;
  double previous = 0;
  for (int k = 0; k < r.n_candidates; k++) {
    const score_lambda_candidate &c = r.candidates[k];
    std::string label = "candidate " + std::to_string(k);
    EXPECT_GT(c.lambda, previous) << label;
    EXPECT_LE(c.lambda, r.upper_bound) << label;
    previous = c.lambda;
    if (c.letter < 0) {  // a bracket around a pole of the inverse sum
      stalled++;
      EXPECT_GT(std::fabs(c.inverse_sum - 1), kRootTolerance) << label;
      EXPECT_EQ(c.side, SCORE_LAMBDA_SIDE_POLE) << label;
      continue;
    }
    EXPECT_LE(std::fabs(c.inverse_sum - 1), kRootTolerance) << label;
    EXPECT_LT(c.probability, 0) << label;

    // The reported letter is the most negative of all 2n probabilities.
    std::vector<long double> p, q;
    implied_probabilities(pam250, 20, c.lambda, &p, &q);
    long double lowest = 0;
    int lowest_letter = -1, lowest_side = -1;
    for (int i = 0; i < 20; i++) {
      if (p[i] < lowest) lowest = p[i], lowest_letter = i, lowest_side = 0;
      if (q[i] < lowest) lowest = q[i], lowest_letter = i, lowest_side = 1;
    }
    EXPECT_EQ(c.letter, lowest_letter) << label;
    EXPECT_NEAR(c.probability, static_cast<double>(lowest),
                kProbabilityTolerance * std::fabs(c.probability))
        << label;
    // PAM250 is symmetric, so p and q agree: the side is whichever rounds lower.
    EXPECT_TRUE(c.side == lowest_side || std::fabs(p[c.letter] - q[c.letter]) < 1e-12L) << label;
  }
  EXPECT_EQ(stalled, 1);
}

// With the letters named, the summary and each candidate's sentence say
// them; a pole is called a pole.
TEST(NoRoot, Pam250ReasonsNameTheLetters) {
  std::vector<double> pam250 = read_matrix_file("PAM250", kAminoOrder);
  score_lambda_config config;
  score_lambda_config_init(&config);
  config.letters = kAminoNames;
  score_lambda_result r;
  ASSERT_EQ(score_lambda_solve_with(pam250.data(), 20, &config, &r), SCORE_LAMBDA_NO_ROOT);
  EXPECT_STREQ(r.message,
               "5 candidate roots refused; the first, at λ = 0.007874197966307438, gives q[A] = "
               "-0.819");
  EXPECT_LT(std::strlen(r.message), sizeof r.message - 1);

  struct Sentence {
    int candidate;
    const char *text;
  };
  const Sentence sentences[] = {
      {0, "λ = 0.007874197966307438: q[A] = -0.819 is negative"},
      {1, "λ = 0.02562144779973051: the inverse sum has a pole here, where det E = 0; not a root"},
  };
  for (const Sentence &s : sentences) {
    char buf[256];
    int length = score_lambda_describe_candidate(&r.candidates[s.candidate], kAminoNames, buf,
                                                 sizeof buf);
    EXPECT_STREQ(buf, s.text);
    EXPECT_EQ(length, static_cast<int>(std::strlen(s.text)));
  }
}

// A candidate's sentence cuts a letter's name to its first 31 bytes and
// names a letter without a name by its index.
TEST(NoRoot, CandidateSentenceCutsLongLetterNames) {
  const char *const names[] = {"a-letter-name-of-forty-characters-long..", nullptr};
  struct Case {
    int letter;
    const char *text;
  };
  const Case cases[] = {
      {0, "λ = 0.5: p[a-letter-name-of-forty-characte] = -0.25 is negative"},
      {1, "λ = 0.5: p[1] = -0.25 is negative"},
  };
  for (const Case &c : cases) {
    score_lambda_candidate candidate{};
    candidate.lambda = 0.5;
    candidate.inverse_sum = 1;
    candidate.letter = c.letter;
    candidate.side = 0;
    candidate.probability = -0.25;
    char buf[256];
    score_lambda_describe_candidate(&candidate, names, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << "letter " << c.letter;
  }
}

// A rejected matrix names its failing letter when the letters are given.
TEST(NoRoot, ScreeningNamesTheLetter) {
  std::vector<double> with_x = read_matrix_file("BLOSUM62", "ARNDCQEGHILKMFPSTWYVBZX");
  const char *const names[] = {"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I", "L", "K",
                               "M", "F", "P", "S", "T", "W", "Y", "V", "B", "Z", "X"};
  score_lambda_config config;
  score_lambda_config_init(&config);
  config.letters = names;
  score_lambda_result r;
  ASSERT_EQ(score_lambda_solve_with(with_x.data(), 23, &config, &r), SCORE_LAMBDA_REJECTED);
  EXPECT_EQ(r.letter, 22);
  EXPECT_STREQ(r.message, "the screening rejects the matrix at letter X: its row has no "
                          "positive score");
}

}  // namespace
