// Every allocation of a solve refused in turn (a chosen sample of them), in
// a child process: process_array ends its host only with one of the
// allocators' fatal reports (exit status 1), gives up with -1 where the
// library chose to, or lets the standard out-of-memory exception out;
// the diagnostic entries never end the process, report their own
// out-of-memory status, and work again afterwards.

#include <gtest/gtest.h>

#include <cstdio>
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

// One call of an entry, as the fault-injection runs see it: its status, and
// whether its message (where it has one) says "out of memory".
struct EntryCall {
  int status;
  bool says_out_of_memory;
  double value;  // lambda, K or the inverse sum: compared with a run that has memory
  char message[256];
};

bool out_of_memory_text(const char *message) {
  return std::strncmp(message, "out of memory", 13) == 0 ||
         std::strstr(message, "K not available: out of memory") != nullptr;
}

EntryCall entry_call(int status, const char *message, double value) {
  EntryCall c{status, out_of_memory_text(message), value, {}};
  std::snprintf(c.message, sizeof c.message, "%s", message);
  return c;
}

// Every entry, each with a refused request in turn: the entry returns its
// own out-of-memory status, never a verdict on the matrix (a root scan
// whose grid is refused says so, where process_array goes on without a root
// there), or, where it works around the refusal (std::stable_sort without
// its scratch buffer), the result it gives with memory; and the same call
// works again once memory is back.
TEST(AllocationFailure, EveryEntryReportsNoMemoryAndWorksAgain) {
  static const hardening::Scores &m = blosum62();
  static const hardening::Scores pam30 = hardening::published("PAM30");
  static const std::vector<double> uniform(20, 0.05);
  struct Entry {
    const char *name;
    std::function<EntryCall()> call;
    int no_memory;
    std::vector<std::string> seen;  // each in the message of some refused request
  };
  const Entry entries[] = {
      {"score_lambda_solve",
       [] {
         score_lambda_result out;
         score_lambda_status s = score_lambda_solve(m.s.data(), 20, nullptr, &out);
         return entry_call(s, out.message, out.lambda);
       },
       SCORE_LAMBDA_NO_MEMORY,
       {"the solve's workspace", "the determinant scan could not get storage",
        "the root scan of interval 1 of 2 could not get storage",
        "the root scan of interval 2 of 2 could not get storage"}},
      {"score_lambda_solve_many",
       [] {
         // The batch itself returns OK; the matrix whose solve was refused
         // memory says so, the other is solved as alone.
         const double *matrices[2] = {m.s.data(), pam30.s.data()};
         const int sizes[2] = {20, 20};
         score_lambda_result out[2];
         score_lambda_status s = score_lambda_solve_many(matrices, sizes, 2, nullptr, out);
         int refused = 0, other = 0;
         for (int k = 0; k < 2; k++)
           if (out[k].status == SCORE_LAMBDA_NO_MEMORY) {
             refused++;
             other = 1 - k;
           }
         EntryCall c = entry_call(s == SCORE_LAMBDA_OK && refused == 1 ? SCORE_LAMBDA_NO_MEMORY : s,
                                  out[1 - other].message, out[0].lambda + out[1].lambda);
         c.says_out_of_memory = c.says_out_of_memory && out[other].status == SCORE_LAMBDA_OK;
         return c;
       },
       SCORE_LAMBDA_NO_MEMORY,
       {}},
      {"score_lambda_statistics",
       [] {
         score_lambda_statistics_result out;
         score_lambda_statistics_result_init(&out);
         score_lambda_statistics_status s = score_lambda_statistics(
             m.s.data(), 20, uniform.data(), uniform.data(), nullptr, &out);
         return entry_call(s, out.message, out.k);
       },
       SCORE_LAMBDA_STATISTICS_NO_MEMORY,
       {"out of memory for the distribution of the scores", "out of memory for its series"}},
      {"score_lambda_evaluate",
       [] {
         double sum = 0;
         score_lambda_status s = score_lambda_evaluate(m.s.data(), 20, 0.3, &sum, nullptr);
         return entry_call(s, "out of memory", sum);  // it has no message
       },
       SCORE_LAMBDA_NO_MEMORY,
       {}},
  };
  for (const Entry &e : entries) {
    SCOPED_TRACE(e.name);
    const EntryCall alone = e.call();
    ASSERT_EQ(alone.status, 0);
    std::vector<long> refused = requests_to_refuse([&e] { return e.call().value; });
    ASSERT_GE(refused.size(), 1u);
    std::set<std::string> seen;
    for (long k : refused) {
      ChildResult got = test_support::run_in_child(
          [&e, &alone, k](int fd) {
            hardening::arm_malloc(k);
            EntryCall failed = e.call();
            hardening::disarm_malloc();
            EntryCall again = e.call();
            // A refusal the entry works around (the sort's scratch buffer)
            // leaves the result as it is.
            bool absorbed = failed.status == 0 && failed.value == alone.value;
            test_support::put(fd, absorbed ? e.no_memory : failed.status);
            test_support::put(fd, absorbed || failed.says_out_of_memory ? 1 : 0);
            test_support::put(fd, again.status == 0 && again.value == alone.value ? 1 : 0);
            test_support::put(fd, failed.message);
          },
          kTimeoutSeconds);
      SCOPED_TRACE("request " + std::to_string(k) + " refused: " + test_support::describe(got));
      ASSERT_TRUE(test_support::body_returned(got));
      std::size_t at = 0;
      EXPECT_EQ(test_support::take<int>(got.data, at), e.no_memory);
      EXPECT_EQ(test_support::take<int>(got.data, at), 1) << "message";
      EXPECT_EQ(test_support::take<int>(got.data, at), 1) << "works again";
      struct Message {
        char text[sizeof(EntryCall::message)];
      };
      const std::string message = test_support::take<Message>(got.data, at).text;
      for (const std::string &part : e.seen)
        if (message.find(part) != std::string::npos) seen.insert(part);
      EXPECT_EQ(got.out, "");
      EXPECT_EQ(got.err, "");
    }
    for (const std::string &part : e.seen) EXPECT_EQ(seen.count(part), 1u) << part;
  }
}

}  // namespace
