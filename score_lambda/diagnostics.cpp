// Caller-facing entries: score_lambda_solve, score_lambda_evaluate and
// score_lambda_status_message.
//
// They check the input before the solver sees it, serialise solves (the
// solver keeps its size and bounds in process-wide globals), turn the
// stages' process-ending conditions into a status, and explain in the
// caller's terms why a matrix has no lambda. The numbers come from the
// solver's own stages, called in the driver's order with the driver's
// interval ends, so lambda is bit for bit what calculate_lambda returns.
//
// A fatal condition is caught by a handler, installed on the calling thread
// for the length of the call, that leaves the stage by an exception. The
// stages in flight do not release what they hold, so such a call leaks
// its scratch storage: at most three n x n matrices, two vectors of n and
// one pair of grid arrays of (grid points + 1) doubles (a scan, its
// bisection, one evaluation and its LU decomposition). The solver keeps no
// other state, and later calls work as before.
//
// The caller's evaluation limit bounds the whole solve: the grid estimate
// refuses the obvious cases before anything is allocated, and the calling
// thread's evaluation budget, set to the limit for the length of the call,
// stops a solve whose probes, bisections or candidate listing would go past
// it. Such a stop leaves through the fatal handler like a fatal condition,
// leaks the same scratch storage, and is reported as too expensive.

#include <cmath>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "evaluation_count.hpp"
#include "nrutil.hpp"
#include "score_lambda.hpp"
#include "score_lambda/score_lambda.h"

namespace {

// Both refinements count a root as found within this distance of 1.
const double kRootTolerance = 1e-12;
// Added to the bound at the top of the last interval, as the driver does.
const double kLastIntervalNudge = 1e-36;
// The scans' grid rule beyond the minimum: a point per kGridSpacing of
// whole width, plus kGridExtraPoints (used only to estimate a grid too
// large for grid_points).
const double kGridSpacing = 0.005;
const double kGridExtraPoints = 2;
// 2^63: the first double that a long long cannot hold.
const double kLongLongLimit = 9223372036854775808.0;
// Message of the root scan's silent exit.
const char kSilentExitText[] = "root scan could not settle the sign of its first grid value";

// One lock for every call that touches the solver globals.
std::mutex &solver_lock() {
  static std::mutex lock;
  return lock;
}

// A fatal condition of a stage, carried out of it.
struct fatal_exit : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The evaluation budget of the call ran out, carried out of the stage.
struct budget_exit : std::exception {
  const char *what() const noexcept override { return kEvaluationLimitText; }
};

// The handler installed for the duration of one call: leaves the stage by
// throwing budget_exit for a spent budget, else fatal_exit with the
// report's text. Does not return.
[[noreturn]] void throw_fatal(const char *error_text) {
  if (error_text != nullptr && std::strcmp(error_text, kEvaluationLimitText) == 0)
    throw budget_exit();
  throw fatal_exit(error_text != nullptr ? error_text : kSilentExitText);
}

// Installs throw_fatal on the calling thread; puts the previous handler
// back when the call ends, also when it ends by an exception.
class fatal_guard {
 public:
  fatal_guard() : previous_(set_fatal_handler(throw_fatal)) {}
  ~fatal_guard() { set_fatal_handler(previous_); }
  fatal_guard(const fatal_guard &) = delete;
  fatal_guard &operator=(const fatal_guard &) = delete;

 private:
  fatal_handler_t previous_;
};

// Sets the calling thread's evaluation budget to `limit` for the life of
// the object and puts the previous one back when it ends, however the call
// ends.
class budget_guard {
 public:
  explicit budget_guard(long long limit) : limit_(limit), previous_(evaluations_left) {
    evaluations_left = limit;
  }
  ~budget_guard() { evaluations_left = previous_; }
  budget_guard(const budget_guard &) = delete;
  budget_guard &operator=(const budget_guard &) = delete;
  long long spent() const { return limit_ - evaluations_left; }

 private:
  long long limit_;
  long long previous_;
};

// How far a solve got, for the message of one the budget stopped.
struct solve_progress {
  enum Stage { kScreening, kDetScan, kRootScans, kCandidates } stage = kScreening;
  int interval = 0;   // root scans and candidates: 0-based interval in work
  int intervals = 0;  // root scans and candidates: intervals in all
};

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

// A 1-based n x n matrix and vectors from the library's allocators,
// released when the holder goes out of scope.
class work_matrix {
 public:
  explicit work_matrix(int n) : n_(n), m_(dmatrix(1, n, 1, n)) {}
  ~work_matrix() { free_dmatrix(m_, 1, n_, 1, n_); }
  work_matrix(const work_matrix &) = delete;
  work_matrix &operator=(const work_matrix &) = delete;
  double **get() { return m_; }

 private:
  int n_;
  double **m_;
};

class work_vector {
 public:
  explicit work_vector(int n) : n_(n), v_(dvector(1, n)) {}
  ~work_vector() { free_dvector(v_, 1, n_); }
  work_vector(const work_vector &) = delete;
  work_vector &operator=(const work_vector &) = delete;
  double *get() { return v_; }

 private:
  int n_;
  double *v_;
};

struct free_deleter {
  void operator()(double *block) const { std::free(block); }
};

void set_message(score_lambda_result *out, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Writes one line into out->message, cut to fit.
void set_message(score_lambda_result *out, const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out->message, sizeof out->message, format, args);
  va_end(args);
}

// Fills *out with its neutral values: no lambda, nothing screened.
void reset(score_lambda_result *out, int n) {
  std::memset(out, 0, sizeof *out);
  out->status = SCORE_LAMBDA_BAD_INPUT;
  out->lambda = -1.0;
  out->letter = -1;
  out->n = n;
}

score_lambda_status finish(score_lambda_result *out, score_lambda_status status) {
  out->status = status;
  return status;
}

// Null pointer, alphabet size outside 1..SCORE_LAMBDA_MAX_ALPHABET, or a
// score that is not finite: false with the reason in `why` (of `size`).
bool valid_input(const double *scores, int n, char *why, std::size_t size) {
  if (scores == nullptr) {
    std::snprintf(why, size, "score matrix pointer is null");
    return false;
  }
  if (n < 1 || n > SCORE_LAMBDA_MAX_ALPHABET) {
    std::snprintf(why, size, "alphabet size %d is outside 1..%d", n, SCORE_LAMBDA_MAX_ALPHABET);
    return false;
  }
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double s = scores[i * n + j];
      if (!std::isfinite(s)) {
        std::snprintf(why, size, "score at row %d, column %d is not finite: %g", i, j, s);
        return false;
      }
    }
  return true;
}

// The first letter (1-based) at which the screening rejects mat_b, with
// the first line property it lacks in `reason`; 0 when none is rejected.
// Same rule and order as Check_range: row i and column i must each show a
// positive and a negative score, unless row i, or failing that column i,
// is all zero.
int first_rejected_letter(const double **mat_b, int n, const char **reason) {
  for (int i = 1; i <= n; i++) {
    bool row_pos = false, row_neg = false, col_pos = false, col_neg = false;
    for (int j = 1; j <= n; j++) {
      row_pos = row_pos || mat_b[i][j] > 0;
      row_neg = row_neg || mat_b[i][j] < 0;
      col_pos = col_pos || mat_b[j][i] > 0;
      col_neg = col_neg || mat_b[j][i] < 0;
    }
    if (row_pos && row_neg && col_pos && col_neg) continue;
    if (!row_pos && !row_neg) continue;  // all-zero row
    if (!col_pos && !col_neg) continue;  // all-zero column
    if (!row_pos)
      *reason = "row has no positive score";
    else if (!row_neg)
      *reason = "row has no negative score";
    else if (!col_pos)
      *reason = "column has no positive score";
    else
      *reason = "column has no negative score";
    return i;
  }
  return 0;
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

// Grid evaluations that the determinant scan over (0, bound] and a root
// scan over the same range take: twice the grid's points. When the grid
// does not fit an int (grid_points gives -1), *grid is -1 and the count is
// estimated from the grid rule, at most the largest long long.
double estimated_evaluations(double bound) {
  return 2 * (std::floor(bound) / kGridSpacing + kGridExtraPoints);
}

long long grid_evaluations(double bound, int *grid) {
  *grid = grid_points(bound);
  if (*grid >= 0) return 2LL * *grid;
  double estimate = estimated_evaluations(bound);
  if (!(estimate < kLongLongLimit)) return std::numeric_limits<long long>::max();
  return static_cast<long long>(estimate);
}

// Interval k of the driver's plan over the zeros z[0..count-1]:
// (0, bound] alone without zeros; else (0, z0], (z[k-1], z[k]], and last
// (z[count-1], bound + 1e-36].
void interval(int k, const double *z, int count, double bound, double *la_min, double *la_max) {
  *la_min = (k == 0) ? 0.0 : z[k - 1];
  if (count == 0)
    *la_max = bound;
  else if (k < count)
    *la_max = z[k];
  else
    *la_max = bound + kLastIntervalNudge;
}

// Records in out->candidates the root that Nail_lambda refined to
// `lambda` with inverse sum `value`, and the most negative of p[1..n] and
// q[1..n] there. A refinement that did not come within the tolerance of 1
// stalled: letter -1.
void add_candidate(score_lambda_result *out, int n, double lambda, double value, const double *p,
                   const double *q) {
  score_lambda_candidate c;
  c.lambda = lambda;
  c.inverse_sum = value;
  c.letter = -1;
  c.side = -1;
  c.probability = 0;
  bool converged = std::fabs(value - 1) <= kRootTolerance;
  if (converged) {
    for (int i = 1; i <= n; i++) {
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
  if (out->n_candidates < SCORE_LAMBDA_MAX_CANDIDATES) out->candidates[out->n_candidates++] = c;
  out->candidates_found++;
}

// Walks the root scan's grid over (la_min, la_max] as Find_JP does (same
// points, same first sign and probes, same brackets) and refines every
// sign change with Nail_lambda, recording each refined root. Used only
// after Find_JP has accepted none of them.
void list_candidates(const double **mat_b, int n, double la_min, double la_max,
                     score_lambda_result *out) {
  int N = grid_points(la_max - la_min);
  if (N < 0) return;  // Find_JP gave this interval up as well
  double dlambda = (la_max - la_min) / N;
  work_matrix a(n);
  work_vector p(n), q(n);

  std::vector<double> l_here(N), s_here(N);
  for (int k = 0; k < N; k++) {
    l_here[k] = la_min + static_cast<double>(k + 1) * dlambda;
    s_here[k] = Check_root(mat_b, a.get(), l_here[k], p.get(), q.get()).value - 1;
  }
  if (std::isnan(s_here[0])) return;  // no sign to start from: no brackets

  int flag_sign = 0;
  if (s_here[0] < 0) flag_sign = -1;
  if (s_here[0] > 0) flag_sign = 1;
  for (int j_monitor = 1; flag_sign == 0 && j_monitor < N; j_monitor++) {
    double probe = l_here[0] + (static_cast<double>(j_monitor) * dlambda) / N;
    double value = Check_root(mat_b, a.get(), probe, p.get(), q.get()).value;
    if (value > 1) flag_sign = 1;
    if (value < 1) flag_sign = -1;
  }
  if (flag_sign == 0) return;  // Find_JP would have ended the solve here

  for (int k = 1; k < N; k++) {
    if (s_here[k - 1] * s_here[k] < 0) {
      double lambda = 0;
      Sum root = Nail_lambda(mat_b, flag_sign, l_here[k - 1], l_here[k], p.get(), q.get(), &lambda);
      add_candidate(out, n, lambda, root.value, p.get(), q.get());
      flag_sign = -flag_sign;
    }
  }
}

// Relative entropy lambda * sum JP[i][j] s[i][j] and expected score
// sum p[i] q[j] s[i][j] of an accepted lambda, rows then columns ascending.
void pair_statistics(const double **mat_b, int n, double lambda, double **JP, const double *p,
                     const double *q, score_lambda_result *out) {
  double entropy = 0, expected = 0;
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) {
      entropy += JP[i][j] * mat_b[i][j];
      expected += (p[i] * q[j]) * mat_b[i][j];
    }
  out->relative_entropy = lambda * entropy;
  out->expected_score = expected;
}

// The whole solve on the copy mat_b, under the lock and the fatal guard:
// the driver's stages in its order, then, when no interval yields a root,
// the root scans once more to list the refused candidates. May leave by
// fatal_exit, budget_exit or std::bad_alloc; *progress tells how far it got.
score_lambda_status solve_locked(const double **mat_b, int n, long long max_evaluations,
                                 score_lambda_result *out, solve_progress *progress) {
  out->undetermined = has_zero_line(mat_b, n) ? 1 : 0;

  Alphsize = n;
  if (Check_range(mat_b) == 0) {
    const char *reason = "screening rejected the matrix";
    int letter = first_rejected_letter(mat_b, n, &reason);
    out->letter = letter - 1;
    set_message(out, "letter %d: %s", letter - 1, reason);
    return finish(out, SCORE_LAMBDA_REJECTED);
  }
  out->upper_bound = Lambda_UB;

  int grid = 0;
  out->evaluations = grid_evaluations(Lambda_UB, &grid);
  if (grid < 0) {
    set_message(out,
                "grid over (0, %.17g] needs more points than an int holds (about %.3g "
                "evaluations)",
                Lambda_UB, estimated_evaluations(Lambda_UB));
    return finish(out, SCORE_LAMBDA_TOO_EXPENSIVE);
  }
  if (out->evaluations > max_evaluations) {
    set_message(out,
                "grid of %d points over (0, %.17g] needs about %lld evaluations, above the "
                "limit of %lld",
                grid, Lambda_UB, out->evaluations, max_evaluations);
    return finish(out, SCORE_LAMBDA_TOO_EXPENSIVE);
  }

  int N_root = 0;
  progress->stage = solve_progress::kDetScan;
  std::unique_ptr<double, free_deleter> root_location(Locate_det_zero(mat_b, &N_root));
  if (root_location == nullptr && N_root == kDetScanGaveUp) {
    set_message(out, "determinant scan could not get storage for its grid of %d points", grid);
    return finish(out, SCORE_LAMBDA_TOO_EXPENSIVE);
  }
  out->det_zeros = N_root;
  if (root_location == nullptr && N_root > 0) {
    set_message(out,
                "determinant of exp(lambda S) has too many zeros in (0, %.17g]: %d on %d grid "
                "points",
                Lambda_UB, N_root, grid);
    return finish(out, SCORE_LAMBDA_TOO_MANY_ZEROS);
  }
  const double *zeros = root_location.get();
  for (int k = 0; k < N_root && k < SCORE_LAMBDA_MAX_ZEROS_LISTED; k++) out->zeros[k] = zeros[k];

  work_vector q(n), p(n);
  work_matrix JP(n);
  progress->stage = solve_progress::kRootScans;
  progress->intervals = N_root + 1;
  for (int k = 0; k <= N_root; k++) {
    double la_min, la_max;
    progress->interval = k;
    interval(k, zeros, N_root, Lambda_UB, &la_min, &la_max);
    Lambda found = Find_JP(mat_b, la_min, la_max, JP.get(), p.get(), q.get());
    if (found.flag == 1) {
      out->lambda = (found.min + found.max) / 2;
      for (int i = 1; i <= n; i++) {
        out->p[i - 1] = p.get()[i];
        out->q[i - 1] = q.get()[i];
      }
      pair_statistics(mat_b, n, out->lambda, JP.get(), p.get(), q.get(), out);
      set_message(out, "lambda = %.17g", out->lambda);
      return finish(out, SCORE_LAMBDA_OK);
    }
  }

  progress->stage = solve_progress::kCandidates;
  for (int k = 0; k <= N_root; k++) {
    double la_min, la_max;
    progress->interval = k;
    interval(k, zeros, N_root, Lambda_UB, &la_min, &la_max);
    list_candidates(mat_b, n, la_min, la_max, out);
  }
  if (out->candidates_found == 0) {
    set_message(out, "inverse sum minus 1 changes sign nowhere in (0, %.17g]", Lambda_UB);
  } else {
    const score_lambda_candidate &c = out->candidates[0];
    if (c.letter < 0)
      set_message(out,
                  "no acceptable root among %d candidates; first at lambda = %.17g: refinement "
                  "stalled with inverse sum %.17g",
                  out->candidates_found, c.lambda, c.inverse_sum);
    else
      set_message(out,
                  "no acceptable root among %d candidates; first at lambda = %.17g: letter %d "
                  "has %s = %.17g",
                  out->candidates_found, c.lambda, c.letter, c.side == 0 ? "p" : "q",
                  c.probability);
  }
  return finish(out, SCORE_LAMBDA_NO_ROOT);
}

// The result of a solve that the evaluation budget stopped after `spent`
// evaluations: what was known up front and how far the stages got.
score_lambda_status stopped_by_budget(score_lambda_result *out, int n, long long spent,
                                      long long max_evaluations, const solve_progress &progress) {
  double bound = out->upper_bound;
  long long evaluations = out->evaluations;
  int undetermined = out->undetermined;
  int det_zeros = out->det_zeros;
  double zeros[SCORE_LAMBDA_MAX_ZEROS_LISTED];
  std::memcpy(zeros, out->zeros, sizeof zeros);
  int candidates = out->candidates_found;
  reset(out, n);
  out->upper_bound = bound;
  out->evaluations = evaluations;
  out->undetermined = undetermined;
  if (progress.stage == solve_progress::kDetScan || progress.stage == solve_progress::kScreening) {
    set_message(out,
                "stopped after %lld evaluations, the limit being %lld; in the determinant scan "
                "over (0, %.17g]",
                spent, max_evaluations, bound);
    return finish(out, SCORE_LAMBDA_TOO_EXPENSIVE);
  }
  out->det_zeros = det_zeros;
  std::memcpy(out->zeros, zeros, sizeof zeros);
  if (progress.stage == solve_progress::kRootScans)
    set_message(out,
                "stopped after %lld evaluations, the limit being %lld; %d determinant zeros, "
                "no root yet, in the root scan of interval %d of %d",
                spent, max_evaluations, det_zeros, progress.interval + 1, progress.intervals);
  else
    set_message(out,
                "stopped after %lld evaluations, the limit being %lld; %d determinant zeros, "
                "no acceptable root, %d candidates listed, in interval %d of %d",
                spent, max_evaluations, det_zeros, candidates, progress.interval + 1,
                progress.intervals);
  return finish(out, SCORE_LAMBDA_TOO_EXPENSIVE);
}

}  // namespace

extern "C" score_lambda_status score_lambda_solve(const double *scores, int n,
                                                  const score_lambda_options *options,
                                                  score_lambda_result *out) {
  if (out == nullptr) return SCORE_LAMBDA_BAD_INPUT;
  reset(out, n);
  if (!valid_input(scores, n, out->message, sizeof out->message))
    return finish(out, SCORE_LAMBDA_BAD_INPUT);
  long long max_evaluations = SCORE_LAMBDA_DEFAULT_MAX_EVALUATIONS;
  if (options != nullptr && options->max_evaluations > 0)
    max_evaluations = options->max_evaluations;

  // The budget stays set until the handlers below have read what was spent.
  budget_guard budget(max_evaluations);
  solve_progress progress;
  try {
    score_copy copy(scores, n);
    std::lock_guard<std::mutex> hold(solver_lock());
    fatal_guard guard;
    return solve_locked(copy.rows(), n, max_evaluations, out, &progress);
  } catch (const budget_exit &) {
    return stopped_by_budget(out, n, budget.spent(), max_evaluations, progress);
  } catch (const fatal_exit &e) {
    // Whatever the stages had written stays meaningless: start afresh.
    double bound = out->upper_bound;
    long long evaluations = out->evaluations;
    int undetermined = out->undetermined;
    reset(out, n);
    out->upper_bound = bound;
    out->evaluations = evaluations;
    out->undetermined = undetermined;
    set_message(out, "%s", e.what());
    return finish(out, SCORE_LAMBDA_FATAL);
  } catch (const std::bad_alloc &) {
    reset(out, n);
    set_message(out, "out of memory");
    return finish(out, SCORE_LAMBDA_FATAL);
  } catch (const std::exception &e) {  // nothing else is thrown; never let one escape
    reset(out, n);
    set_message(out, "%s", e.what());
    return finish(out, SCORE_LAMBDA_FATAL);
  }
}

extern "C" score_lambda_status score_lambda_solve_with(const double *scores, int n,
                                                       const score_lambda_config *config,
                                                       score_lambda_result *out) {
  score_lambda_options options = {0};
  if (config != nullptr && config->size >= offsetof(score_lambda_config, max_evaluations) +
                                               sizeof config->max_evaluations)
    options.max_evaluations = config->max_evaluations;
  return score_lambda_solve(scores, n, &options, out);
}

extern "C" score_lambda_status score_lambda_evaluate(const double *scores, int n, double lambda,
                                                     double *inverse_sum, double *determinant) {
  char why[256];
  if (!valid_input(scores, n, why, sizeof why) || !std::isfinite(lambda))
    return SCORE_LAMBDA_BAD_INPUT;
  try {
    score_copy copy(scores, n);
    const double **mat_b = copy.rows();
    std::lock_guard<std::mutex> hold(solver_lock());
    fatal_guard guard;
    Alphsize = n;
    work_matrix a(n);
    work_vector p(n), q(n);
    double sum = Check_root(mat_b, a.get(), lambda, p.get(), q.get()).value;
    double det = Check_det(mat_b, a.get(), lambda);
    if (inverse_sum != nullptr) *inverse_sum = sum;
    if (determinant != nullptr) *determinant = det;
    return SCORE_LAMBDA_OK;
  } catch (const std::exception &) {  // fatal_exit, std::bad_alloc
    return SCORE_LAMBDA_FATAL;
  }
}

extern "C" int score_lambda_describe_candidate(const score_lambda_candidate *c,
                                               const char *const *letters, char *buf,
                                               size_t size) {
  if (c == nullptr) return std::snprintf(buf, size, "no candidate");
  if (c->letter < 0)
    return std::snprintf(buf, size, "root %.17g not settled, refinement stalled with inverse sum %.17g",
                         c->lambda, c->inverse_sum);
  char index[16];
  std::snprintf(index, sizeof index, "%d", c->letter);
  const char *name = letters != nullptr ? letters[c->letter] : index;
  return std::snprintf(buf, size, "root %.17g rejected, %s[%s] = %.3g", c->lambda,
                       c->side == 0 ? "p" : "q", name, c->probability);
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
  }
  return "unknown status";
}
