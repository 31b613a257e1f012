// The child-process runner reports each way a child can end, so that the
// tests built on it cannot pass by collecting nothing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/child_process.hpp"
#include "support/leak_check.hpp"

#ifdef SCORE_LAMBDA_TEST_LSAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using test_support::ChildResult;

// A timeout short enough for the sleeping case, long enough for the others.
const unsigned kShortTimeoutSeconds = 5;
const unsigned kSleepSeconds = 30;

struct Case {
  const char *label;
  std::function<void(int)> body;
  bool exited;
  int status;  // exit status, or the signal when killed
  const char *out, *err, *data;
};

void *volatile kept;  // keeps the leaking case's block from being optimised away

TEST(ChildProcess, ReportsHowTheChildEnded) {
  const Case cases[] = {
      {"returns, with data",
       [](int fd) {
         std::printf("to out");
         std::fprintf(stderr, "to err");
         test_support::put(fd, 'x');
       },
       true, test_support::kBodyReturned, "to out", "to err", "x"},
      {"exits with its own status, buffered output flushed",
       [](int) {
         std::printf("buffered");
         std::exit(3);
       },
       true, 3, "buffered", "", ""},
      {"killed by a signal", [](int) { std::raise(SIGTERM); }, false, SIGTERM, "", "", ""},
      {"stopped after the timeout", [](int) { sleep(kSleepSeconds); }, false, SIGALRM, "", "", ""},
  };
  for (const Case &c : cases) {
    ChildResult r = test_support::run_in_child(c.body, kShortTimeoutSeconds);
    SCOPED_TRACE(std::string(c.label) + ": " + test_support::describe(r));
    EXPECT_EQ(r.exited, c.exited);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.data, c.data);
  }
}

#ifdef SCORE_LAMBDA_TEST_LSAN
TEST(ChildProcess, ABodyThatReturnsIsLeakChecked) {
  ChildResult leaked = test_support::run_in_child([](int) {
    // This report is expected: keep it out of the run's sanitizer logs.
    __sanitizer_set_report_path("stderr");
    kept = std::malloc(64);
    kept = nullptr;
  });
  EXPECT_EQ(leaked.status, test_support::kBodyLeaked) << test_support::describe(leaked);
  EXPECT_NE(leaked.err.find("LeakSanitizer"), std::string::npos);
  ChildResult allowed = test_support::run_in_child([](int) {
    test_support::ExpectedLeak abandoned;
    kept = std::malloc(64);
    kept = nullptr;
  });
  EXPECT_EQ(allowed.status, test_support::kBodyReturned) << test_support::describe(allowed);
}
#endif

}  // namespace
