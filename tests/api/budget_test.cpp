// The evaluation limit of score_lambda_solve bounds the whole solve: grid
// points, probes and bisection steps. A solve that would go past it stops
// with SCORE_LAMBDA_TOO_EXPENSIVE and says how far it got, releasing all it
// held. The limit holds for that call only: later solves and process_array
// run as before.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "support/bundled_lambdas.hpp"
#include "support/bundled_matrix.hpp"
#include "support/checks.hpp"

namespace {

using test_support::kAminoOrder;
using test_support::kBlosum62Evaluations;
using test_support::read_matrix_file;
using test_support::same_bits;

// BLOSUM62: 804 grid evaluations estimated up front, kBlosum62Evaluations
// (992) made in all.
const long long kBlosum62Estimate = 804;
// A stopped solve comes back at once, also under the sanitizers.
const double kQuickSeconds = 1.0;

const std::vector<double> &blosum62() {
  static const std::vector<double> m = read_matrix_file("BLOSUM62", kAminoOrder);
  return m;
}

// The fuzzer's slow input: byte 0 gives n = 20, byte 1 the raw-double
// layout, then 400 little-endian doubles. Two equal rows and others nearly
// so: 92 determinant zeros and thousands of stalled bisections, seconds of
// work without a limit although its grid estimate is only 804.
std::vector<double> many_stalled_bisections() {
  std::ifstream in(std::string(SCORE_LAMBDA_SLOW_INPUT_DIR) + "/many-stalled-bisections",
                   std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> scores(400, 0.0);
  EXPECT_EQ(bytes.size(), 2 + sizeof(double) * scores.size());
  if (bytes.size() == 2 + sizeof(double) * scores.size())
    std::memcpy(scores.data(), bytes.data() + 2, sizeof(double) * scores.size());
  return scores;
}

// One solve under `limit` that may be stopped.
score_lambda_result solve(const std::vector<double> &scores, long long limit, double *seconds) {
  score_lambda_options options{limit};
  score_lambda_result r;
  auto start = std::chrono::steady_clock::now();
  score_lambda_solve(scores.data(), 20, &options, &r);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

struct LimitCase {
  long long limit;
  score_lambda_status status;
  const char *message_part;  // a piece the message must contain
};

TEST(EvaluationBudget, Blosum62AroundItsRealNeed) {
  double reference = process_array(blosum62().data(), 400);
  const LimitCase cases[] = {
      {kBlosum62Estimate - 1, SCORE_LAMBDA_TOO_EXPENSIVE, "needs about 804 evaluations"},
      {kBlosum62Estimate, SCORE_LAMBDA_TOO_EXPENSIVE,
       "stopped after 804 evaluations, the limit being 804; 1 determinant zeros, no acceptable "
       "root yet, in the root search of interval 2 of 2"},
      // A bisection step evaluates four points at once: it is refused
      // whole when fewer are left.
      {kBlosum62Evaluations - 1, SCORE_LAMBDA_TOO_EXPENSIVE,
       "stopped after 988 evaluations, the limit being 991; 1 determinant zeros"},
      {kBlosum62Evaluations, SCORE_LAMBDA_OK, "λ = 0.3240321673481027"},
      {kBlosum62Evaluations + 1, SCORE_LAMBDA_OK, "λ = 0.3240321673481027"},
      {0, SCORE_LAMBDA_OK, "λ = 0.3240321673481027"},  // the default
  };
  for (const LimitCase &c : cases) {
    SCOPED_TRACE(c.limit);
    double seconds;
    score_lambda_result r = solve(blosum62(), c.limit, &seconds);
    SCOPED_TRACE(r.message);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(std::strstr(r.message, c.message_part), nullptr) << "want \"" << c.message_part << "\"";
    EXPECT_EQ(r.evaluations, kBlosum62Estimate);
    EXPECT_GT(r.upper_bound, 0.0);
    if (c.status == SCORE_LAMBDA_OK) {
      EXPECT_TRUE(same_bits(r.lambda, reference)) << r.lambda << " vs " << reference;
    } else {
      EXPECT_EQ(r.lambda, -1.0);
      EXPECT_EQ(r.n_candidates, 0);
    }
  }
}

TEST(EvaluationBudget, StalledBisectionsStopQuickly) {
  std::vector<double> slow = many_stalled_bisections();
  score_lambda_result before;
  ASSERT_EQ(score_lambda_solve(blosum62().data(), 20, nullptr, &before), SCORE_LAMBDA_OK);
  const LimitCase cases[] = {
      {kBlosum62Estimate, SCORE_LAMBDA_TOO_EXPENSIVE, "in the determinant scan"},
      {2000, SCORE_LAMBDA_TOO_EXPENSIVE, "the limit being 2000;"},
      {20000, SCORE_LAMBDA_TOO_EXPENSIVE,
       "92 determinant zeros, no acceptable root yet, in the root search of interval 1 of 93"},
  };
  for (const LimitCase &c : cases) {
    SCOPED_TRACE(c.limit);
    double seconds;
    score_lambda_result r = solve(slow, c.limit, &seconds);
    SCOPED_TRACE(r.message);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(std::strstr(r.message, "stopped after"), nullptr);
    EXPECT_NE(std::strstr(r.message, c.message_part), nullptr) << "want \"" << c.message_part << "\"";
    EXPECT_LT(seconds, kQuickSeconds);
    EXPECT_EQ(r.evaluations, kBlosum62Estimate);  // passed the up-front estimate

    score_lambda_result after;
    ASSERT_EQ(score_lambda_solve(blosum62().data(), 20, nullptr, &after), SCORE_LAMBDA_OK);
    EXPECT_TRUE(same_bits(after.lambda, before.lambda));
  }
}

// The stopped call puts the unlimited budget back on its thread: a budget
// left spent would end process_array's host at its first evaluation.
TEST(EvaluationBudget, ProcessArrayIsUnlimitedAfterAStop) {
  double reference = process_array(blosum62().data(), 400);
  double seconds;
  ASSERT_EQ(solve(blosum62(), kBlosum62Estimate, &seconds).status, SCORE_LAMBDA_TOO_EXPENSIVE);
  EXPECT_TRUE(same_bits(process_array(blosum62().data(), 400), reference));
  ASSERT_EQ(solve(blosum62(), kBlosum62Evaluations, &seconds).status, SCORE_LAMBDA_OK);
  EXPECT_TRUE(same_bits(process_array(blosum62().data(), 400), reference));
}

}  // namespace
