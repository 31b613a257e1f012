// Marks storage that a call leaks on purpose, so that the leak checker of a
// sanitizer build does not report it: a call that ends in
// SCORE_LAMBDA_FATAL keeps its scratch storage. Without a leak checker the
// scope does nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SCORE_LAMBDA_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define SCORE_LAMBDA_TEST_LSAN 1
#endif
#endif

#ifdef SCORE_LAMBDA_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

// Allocations made on this thread while an object lives are not leaks.
class expected_leak {
 public:
#ifdef SCORE_LAMBDA_TEST_LSAN
  expected_leak() { __lsan_disable(); }
  ~expected_leak() { __lsan_enable(); }
#else
  expected_leak() {}
#endif
  expected_leak(const expected_leak &) = delete;
  expected_leak &operator=(const expected_leak &) = delete;
};
