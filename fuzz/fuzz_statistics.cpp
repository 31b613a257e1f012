// Fuzz target: score_lambda_statistics with arbitrary scores and
// frequencies, sizes in and out of range, and short result sizes. Every
// outcome must be a documented status with a consistent result, the
// library must write nothing beyond the size it was given, and nothing may
// stay allocated.
//
//   byte 0   size: 0..239 give n = 1 + byte % kMaxFuzzedAlphabet; 240..255
//            an out-of-range size (0, -1, 65, ...)
//   byte 1   bit 0: values are raw little-endian doubles (0) or one byte
//            each through a palette (1); bit 1: q is p; bit 2: frequencies
//            are made non-negative and divided by their sum; bits 3-4: the
//            result size (whole, up to K, up to lambda, too short)
//   rest     n * n scores, then p, then q; short input repeats from the start

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_values.hpp"
#include "score_lambda/score_lambda.h"

namespace {

const int kOutOfRangeSizes[] = {0, -1, 65, INT_MAX, INT_MIN};
const int kOutOfRangeCount = sizeof kOutOfRangeSizes / sizeof kOutOfRangeSizes[0];
const unsigned char kUntouched = 0x5A;

const double kPalette[] = {
    -8, -4, -3, -2, -1, 0, 1, 2, 3, 4, 8, 11, 0.5, -0.5, 0.1, -0.3, 1.5, 1e-3,
    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), 1e100, -1e100, 1e101, 1e-100, 1e-101, 1e-300,
    4.9e-324, -0.0, 0.25, 0.05, 1.4142135623730951, DBL_MAX,
};
const int kPaletteSize = sizeof kPalette / sizeof kPalette[0];
// The work limit of K's series for every call: the default allows seconds,
// and an input near a zero expected score would slow the run to a crawl.
const long long kFuzzStatisticsWork = 100000000;

[[noreturn]] void fail(const char *what, const score_lambda_statistics_result &r) {
  std::fprintf(stderr, "fuzz_statistics: %s (status %d, lambda %.17g, k %.17g, message \"%.256s\")\n",
               what, r.status, r.lambda, r.k, r.message);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  bool in_range = fuzzing::size_in_range(data[0]);
  int n = fuzzing::fuzzed_size(data[0], kOutOfRangeSizes, kOutOfRangeCount);
  bool palette = data[1] & 1, q_is_p = data[1] & 2, normalise = data[1] & 4;
  int size_choice = (data[1] >> 3) & 3;

  int m = in_range ? n : 1;
  std::vector<double> values =
      fuzzing::repeated(fuzzing::given_values(data + 2, size - 2, !palette, kPalette, kPaletteSize),
                        static_cast<std::size_t>(m) * m + 2 * m);
  std::vector<double> scores(values.begin(), values.begin() + m * m);
  std::vector<double> p(values.begin() + m * m, values.begin() + m * m + m);
  std::vector<double> q = q_is_p ? p : std::vector<double>(values.begin() + m * m + m, values.end());
  if (normalise) {
    fuzzing::normalise_frequencies(p);
    fuzzing::normalise_frequencies(q);
  }

  score_lambda_statistics_result r;
  std::memset(&r, kUntouched, sizeof r);
  const std::size_t sizes[] = {sizeof r, offsetof(score_lambda_statistics_result, k),
                               offsetof(score_lambda_statistics_result, entropy), 4};
  r.size = sizes[size_choice];
  score_lambda_config config;
  score_lambda_config_init(&config);
  config.max_statistics_work = kFuzzStatisticsWork;
  score_lambda_statistics_status status =
      score_lambda_statistics(scores.data(), n, p.data(), q.data(), &config, &r);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&r);
  for (std::size_t k = r.size > sizeof r.size ? r.size : sizeof r.size; k < sizeof r; k++)
    if (bytes[k] != kUntouched) fail("wrote beyond the result size", r);
  if (r.size < offsetof(score_lambda_statistics_result, status) + sizeof r.status) {
    if (status != SCORE_LAMBDA_STATISTICS_BAD_INPUT) fail("short result accepted", r);
    return 0;
  }
  if (status != r.status) fail("returned status differs from out->status", r);
  // NO_MEMORY would need a refused allocation, which no input gives here.
  if (status < SCORE_LAMBDA_STATISTICS_OK || status > SCORE_LAMBDA_STATISTICS_BAD_INPUT)
    fail("unknown status", r);

  bool bad = !in_range;
  for (double s : scores) bad = bad || !std::isfinite(s) || std::fabs(s) > SCORE_LAMBDA_MAX_SCORE_MAGNITUDE;
  for (double f : p) bad = bad || !std::isfinite(f) || f < 0;
  for (double f : q) bad = bad || !std::isfinite(f) || f < 0;
  if (bad && status != SCORE_LAMBDA_STATISTICS_BAD_INPUT) fail("bad input accepted", r);
  if (r.size < sizeof r) return 0;

  if (std::memchr(r.message, '\0', sizeof r.message) == nullptr || r.message[0] == '\0')
    fail("message empty or not terminated", r);
  bool has_lambda = status == SCORE_LAMBDA_STATISTICS_OK || status == SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K;
  if (has_lambda) {
    if (!(r.lambda > 0) || !std::isfinite(r.lambda)) fail("lambda not positive and finite", r);
    if (!(r.entropy > 0) || !std::isfinite(r.entropy)) fail("H not positive and finite", r);
    if (!(r.expected_score < 0)) fail("lambda with a non-negative expected score", r);
  } else if (r.lambda != -1) {
    fail("no lambda, yet lambda is not -1", r);
  }
  if (status == SCORE_LAMBDA_STATISTICS_OK) {
    if (!(r.k > 0) || !std::isfinite(r.k)) fail("K not positive and finite", r);
    if (!(r.delta > 0) || !(r.sigma_bound <= 1e-12) || r.sigma_terms < 1) fail("series unsettled", r);
  } else if (r.k != 0) {
    fail("K without OK", r);
  }
  if (status == SCORE_LAMBDA_STATISTICS_BAD_INPUT && r.side >= 0 && r.letter >= n)
    fail("letter at fault out of range", r);
  return 0;
}
