// score_lambda_solve from 8 threads at once, each on its own rotation of
// different matrices, many times over: every call must give the matrix's
// own result, bit for bit, as a call made alone does. Built with
// ThreadSanitizer by .ci/tsan.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "score_matrices.hpp"

namespace {

using hardening::Scores;

const int kThreads = 8;
const int kRounds = 3;

struct Expected {
  std::string label;
  Scores scores;
  score_lambda_result alone;  // the result of a call made alone
};

std::vector<Expected> matrices() {
  std::vector<Expected> all;
  for (const char *name : {"BLOSUM45", "BLOSUM50", "BLOSUM62", "BLOSUM80", "BLOSUM90", "PAM30",
                           "PAM70", "PAM250"})
    all.push_back({name, hardening::published(name), {}});
  all.push_back({"DNAFULL over ACGT", hardening::published("DNAFULL", "ACGT"), {}});
  // Rejected, bad input and fatal statuses take other ways out of the
  // entry (the fatal one by an exception through the solver).
  all.push_back({"all 1", hardening::filled(20, 1.0), {}});
  all.push_back({"NaN", hardening::filled(3, std::nan("")), {}});
  all.push_back({"1 x 1 (0)", hardening::filled(1, 0.0), {}});
  for (Expected &e : all) {
    score_lambda_solve(e.scores.s.data(), e.scores.n, nullptr, &e.alone);
  }
  return all;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// True when `got` is `want` in every field a caller reads.
bool same_result(const score_lambda_result &got, const score_lambda_result &want) {
  if (got.status != want.status || !same_bits(got.lambda, want.lambda) ||
      !same_bits(got.upper_bound, want.upper_bound) || got.det_zeros != want.det_zeros ||
      got.n_candidates != want.n_candidates || std::strcmp(got.message, want.message) != 0)
    return false;
  if (want.status != SCORE_LAMBDA_OK) return true;
  for (int i = 0; i < want.n; i++)
    if (!same_bits(got.p[i], want.p[i]) || !same_bits(got.q[i], want.q[i])) return false;
  return true;
}

TEST(Concurrency, EightThreadsEachGetTheirOwnMatrixResult) {
  const std::vector<Expected> all = matrices();
  ASSERT_EQ(all[2].alone.status, SCORE_LAMBDA_OK);
  ASSERT_EQ(all[7].alone.status, SCORE_LAMBDA_NO_ROOT);
  ASSERT_EQ(all.back().alone.status, SCORE_LAMBDA_FATAL);

  std::atomic<int> calls{0}, wrong{0};
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds; round++) {
        // Thread t starts at matrix t; at any moment the threads hold
        // different matrices.
        for (std::size_t k = 0; k < all.size(); k++) {
          const Expected &e = all[(t + k) % all.size()];
          score_lambda_result got;
          score_lambda_solve(e.scores.s.data(), e.scores.n, nullptr, &got);
          calls++;
          if (!same_result(got, e.alone)) {
            wrong++;
            failures[t] = e.label + ": " + got.message + " (alone: " + e.alone.message + ")";
          }
        }
      }
    });
  }
  for (std::thread &thread : threads) thread.join();

  EXPECT_EQ(calls.load(), kThreads * kRounds * static_cast<int>(all.size()));
  EXPECT_EQ(wrong.load(), 0);
  for (const std::string &failure : failures) EXPECT_EQ(failure, "");
}

}  // namespace
