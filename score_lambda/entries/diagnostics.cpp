// Caller-facing entries: score_lambda_solve (and _with, _many),
// score_lambda_evaluate, score_lambda_describe_candidate and
// score_lambda_status_message.
//
// A diagnostic solve runs the plan itself (plan.hpp) on a context of its
// own, with an observer that writes into the caller's result what the plan
// meets as it meets it: the screening verdict, the zeros, each refused
// candidate, the accepted root, and the evaluations for the progress
// callback. Nothing is run again to explain a result, no global is read or
// written and no lock is taken, so solves on several threads run at the
// same time. A stop (the budget, a cancel, a fatal condition) unwinds
// through the context, which releases everything the solve held.

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "entries/entry_support.hpp"
#include "solver/plan.hpp"
#include "solver/score_input.hpp"
#include "score_lambda/score_lambda.h"
#include "solver/solve_stop.hpp"
#include "interface/stages.hpp"

namespace {

// ln of the largest double: exp of anything above it overflows.
const double kLogLargestDouble = std::log(std::numeric_limits<double>::max());

// Message of the root scan's silent exit.
const char kSilentExitText[] =
    "the inverse sum is exactly 1 at the first grid point and at every probe after it, so the "
    "root search cannot start";

score_lambda_status finish(score_lambda_result *out, score_lambda_status status) {
  out->status = status;
  return status;
}

// True when some row or some column of mat_b is all zero: the inverse sum
// is then 1 at every lambda, and the search's answer comes from rounding.
bool has_zero_line(const double **mat_b, int n) {
  for (int i = 1; i <= n; i++) {
    bool row_zero = true, col_zero = true;
    for (int j = 1; j <= n; j++) {
      row_zero = row_zero && mat_b[i][j] == 0;
      col_zero = col_zero && mat_b[j][i] == 0;
    }
    if (row_zero || col_zero) return true;
  }
  return false;
}

// The caller's row-major n x n block as the solver's 1-based row table:
// rows()[r][c] is scores[(r - 1) * n + (c - 1)] for r, c = 1..n.
class score_copy {
 public:
  score_copy(const double *scores, int n) : cells_((n + 1) * n, 0.0), rows_(n + 1, nullptr) {
    for (int i = 0; i < n; i++) {
      rows_[i + 1] = &cells_[i * n];
      for (int j = 0; j < n; j++) cells_[i * n + j + 1] = scores[i * n + j];
    }
  }
  const double **rows() { return rows_.data(); }

 private:
  std::vector<double> cells_;
  std::vector<const double *> rows_;
};

const char *fault_text(LineFault fault) {
  switch (fault) {
    case LineFault::kRowNoPositive:
      return "its row has no positive score";
    case LineFault::kRowNoNegative:
      return "its row has no negative score";
    case LineFault::kColumnNoPositive:
      return "its column has no positive score";
    case LineFault::kColumnNoNegative:
      return "its column has no negative score";
  }
  return "";
}

// The settings of one diagnostic solve.
struct settings {
  long long max_evaluations = SCORE_LAMBDA_DEFAULT_MAX_EVALUATIONS;
  int threads = 1;
  const char *const *letters = nullptr;
  score_lambda_progress_fn progress = nullptr;
  void *progress_data = nullptr;
};

// The settings of `config` (null: the defaults), as far as its size reaches.
settings settings_of(const score_lambda_config *config) {
  const score_lambda_config c = read_config(config);
  settings s;
  if (c.max_evaluations > 0) s.max_evaluations = c.max_evaluations;
  s.threads = c.threads;
  s.letters = c.letters;
  s.progress = c.progress;
  s.progress_data = c.progress_data;
  return s;
}

// The observer of a diagnostic solve: writes into *out as the plan goes.
class result_recorder final : public PlanObserver {
 public:
  result_recorder(score_lambda_result *out, const double **mat_b, int n, const settings &s)
      : out_(out), mat_b_(mat_b), n_(n), s_(s) {}

  void rejected(int letter, LineFault fault) override {
    out_->letter = letter - 1;
    write_message(out_->message, "the screening rejects the matrix at letter %s: %s",
                  letter_name(s_.letters, letter - 1, letter_name::kCut).c_str(),
                  fault_text(fault));
  }

  void screened(double bound) override {
    out_->upper_bound = bound;
    out_->evaluations = scan_evaluations(bound, &grid_);
    if (grid_ < 0) {
      write_message(out_->message,
                    "grid over (0, %.17g] needs more points than an int holds (about %.3g "
                    "evaluations)",
                    bound, 2 * grid_points_estimate(bound));
      throw SolveStop(SCORE_LAMBDA_TOO_EXPENSIVE, nullptr);
    }
    if (out_->evaluations > s_.max_evaluations) {
      write_message(out_->message,
                    "grid of %d points over (0, %.17g] needs about %lld evaluations, above the "
                    "limit of %lld",
                    grid_, bound, out_->evaluations, s_.max_evaluations);
      throw SolveStop(SCORE_LAMBDA_TOO_EXPENSIVE, nullptr);
    }
  }

  void zeros_located(const double *zeros, int count) override {
    if (count == kDetScanGaveUp) return;
    out_->det_zeros = count;
    if (zeros != nullptr)
      for (int k = 0; k < count && k < SCORE_LAMBDA_MAX_ZEROS_LISTED; k++) out_->zeros[k] = zeros[k];
  }

  void interval(int k, int intervals, double /*la_min*/, double /*la_max*/) override {
    interval_ = k;
    intervals_ = intervals;
  }

  // A refused grid says nothing about the matrix: the solve stops there,
  // where process_array would go on to the next interval.
  void grid_refused(int points) override {
    write_message(out_->message,
                  "out of memory: the root scan of interval %d of %d could not get storage for "
                  "its grid of %d points",
                  interval_ + 1, intervals_, points);
    throw SolveStop(SCORE_LAMBDA_NO_MEMORY, nullptr);
  }

  void refused(double lambda, Sum sum, const double *p, const double *q) override {
    score_lambda_candidate c;
    c.lambda = lambda;
    c.inverse_sum = sum.value;
    c.letter = -1;
    c.probability = 0;
    // Converged as the refinement's loop test counts it (a NaN sum ends
    // the loop too, but is no convergence).
    bool converged = std::fabs(sum.value - 1) <= kRootTolerance;
    c.side = std::fabs(sum.value - 1) <= kPoleGap ? SCORE_LAMBDA_SIDE_STALLED
                                                  : SCORE_LAMBDA_SIDE_POLE;
    if (converged) {
      for (int i = 1; i <= n_; i++) {
        if (p[i] < c.probability) {
          c.probability = p[i];
          c.letter = i - 1;
          c.side = 0;
        }
        if (q[i] < c.probability) {
          c.probability = q[i];
          c.letter = i - 1;
          c.side = 1;
        }
      }
    }
    if (out_->n_candidates < SCORE_LAMBDA_MAX_CANDIDATES) out_->candidates[out_->n_candidates++] = c;
    out_->candidates_found++;
  }

  // Relative entropy lambda * sum JP[i][j] s[i][j] and expected score
  // sum p[i] q[j] s[i][j], rows then columns ascending. A pair of joint
  // probability 0 adds nothing to the entropy: for a forbidden pair (score
  // -inf) the product would be NaN, and skipping a zero term leaves every
  // other sum as it was.
  void accepted(double lambda, const double *p, const double *q, double **JP) override {
    out_->lambda = lambda;
    double entropy = 0, expected = 0;
    for (int i = 1; i <= n_; i++) {
      out_->p[i - 1] = p[i];
      out_->q[i - 1] = q[i];
      for (int j = 1; j <= n_; j++) {
        if (JP[i][j] != 0) entropy += JP[i][j] * mat_b_[i][j];
        expected += (p[i] * q[j]) * mat_b_[i][j];
      }
    }
    out_->relative_entropy = lambda * entropy;
    out_->expected_score = expected;
  }

  bool evaluated(long long done, long long estimated_total) override {
    return s_.progress == nullptr || s_.progress(done, estimated_total, s_.progress_data) == 0;
  }

  int grid() const { return grid_; }
  int interval() const { return interval_; }
  int intervals() const { return intervals_; }

 private:
  score_lambda_result *out_;
  const double **mat_b_;
  int n_;
  settings s_;
  int grid_ = 0;
  int interval_ = -1;  // -1: still in the determinant scan
  int intervals_ = 0;
};

// The message and status of a plan that ran to its end.
score_lambda_status finished_plan(const PlanResult &plan, const result_recorder &recorder,
                                  const settings &s, score_lambda_result *out) {
  switch (plan.outcome) {
    case PlanResult::kAccepted:
      write_message(out->message, "λ = %.17g", out->lambda);
      return finish(out, SCORE_LAMBDA_OK);
    case PlanResult::kRejected:
      return finish(out, SCORE_LAMBDA_REJECTED);
    case PlanResult::kGaveUp:  // a grid that cannot be laid out stopped at screened()
      write_message(out->message,
                    "out of memory: the determinant scan could not get storage for its grid of %d "
                    "points or for its zeros",
                    recorder.grid());
      return finish(out, SCORE_LAMBDA_NO_MEMORY);
    case PlanResult::kTooManyZeros:
      write_message(out->message,
                    "exp(λS) is singular at too many λ in (0, %.17g]: %d zeros on a grid of %d "
                    "points",
                    out->upper_bound, out->det_zeros, recorder.grid());
      return finish(out, SCORE_LAMBDA_TOO_MANY_ZEROS);
    case PlanResult::kNoRoot:
      break;
  }
  if (out->candidates_found == 0) {
    write_message(out->message, "the implied probabilities never sum to 1 for λ in (0, %.17g]",
                  out->upper_bound);
    return finish(out, SCORE_LAMBDA_NO_ROOT);
  }
  const score_lambda_candidate &c = out->candidates[0];
  const char *refused = out->candidates_found == 1 ? "candidate root refused: it"
                                                   : "candidate roots refused; the first";
  if (c.side == SCORE_LAMBDA_SIDE_POLE)
    write_message(out->message,
                  "%d %s, at λ = %.17g, is a pole of the inverse sum, where det E = 0",
                  out->candidates_found, refused, c.lambda);
  else if (c.side == SCORE_LAMBDA_SIDE_STALLED)
    write_message(out->message,
                  "%d %s, at λ = %.17g, stalls with inverse sum %.17g, not within 1e-12 of 1",
                  out->candidates_found, refused, c.lambda, c.inverse_sum);
  else
    write_message(out->message, "%d %s, at λ = %.17g, gives %s[%s] = %.3g", out->candidates_found,
                  refused, c.lambda, c.side == 0 ? "p" : "q",
                  letter_name(s.letters, c.letter, letter_name::kCut).c_str(), c.probability);
  return finish(out, SCORE_LAMBDA_NO_ROOT);
}

// The message and status of a plan that a SolveStop ended.
score_lambda_status stopped_plan(const SolveStop &stop, const SolveContext &ctx,
                                 const result_recorder &recorder, const settings &s,
                                 score_lambda_result *out) {
  out->lambda = -1.0;
  out->n_candidates = 0;
  out->candidates_found = 0;
  switch (stop.status()) {
    case SCORE_LAMBDA_TOO_EXPENSIVE:
      if (stop.text() == nullptr) break;  // the grid estimate: message set
      if (recorder.interval() < 0)
        write_message(out->message,
                      "stopped after %lld evaluations, the limit being %lld; in the determinant "
                      "scan over (0, %.17g]",
                      ctx.done, s.max_evaluations, out->upper_bound);
      else
        write_message(out->message,
                      "stopped after %lld evaluations, the limit being %lld; %d determinant zeros, "
                      "no acceptable root yet, in the root search of interval %d of %d",
                      ctx.done, s.max_evaluations, out->det_zeros, recorder.interval() + 1,
                      recorder.intervals());
      break;
    case SCORE_LAMBDA_CANCELLED:
      write_message(out->message, "cancelled by the progress callback after %lld evaluations",
                    ctx.done);
      break;
    case SCORE_LAMBDA_NO_MEMORY:
      if (stop.text() == nullptr) break;  // a refused grid: message set
      write_message(out->message, "out of memory: %s, the solve's workspace", stop.text());
      break;
    default:
      write_message(out->message, "%s", stop.text() != nullptr ? stop.text() : kSilentExitText);
      break;
  }
  return finish(out, stop.status());
}

// The whole diagnostic solve of a checked input. Every SolveStop comes from
// the plan (the context makes its storage on first use); a refused
// std::bad_alloc anywhere is "out of memory", SCORE_LAMBDA_NO_MEMORY.
score_lambda_status solve_checked(const double *scores, int n, const settings &s,
                                  score_lambda_result *out) {
  try {
    score_copy copy(scores, n);
    const double **mat_b = copy.rows();
    out->undetermined = has_zero_line(mat_b, n) ? 1 : 0;
    SolveContext ctx(mat_b, n);
    result_recorder recorder(out, mat_b, n, s);
    ctx.observer = &recorder;
    ctx.limit = s.max_evaluations;
    ctx.use_threads(s.threads);
    try {
      return finished_plan(run_plan(ctx), recorder, s, out);
    } catch (const SolveStop &stop) {
      return stopped_plan(stop, ctx, recorder, s, out);
    }
  } catch (const std::bad_alloc &) {
    int undetermined = out->undetermined;
    reset_result(out, n);
    out->undetermined = undetermined;
    write_message(out->message, "out of memory");
    return finish(out, SCORE_LAMBDA_NO_MEMORY);
  }
}

}  // namespace

extern "C" score_lambda_status score_lambda_solve_with(const double *scores, int n,
                                                       const score_lambda_config *config,
                                                       score_lambda_result *out) {
  if (out == nullptr) return SCORE_LAMBDA_BAD_INPUT;
  reset_result(out, n);
  if (!valid_input(scores, n, out->message, sizeof out->message))
    return finish(out, SCORE_LAMBDA_BAD_INPUT);
  return solve_checked(scores, n, settings_of(config), out);
}

extern "C" score_lambda_status score_lambda_solve(const double *scores, int n,
                                                  const score_lambda_options *options,
                                                  score_lambda_result *out) {
  score_lambda_config config;
  score_lambda_config_init(&config);
  if (options != nullptr) config.max_evaluations = options->max_evaluations;
  return score_lambda_solve_with(scores, n, &config, out);
}

extern "C" score_lambda_status score_lambda_evaluate(const double *scores, int n, double lambda,
                                                     double *inverse_sum, double *determinant) {
  char why[256];
  if (!valid_input(scores, n, why, sizeof why) || !std::isfinite(lambda) || !(lambda > 0))
    return SCORE_LAMBDA_BAD_INPUT;
  // exp(lambda * s) must be a number for every finite score (-inf gives 0).
  for (int k = 0; k < n * n; k++)
    if (std::isfinite(scores[k]) && !(lambda * scores[k] < kLogLargestDouble))
      return SCORE_LAMBDA_BAD_INPUT;
  try {
    score_copy copy(scores, n);
    SolveContext ctx(copy.rows(), n);
    Workspace &work = ctx.work();
    double **a = work.pair_matrix();
    double sum = ctx.kernels().inverse_sum_in(a, lambda, work.letters(0), work.letters(1)).value;
    double det = ctx.kernels().determinant_in(a, lambda);
    if (inverse_sum != nullptr) *inverse_sum = sum;
    if (determinant != nullptr) *determinant = det;
    return SCORE_LAMBDA_OK;
  } catch (const SolveStop &stop) {
    return stop.status() == SCORE_LAMBDA_NO_MEMORY ? SCORE_LAMBDA_NO_MEMORY : SCORE_LAMBDA_FATAL;
  } catch (const std::bad_alloc &) {
    return SCORE_LAMBDA_NO_MEMORY;
  }
}

extern "C" int score_lambda_describe_candidate(const score_lambda_candidate *c,
                                               const char *const *letters, char *buf,
                                               size_t size) {
  if (c == nullptr) return std::snprintf(buf, size, "no candidate");
  if (c->side == SCORE_LAMBDA_SIDE_POLE)
    return std::snprintf(buf, size,
                         "λ = %.17g: the inverse sum has a pole here, where det E = 0; not a root",
                         c->lambda);
  if (c->letter < 0)
    return std::snprintf(buf, size,
                         "λ = %.17g: the refinement stalls with inverse sum %.17g, not within "
                         "1e-12 of 1",
                         c->lambda, c->inverse_sum);
  return std::snprintf(buf, size, "λ = %.17g: %s[%s] = %.3g is negative", c->lambda,
                       c->side == 0 ? "p" : "q",
                       letter_name(letters, c->letter, letter_name::kCut).c_str(), c->probability);
}

extern "C" const char *score_lambda_status_message(score_lambda_status status) {
  switch (status) {
    case SCORE_LAMBDA_OK:
      return "lambda found";
    case SCORE_LAMBDA_REJECTED:
      return "rejected by the screening: a letter's row or column lacks a positive or a "
             "negative score";
    case SCORE_LAMBDA_TOO_MANY_ZEROS:
      return "too many zeros of the determinant";
    case SCORE_LAMBDA_NO_ROOT:
      return "no interval yields an acceptable root";
    case SCORE_LAMBDA_BAD_INPUT:
      return "bad input";
    case SCORE_LAMBDA_TOO_EXPENSIVE:
      return "too expensive: the solve needs more evaluations than the limit";
    case SCORE_LAMBDA_FATAL:
      return "fatal condition in the solver";
    case SCORE_LAMBDA_CANCELLED:
      return "cancelled by the progress callback";
    case SCORE_LAMBDA_NO_MEMORY:
      return "out of memory: storage was refused, which says nothing about the matrix";
  }
  return "unknown status";
}
