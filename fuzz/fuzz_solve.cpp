// Fuzz target: score_lambda_solve (and score_lambda_evaluate) with
// arbitrary doubles, NaN, infinities, huge and tiny magnitudes, and sizes in
// and out of range (layout in solve_input.hpp). Every outcome must be one
// of the documented statuses with a consistent result; for a 20 x 20
// matrix that the solver completes, process_array must return the same
// lambda bit for bit. The evaluation limit is small, so every input is fast.

#include <fcntl.h>
#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "score_lambda/score_lambda.h"
#include "solve_input.hpp"

namespace {

// Evaluations allowed per solve, grid and bisections alike.
const long long kMaxEvaluations = 2000;
// An accepted lambda lies in the search range, up to the rounding of the
// last grid point.
const double kRangeSlack = 1e-9;
const int kProcessArrayAlphabet = 20;

[[noreturn]] void fail(const char *what, const score_lambda_result &out) {
  std::fprintf(stderr, "fuzz_solve: %s (status %d, lambda %.17g, message \"%.256s\")\n", what,
               out.status, out.lambda, out.message);
  std::abort();
}

// True when no score is NaN or +inf (-inf, a forbidden pair, is taken).
bool all_accepted(const fuzzing::SolveInput &in) {
  for (double s : in.scores)
    if (std::isnan(s) || s == HUGE_VAL) return false;
  return true;
}

void check_result(const fuzzing::SolveInput &in, score_lambda_status status,
                  const score_lambda_result &out) {
  if (status != out.status) fail("returned status differs from out->status", out);
  if (status < SCORE_LAMBDA_OK || status > SCORE_LAMBDA_FATAL) fail("unknown status", out);
  if (std::memchr(out.message, '\0', sizeof out.message) == nullptr || out.message[0] == '\0')
    fail("message empty or not terminated", out);
  bool bad = !in.size_in_range || !all_accepted(in);
  if (bad != (status == SCORE_LAMBDA_BAD_INPUT)) fail("bad input not told apart", out);
  if (status != SCORE_LAMBDA_OK) {
    if (out.lambda != -1.0) fail("no lambda, yet lambda is not -1", out);
  } else {
    if (!(out.lambda > 0) || !std::isfinite(out.lambda)) fail("lambda not positive", out);
    if (out.lambda > out.upper_bound * (1 + kRangeSlack) + 1e-30) fail("lambda above bound", out);
    for (int i = 0; i < in.n; i++)
      if (out.p[i] < 0 || out.q[i] < 0) fail("negative letter probability accepted", out);
  }
  if (status == SCORE_LAMBDA_REJECTED && (out.letter < 0 || out.letter >= in.n))
    fail("rejected letter out of range", out);
  if (status == SCORE_LAMBDA_TOO_MANY_ZEROS && out.det_zeros <= 0) fail("zeros not counted", out);
  if (status == SCORE_LAMBDA_NO_ROOT &&
      (out.n_candidates < 0 || out.n_candidates > SCORE_LAMBDA_MAX_CANDIDATES ||
       out.n_candidates > out.candidates_found))
    fail("candidate counts inconsistent", out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // process_array prints a line per call; the fuzzer reports on stderr.
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzzing::SolveInput in;
  if (!fuzzing::read_solve_input(data, size, &in)) return 0;
  // An out-of-range size must be refused without reading the scores.
  const double *scores = in.size_in_range ? in.scores.data() : reinterpret_cast<const double *>(data);

  score_lambda_options options{kMaxEvaluations};
  score_lambda_result out;
  score_lambda_status status;
  std::size_t before = __sanitizer_get_current_allocated_bytes();
  // Every outcome, fatal and stopped ones included, releases all it held.
  status = score_lambda_solve(scores, in.n, &options, &out);
  std::size_t after = __sanitizer_get_current_allocated_bytes();
  if (after != before) fail("storage left allocated", out);
  check_result(in, status, out);

  score_lambda_result refused;
  if (score_lambda_solve(nullptr, in.n, &options, &refused) != SCORE_LAMBDA_BAD_INPUT)
    fail("null scores accepted", refused);

  if (in.size_in_range) {
    double sum = 0, det = 0;
    score_lambda_status evaluated = score_lambda_evaluate(scores, in.n, 0.25, &sum, &det);
    if (evaluated != SCORE_LAMBDA_OK && evaluated != SCORE_LAMBDA_BAD_INPUT &&
        evaluated != SCORE_LAMBDA_FATAL)
      fail("evaluate gave an unexpected status", out);
  }

  // process_array on what the solver completed: the same lambda, bit for
  // bit. It repeats the whole search, so only inputs that ask for it.
  bool completes = status == SCORE_LAMBDA_OK || status == SCORE_LAMBDA_REJECTED ||
                   status == SCORE_LAMBDA_TOO_MANY_ZEROS || status == SCORE_LAMBDA_NO_ROOT;
  if (in.n == kProcessArrayAlphabet && in.cross_check && completes) {
    double lambda = process_array(scores, kProcessArrayAlphabet * kProcessArrayAlphabet);
    if (std::memcmp(&lambda, &out.lambda, sizeof lambda) != 0) fail("process_array differs", out);
  }
  return 0;
}
