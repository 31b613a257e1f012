// Fuzz target: score_lambda_solve_many on a small batch of arbitrary
// matrices (each in the layout of solve_input.hpp), a thread count and a
// progress callback that may ask to stop. Every result must be, bit for
// bit, what score_lambda_solve_with gives that matrix alone, or CANCELLED
// after a stop; the callback must see 1, 2, ... in turn, one call at a time.
//
//   byte 0   threads: 1 + byte % kMaxFuzzedThreads
//   byte 1   stop: 0 never, else ask to stop once byte % (count + 1) are done
//   rest     matrices, each a length byte L and L bytes of solve input
//            (at most kMaxBatch; a length past the end takes what is left)

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "solve_input.hpp"

namespace {

const int kMaxBatch = 6;
const int kMaxFuzzedThreads = 8;
// Evaluations allowed per solve, as in the single-solve target.
const long long kMaxEvaluations = 2000;

[[noreturn]] void fail(const char *what, int k) {
  std::fprintf(stderr, "fuzz_solve_many: %s (matrix %d)\n", what, k);
  std::abort();
}

struct Seen {
  std::atomic<int> inside{0};
  long long calls = 0;
  long long stop_after = 0;  // 0: never
  bool bad = false;
};

int on_progress(long long done, long long total, void *data) {
  Seen *seen = static_cast<Seen *>(data);
  if (seen->inside.fetch_add(1) != 0) seen->bad = true;  // two calls at once
  seen->calls++;
  if (done != seen->calls || total < done) seen->bad = true;
  bool stop = seen->stop_after > 0 && done >= seen->stop_after;
  seen->inside.fetch_sub(1);
  return stop ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  int threads = 1 + data[0] % kMaxFuzzedThreads;
  std::uint8_t stop_byte = data[1];

  std::vector<fuzzing::SolveInput> inputs;
  std::size_t at = 2;
  while (at < size && static_cast<int>(inputs.size()) < kMaxBatch) {
    std::size_t length = data[at++];
    if (length > size - at) length = size - at;
    fuzzing::SolveInput in;
    if (fuzzing::read_solve_input(data + at, length, &in)) inputs.push_back(in);
    at += length;
  }
  const int count = static_cast<int>(inputs.size());
  // One spare entry, so that an empty batch still hands over non-null arrays.
  std::vector<const double *> matrices(count + 1, nullptr);
  std::vector<int> sizes(count + 1, 0);
  for (int k = 0; k < count; k++) {
    // An out-of-range size must be refused without reading the scores.
    matrices[k] = inputs[k].size_in_range ? inputs[k].scores.data()
                                          : reinterpret_cast<const double *>(data);
    sizes[k] = inputs[k].n;
  }

  score_lambda_config config;
  score_lambda_config_init(&config);
  config.max_evaluations = kMaxEvaluations;
  std::vector<score_lambda_result> alone(count);
  for (int k = 0; k < count; k++)
    score_lambda_solve_with(matrices[k], sizes[k], &config, &alone[k]);

  // Every outcome, fatal and stopped ones included, releases all it held,
  // so the leak checker watches the pool threads too.
  config.threads = threads;
  Seen seen;
  seen.stop_after = stop_byte == 0 ? 0 : stop_byte % (count + 1);
  config.progress = on_progress;
  config.progress_data = &seen;
  std::vector<score_lambda_result> results(count + 1);
  score_lambda_status status =
      score_lambda_solve_many(matrices.data(), sizes.data(), count, &config, results.data());

  if (seen.bad) fail("progress calls out of order or overlapping", -1);
  bool stopped = seen.stop_after > 0 && seen.calls >= seen.stop_after;
  if (status != (stopped ? SCORE_LAMBDA_CANCELLED : SCORE_LAMBDA_OK)) fail("batch status", -1);
  if (!stopped && seen.calls != count) fail("a matrix not reported", -1);
  for (int k = 0; k < count; k++) {
    if (results[k].status == SCORE_LAMBDA_CANCELLED) {
      if (!stopped) fail("cancelled without a stop", k);
      if (results[k].lambda != -1.0 || results[k].n != sizes[k]) fail("cancelled result", k);
      continue;
    }
    if (std::memcmp(&results[k], &alone[k], sizeof alone[k]) != 0)
      fail("differs from the single solve", k);
  }

  score_lambda_result none;
  if (score_lambda_solve_many(nullptr, sizes.data(), count, &config, &none) !=
      SCORE_LAMBDA_BAD_INPUT)
    fail("null matrices accepted", -1);
  return 0;
}
