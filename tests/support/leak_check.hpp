// LeakSanitizer hooks for the tests; without LeakSanitizer they
// do nothing.
#pragma once

#include "sanitizers.hpp"

namespace test_support {

// While one lives, the calling thread's allocations are not reported as
// leaks: for a test that leaks on purpose (the child runner's own check).
class ExpectedLeak {
 public:
#ifdef SCORE_LAMBDA_TEST_LSAN
  ExpectedLeak() { __lsan_disable(); }
  ~ExpectedLeak() { __lsan_enable(); }
#else
  ExpectedLeak() {}
#endif
  ExpectedLeak(const ExpectedLeak &) = delete;
  ExpectedLeak &operator=(const ExpectedLeak &) = delete;
};

// Non-zero when unreachable storage is found now (the report goes to
// standard error); always 0 without LeakSanitizer.
inline int leaks_now() {
#ifdef SCORE_LAMBDA_TEST_LSAN
  return __lsan_do_recoverable_leak_check();
#else
  return 0;
#endif
}

}  // namespace test_support
