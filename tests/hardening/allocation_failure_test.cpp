// Every allocation of a solve refused in turn (a chosen sample of them), in
// a child process: process_array ends its host only with one of the
// allocators' fatal reports (exit status 1), gives up with -1 where the
// library chose to, or lets the standard out-of-memory exception out;
// score_lambda_solve never ends the process and works again afterwards.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "failing_malloc.hpp"
#include "score_lambda/score_lambda.h"
#include "score_matrices.hpp"
#include "support/child_process.hpp"

namespace {

using test_support::ChildResult;

const unsigned kTimeoutSeconds = 60;
// Every one of the first requests is refused in turn; beyond them, the
// first and last request of each size and an even sample.
const long kLeadingRequests = 64;
const long kSampledRequests = 48;
// What a body returns when process_array let std::bad_alloc out.
const double kBadAlloc = -2.0;

const char *const kAllocatorMessages[] = {
    "allocation failure in dvector()",
    "allocation failure in ivector()",
    "allocation failure 1 in dmatrix()",
    "allocation failure 2 in dmatrix()",
};

std::string fatal_report(const std::string &message) {
  return "Numerical support run-time error...\n" + message + "\n...now exiting to system...\n";
}

const hardening::Scores &blosum62() {
  static const hardening::Scores m = hardening::published("BLOSUM62");
  return m;
}

// Requests to refuse, chosen from a run of `solve` that refuses none (made
// here, in the test program: it only counts).
std::vector<long> requests_to_refuse(const std::function<double()> &solve) {
  hardening::arm_malloc(0);
  solve();
  hardening::disarm_malloc();
  long total = hardening::malloc_calls();

  std::map<std::size_t, std::pair<long, long>> first_last;  // by size
  for (long k = 1; k <= total && k <= hardening::kMallocTraceLength; k++) {
    std::size_t size = hardening::malloc_size(k);
    auto found = first_last.find(size);
    if (found == first_last.end())
      first_last[size] = {k, k};
    else
      found->second.second = k;
  }

  std::set<long> chosen;
  for (long k = 1; k <= kLeadingRequests && k <= total; k++) chosen.insert(k);
  for (const auto &entry : first_last) {
    chosen.insert(entry.second.first);
    chosen.insert(entry.second.second);
  }
  for (long i = 1; i <= kSampledRequests; i++) chosen.insert(total * i / kSampledRequests);
  chosen.erase(0);
  return {chosen.begin(), chosen.end()};
}

TEST(AllocationFailure, ProcessArrayEndsOnlyWithAnAllocatorReport) {
  const hardening::Scores &m = blosum62();
  auto solve = [&m] { return process_array(m.s.data(), 400); };
  std::vector<long> refused = requests_to_refuse(solve);
  // The solve's scratch is made once, so it makes few requests: all of the
  // leading ones are refused in turn.
  ASSERT_GE(refused.size(), static_cast<std::size_t>(kLeadingRequests));
  // BLOSUM62 has one determinant zero: its block is the only 8-byte request.
  bool zero_block = false;
  for (long k : refused) zero_block = zero_block || hardening::malloc_size(k) == sizeof(double);
  EXPECT_TRUE(zero_block);

  std::set<std::string> seen;
  for (long k : refused) {
    ChildResult got = test_support::run_in_child(
        [&m, k](int fd) {
          hardening::arm_malloc(k);
          double lambda;
          try {
            lambda = process_array(m.s.data(), 400);
          } catch (const std::bad_alloc &) {
            lambda = kBadAlloc;
          }
          test_support::put(fd, lambda);
        },
        kTimeoutSeconds);
    SCOPED_TRACE("request " + std::to_string(k) + " refused: " + test_support::describe(got));
    ASSERT_TRUE(got.exited);
    if (got.status == 1) {
      bool known = false;
      for (const char *message : kAllocatorMessages)
        if (got.err == fatal_report(message)) {
          known = true;
          seen.insert(message);
        }
      EXPECT_TRUE(known);
      EXPECT_EQ(got.out, "");
    } else {
      ASSERT_EQ(got.status, test_support::kBodyReturned);
      std::size_t at = 0;
      double lambda = test_support::take<double>(got.data, at);
      EXPECT_EQ(got.err, "");
      if (lambda == kBadAlloc) {
        seen.insert("bad_alloc");
        EXPECT_EQ(got.out, "");
      } else if (lambda == -1.0) {
        seen.insert("gave up");  // grid storage or the zero list refused
        EXPECT_EQ(got.out, "Calculated Lambda: -1.000000\n");
      } else {
        EXPECT_GT(lambda, 0.0);
      }
    }
  }
  for (const char *message : kAllocatorMessages) EXPECT_EQ(seen.count(message), 1u) << message;
  EXPECT_EQ(seen.count("bad_alloc"), 1u);
  EXPECT_EQ(seen.count("gave up"), 1u);
}

TEST(AllocationFailure, SolveReportsAStatusAndWorksAgain) {
  const hardening::Scores &m = blosum62();
  score_lambda_result alone;
  score_lambda_solve(m.s.data(), 20, nullptr, &alone);
  ASSERT_EQ(alone.status, SCORE_LAMBDA_OK);
  auto solve = [&m] {
    score_lambda_result out;
    return static_cast<double>(score_lambda_solve(m.s.data(), 20, nullptr, &out));
  };
  std::vector<long> refused = requests_to_refuse(solve);
  // The solve's scratch is made once, so it makes few requests: all of the
  // leading ones are refused in turn.
  ASSERT_GE(refused.size(), static_cast<std::size_t>(kLeadingRequests));

  for (long k : refused) {
    ChildResult got = test_support::run_in_child(
        [&m, &alone, k](int fd) {
          score_lambda_result out, again;
          hardening::arm_malloc(k);
          score_lambda_status status = score_lambda_solve(m.s.data(), 20, nullptr, &out);
          hardening::disarm_malloc();
          bool fatal_ok = true;
          if (status == SCORE_LAMBDA_FATAL) {
            fatal_ok = std::strcmp(out.message, "out of memory") == 0;
            for (const char *message : kAllocatorMessages)
              fatal_ok = fatal_ok || std::strcmp(out.message, message) == 0;
          }
          // TOO_EXPENSIVE: the determinant grid or the zero block refused,
          // which the message says; NO_ROOT: a root scan's grid refused, so
          // that interval yields no root (as in process_array).
          bool status_ok = status == SCORE_LAMBDA_OK || status == SCORE_LAMBDA_FATAL ||
                           status == SCORE_LAMBDA_NO_ROOT ||
                           (status == SCORE_LAMBDA_TOO_EXPENSIVE &&
                            std::strstr(out.message, "could not get storage for its grid") !=
                                nullptr);
          score_lambda_solve(m.s.data(), 20, nullptr, &again);
          bool works_again = again.status == SCORE_LAMBDA_OK && again.lambda == alone.lambda;
          test_support::put(fd, status_ok && fatal_ok && works_again ? 1.0
                                                                 : -static_cast<double>(status) - 10);
        },
        kTimeoutSeconds);
    SCOPED_TRACE("request " + std::to_string(k) + " refused: " + test_support::describe(got));
    ASSERT_TRUE(test_support::body_returned(got));
    std::size_t at = 0;
    EXPECT_EQ(test_support::take<double>(got.data, at), 1.0);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "");
  }
}

}  // namespace
