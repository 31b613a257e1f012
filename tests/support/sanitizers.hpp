// Which sanitizer runtimes this test program is built with, detected once
// for the tests (GCC and clang spell it differently):
//   SCORE_LAMBDA_TEST_ASAN  the address sanitizer
//   SCORE_LAMBDA_TEST_LSAN  the leak checker (with the address sanitizer or
//                           on its own); <sanitizer/lsan_interface.h> is
//                           then included.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SCORE_LAMBDA_TEST_ASAN 1
#define SCORE_LAMBDA_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCORE_LAMBDA_TEST_ASAN 1
#define SCORE_LAMBDA_TEST_LSAN 1
#elif __has_feature(leak_sanitizer)
#define SCORE_LAMBDA_TEST_LSAN 1
#endif
#endif

#ifdef SCORE_LAMBDA_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif
