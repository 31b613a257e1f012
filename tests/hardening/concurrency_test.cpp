// score_lambda_solve and score_lambda_evaluate from 8 threads at once, each
// thread on its own rotation of different matrices, many times over: every
// call must give the matrix's own result, bit for bit, as a call made alone
// does. Built with ThreadSanitizer by .ci/tsan.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "score_matrices.hpp"

namespace {

using hardening::Scores;

const int kThreads = 8;
const int kRounds = 3;
// Where each call also evaluates the inverse sum.
const double kEvaluateAt = 0.1;

struct Case {
  const char *label;
  Scores scores;
  score_lambda_status status;  // of a call made alone
};

Scores times(Scores m, double factor) { return hardening::scaled(std::move(m), factor); }

// Every way out of the entry: a lambda, a rejection, bad input, no root, a
// grid refused before any work, and a fatal condition (an exception through
// the solver).
std::vector<Case> cases() {
  return {
      {"BLOSUM45", hardening::published("BLOSUM45"), SCORE_LAMBDA_OK},
      {"BLOSUM50", hardening::published("BLOSUM50"), SCORE_LAMBDA_OK},
      {"BLOSUM62", hardening::published("BLOSUM62"), SCORE_LAMBDA_OK},
      {"BLOSUM80", hardening::published("BLOSUM80"), SCORE_LAMBDA_OK},
      {"BLOSUM90", hardening::published("BLOSUM90"), SCORE_LAMBDA_OK},
      {"PAM30", hardening::published("PAM30"), SCORE_LAMBDA_OK},
      {"PAM70", hardening::published("PAM70"), SCORE_LAMBDA_OK},
      {"PAM250", hardening::published("PAM250"), SCORE_LAMBDA_NO_ROOT},
      {"DNAFULL over ACGT", hardening::published("DNAFULL", "ACGT"), SCORE_LAMBDA_OK},
      {"DNAFULL over ACGT x 0.5", times(hardening::published("DNAFULL", "ACGT"), 0.5),
       SCORE_LAMBDA_OK},
      {"5 x 5 with a zero line",
       {5, {0, 0, 0, 0, 0, 0, 5, -4, -4, -4, 0, -4, 5, -4, -4, 0, -4, -4, 5, -4, 0, -4, -4, -4, 5}},
       SCORE_LAMBDA_OK},
      {"2 x 2", {2, {1, -2, -2, 1}}, SCORE_LAMBDA_OK},
      {"BLOSUM62 x 1e-6", times(hardening::published("BLOSUM62"), 1e-6),
       SCORE_LAMBDA_TOO_EXPENSIVE},
      {"3 x 3, row 2 all positive", {3, {2, -1, -1, 1, 2, 3, -1, -2, -1}}, SCORE_LAMBDA_REJECTED},
      {"all 1", hardening::filled(20, 1.0), SCORE_LAMBDA_REJECTED},
      {"NaN", hardening::filled(3, std::nan("")), SCORE_LAMBDA_BAD_INPUT},
      {"1 x 1 (0)", hardening::filled(1, 0.0), SCORE_LAMBDA_FATAL},
  };
}

struct Outcome {
  score_lambda_result result;
  score_lambda_status evaluated;
  double inverse_sum = 0;
};

Outcome run(const Case &c) {
  Outcome o;
  score_lambda_solve(c.scores.s.data(), c.scores.n, nullptr, &o.result);
  o.evaluated = score_lambda_evaluate(c.scores.s.data(), c.scores.n, kEvaluateAt, &o.inverse_sum,
                                      nullptr);
  return o;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// True when `got` is `want` in every field a caller reads.
bool same(const Outcome &got, const Outcome &want) {
  const score_lambda_result &g = got.result, &w = want.result;
  if (g.status != w.status || !same_bits(g.lambda, w.lambda) ||
      !same_bits(g.upper_bound, w.upper_bound) || g.det_zeros != w.det_zeros ||
      g.n_candidates != w.n_candidates || std::strcmp(g.message, w.message) != 0 ||
      got.evaluated != want.evaluated || !same_bits(got.inverse_sum, want.inverse_sum))
    return false;
  if (w.status != SCORE_LAMBDA_OK) return true;
  for (int i = 0; i < w.n; i++)
    if (!same_bits(g.p[i], w.p[i]) || !same_bits(g.q[i], w.q[i])) return false;
  return true;
}

TEST(Concurrency, EightThreadsEachGetTheirOwnMatrixResult) {
  const std::vector<Case> all = cases();
  std::vector<Outcome> alone;
  for (const Case &c : all) {
    alone.push_back(run(c));
    EXPECT_EQ(alone.back().result.status, c.status) << c.label << ": " << alone.back().result.message;
  }

  std::atomic<int> calls{0}, wrong{0};
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; round++) {
        // Thread t starts at matrix t; at any moment the threads hold
        // different matrices.
        for (std::size_t k = 0; k < all.size(); k++) {
          std::size_t i = (t + k) % all.size();
          Outcome got = run(all[i]);
          calls++;
          if (!same(got, alone[i])) {
            wrong++;
            failures[t] = std::string(all[i].label) + ": " + got.result.message +
                          " (alone: " + alone[i].result.message + ")";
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
