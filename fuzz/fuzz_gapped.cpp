// Fuzz target: score_lambda_gapped_statistics with arbitrary scores,
// frequencies, gap costs and settings, on small tables with a small work
// limit. Every outcome must be a documented status with a consistent
// result, the library must write nothing beyond the result size it was
// given, and nothing may stay allocated.
//
//   byte 0   alphabet: 0..239 give n = 1 + byte % 8; 240..255 an
//            out-of-range size (0, -1, 65, ...)
//   byte 1   bit 0: q is p; bit 1: frequencies made non-negative and
//            divided by their sum; bits 2-3: the result size (whole, up to
//            K, up to status, too short); bit 4: two threads; bit 5:
//            the drift fit; bit 6 (without bit 5): level splitting
//   byte 2   gap open (palette index), byte 3 gap extension (palette index)
//   byte 4   table length 128 + 8 * (byte % 32), or 0 (chosen) for 255
//   byte 5   cutoff scale: byte / 8 (0: default; beyond 30 refused)
//   rest     n * n scores, then p, then q, one palette byte each; short
//            input repeats from the start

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
// Work limit of one input: the locality check and a few small batches.
const long long kMaxCells = 4000000;
// Islands from which, at a cutoff where the ungapped lambda times the
// cutoff is at least kCheckedCutoffScale, the gapped lambda must lie near
// or below the ungapped.
const long long kIslandsForLambdaCheck = 1000;
const double kCheckedCutoffScale = 6;

const double kPalette[] = {
    -8, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 8, 11, 1000, -1000, 1001, 0.5, -0.5, 0.25, 0.05, 0.1,
    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), 1e100, -0.0, 100000, 100001,
};
const int kPaletteSize = sizeof kPalette / sizeof kPalette[0];

[[noreturn]] void fail(const char *what, const score_lambda_gapped_result &r) {
  std::fprintf(stderr, "fuzz_gapped: %s (status %d, lambda %.17g, k %.17g, message \"%.256s\")\n",
               what, r.status, r.lambda, r.k, r.message);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 6) return 0;
  bool in_range = fuzzing::size_in_range(data[0]);
  int n = in_range ? 1 + data[0] % 8 : fuzzing::fuzzed_size(data[0], kOutOfRangeSizes, kOutOfRangeCount);
  bool q_is_p = data[1] & 1, normalise = data[1] & 2;
  int size_choice = (data[1] >> 2) & 3;
  double open = kPalette[data[2] % kPaletteSize], extend = kPalette[data[3] % kPaletteSize];

  int m = in_range ? n : 1;
  std::vector<double> values = fuzzing::repeated(
      fuzzing::given_values(data + 6, size - 6, false, kPalette, kPaletteSize),
      static_cast<std::size_t>(m) * m + 2 * m);
  std::vector<double> scores(values.begin(), values.begin() + m * m);
  std::vector<double> p(values.begin() + m * m, values.begin() + m * m + m);
  std::vector<double> q = q_is_p ? p : std::vector<double>(values.begin() + m * m + m, values.end());
  if (normalise) {
    fuzzing::normalise_frequencies(p);
    fuzzing::normalise_frequencies(q);
  }

  score_lambda_gapped_config config;
  score_lambda_gapped_config_init(&config);
  config.seed = data[5];
  config.threads = data[1] & 16 ? 2 : 1;
  config.estimator = data[1] & 32   ? SCORE_LAMBDA_GAPPED_DRIFT_FIT
                     : data[1] & 64 ? SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING
                                    : SCORE_LAMBDA_GAPPED_CUTOFF_COUNT;
  config.max_cells = kMaxCells;
  config.table_length = data[4] == 255 ? 128 : 128 + 8 * (data[4] % 32);
  config.cutoff_scale = data[5] / 8.0;

  score_lambda_gapped_result r;
  std::memset(&r, kUntouched, sizeof r);
  const std::size_t sizes[] = {sizeof r, offsetof(score_lambda_gapped_result, k),
                               offsetof(score_lambda_gapped_result, lambda), 4};
  r.size = sizes[size_choice];
  score_lambda_gapped_status status = score_lambda_gapped_statistics(
      scores.data(), n, p.data(), q.data(), open, extend, &config, &r);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&r);
  for (std::size_t k = r.size > sizeof r.size ? r.size : sizeof r.size; k < sizeof r; k++)
    if (bytes[k] != kUntouched) fail("wrote beyond the result size", r);
  if (r.size < offsetof(score_lambda_gapped_result, status) + sizeof r.status) {
    if (status != SCORE_LAMBDA_GAPPED_BAD_INPUT) fail("short result accepted", r);
    return 0;
  }
  if (status != r.status) fail("returned status differs from out->status", r);
  if (status < SCORE_LAMBDA_GAPPED_OK || status > SCORE_LAMBDA_GAPPED_CANCELLED)
    fail("unknown status", r);

  bool bad = !in_range || !(open >= 0 && open == std::floor(open) && open <= 100000) ||
             !(extend >= 1 && extend == std::floor(extend) && extend <= 100000);
  for (double s : scores) bad = bad || !(s == std::floor(s) && std::fabs(s) <= 1000);
  for (double f : p) bad = bad || !std::isfinite(f) || f < 0;
  for (double f : q) bad = bad || !std::isfinite(f) || f < 0;
  if (config.cutoff_scale > 30 || (config.cutoff_scale > 0 && config.cutoff_scale < 2)) bad = true;
  if (bad && status != SCORE_LAMBDA_GAPPED_BAD_INPUT) fail("bad input accepted", r);
  if (r.size < sizeof r) return 0;

  if (std::memchr(r.message, '\0', sizeof r.message) == nullptr || r.message[0] == '\0')
    fail("message empty or not terminated", r);
  if (status == SCORE_LAMBDA_GAPPED_OK && r.lambda <= 0) fail("OK without lambda", r);
  if (r.lambda > 0) {
    if (!std::isfinite(r.lambda) || !(r.lambda_error >= 0) || !(r.k > 0) || !std::isfinite(r.k))
      fail("lambda or K not positive and finite", r);
    if (!(r.entropy >= 0) || !std::isfinite(r.entropy) || !(r.entropy_error >= 0) ||
        !std::isfinite(r.entropy_error))
      fail("H or its error negative or not finite", r);
    // Gaps only lower lambda; an estimate from enough islands above a cutoff
    // that is high even by the ungapped lambda stays below the ungapped one
    // but for its error (a few islands may scatter far). Below such a
    // cutoff, asked for by a low cutoff scale, the tail is not yet geometric
    // and lambda may come out well above.
    if (r.islands >= kIslandsForLambdaCheck && r.ungapped_lambda * r.cutoff >= kCheckedCutoffScale &&
        r.lambda > r.ungapped_lambda * 1.5 + 5 * r.lambda_error)
      fail("gapped lambda far above the ungapped one", r);
  } else if (r.lambda != -1) {
    fail("no lambda, yet lambda is not -1", r);
  }
  if (status == SCORE_LAMBDA_GAPPED_OK || status == SCORE_LAMBDA_GAPPED_LIMIT_REACHED)
    if (r.cells > 4 * kMaxCells + 20000000) fail("work limit overrun", r);
  return 0;
}
