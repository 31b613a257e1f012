// Solves from several threads at once, with no lock between them, each get
// their own matrix's result, bit for bit.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "support/bundled_matrix.hpp"

namespace {

using test_support::kAminoOrder;
using test_support::read_matrix_file;

// Must equal the number of entries in jobs(), since thread t takes job t.
const int kThreads = 8;
const int kCallsPerThread = 20;

struct Job {
  const char *label;
  int n;
  std::vector<double> scores;
  bool fatal = false;  // ends in SCORE_LAMBDA_FATAL
};

// The order matters: the test expects index 4 to be solved and index 5 to be fatal. The matrices
// differ in size, scale and outcome, so a result that leaked from one thread to another would
// show; halving the DNA scores, for instance, doubles lambda.
std::vector<Job> jobs() {
  std::vector<double> dna = read_matrix_file("DNAFULL", "ACGT");
  std::vector<double> dna_half = dna;
  for (double &s : dna_half) s *= 0.5;
  std::vector<double> blosum62 = read_matrix_file("BLOSUM62", kAminoOrder);
  std::vector<double> tiny = blosum62;
  for (double &s : tiny) s *= 1e-6;
  return {
      {"nucleotide", 4, dna},
      {"nucleotide x 0.5", 4, dna_half},
      {"zero line", 5, {0, 0, 0, 0, 0, 0, 5, -4, -4, -4, 0, -4, 5, -4, -4, 0, -4, -4, 5, -4, 0,
                        -4, -4, -4, 5}},
      {"2 x 2", 2, {1, -2, -2, 1}},
      {"BLOSUM62", 20, blosum62},
      {"fatal n = 1", 1, {0}, true},
      {"too expensive", 20, tiny},
      {"rejected", 3, {2, -1, -1, 1, 2, 3, -1, -2, -1}},
  };
}

struct Outcome {
  score_lambda_status status;
  double lambda;
  double inverse_sum;
  std::string message;
};

Outcome run(const Job &job) {
  score_lambda_result r;
  Outcome o;
  o.status = score_lambda_solve(job.scores.data(), job.n, nullptr, &r);
  o.lambda = r.lambda;
  o.message = r.message;
  // Given a value first, so that same() compares defined bits even if the evaluation writes
  // nothing.
  o.inverse_sum = 0;
  // Evaluated at a fixed λ whatever the solve returned, so jobs that are refused or rejected still
  // compare a computed number.
  score_lambda_evaluate(job.scores.data(), job.n, 0.1, &o.inverse_sum, nullptr);
  return o;
}

// memcmp is stricter than ==: it tells 0.0 from -0.0, and it accepts two NaNs with the same bits
// as equal.
bool same(const Outcome &a, const Outcome &b) {
  return a.status == b.status && std::memcmp(&a.lambda, &b.lambda, sizeof(double)) == 0 &&
         std::memcmp(&a.inverse_sum, &b.inverse_sum, sizeof(double)) == 0 &&
         a.message == b.message;
}

TEST(Threads, EachThreadGetsItsOwnLambda) {
  const std::vector<Job> all = jobs();
  ASSERT_EQ(static_cast<int>(all.size()), kThreads);
  std::vector<Outcome> expected;
  // The reference outcomes are computed on this thread before any other starts, so they come from
  // solves that ran alone.
  for (const Job &job : all) expected.push_back(run(job));
  EXPECT_EQ(expected[4].status, SCORE_LAMBDA_OK);
  EXPECT_EQ(expected[5].status, SCORE_LAMBDA_FATAL);

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      // `all` and `expected` are shared but only read here; the atomic counter is the one thing
      // the threads write in common. `t` is captured by value because the loop goes on changing
      // it.
      for (int call = 0; call < kCallsPerThread; call++)
        if (!same(run(all[t]), expected[t])) mismatches++;
    });
  // Joining comes before the count is read, and before the locals captured by reference go out of
  // scope.
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
