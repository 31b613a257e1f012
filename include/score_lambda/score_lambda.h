/* score_lambda: the scale factor lambda of a substitution score matrix.
 *
 * Lambda is the positive number at which E = exp(lambda * S) is invertible,
 * the entries of E^-1 sum to 1, and the column and row sums of E^-1 (the
 * letter probabilities that S implies) are all non-negative. */
#ifndef SCORE_LAMBDA_SCORE_LAMBDA_H
#define SCORE_LAMBDA_SCORE_LAMBDA_H

#include <stddef.h>

/* Marks the library's exported entries; everything else in it is hidden. */
#if defined(__GNUC__)
#define SCORE_LAMBDA_API __attribute__((visibility("default")))
#else
#define SCORE_LAMBDA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Lambda of the 20 x 20 score matrix in Matrix[0..399] (row-major: row i,
 * column j at Matrix[i * 20 + j]), or -1 when there is none. Prints
 * "Calculated Lambda: %lf\n" on standard output. N is not read. The block is
 * only read. Not reentrant: calls must not overlap within one process. Ends
 * the process (exit status 1) on the fatal conditions listed in the README. */
SCORE_LAMBDA_API double process_array(const double *Matrix, int N);

/* ---- Diagnostic entry: prints nothing, never ends the process. ---- */

/* Largest alphabet score_lambda_solve accepts. */
#define SCORE_LAMBDA_MAX_ALPHABET 64
/* Most rejected candidate roots reported for SCORE_LAMBDA_NO_ROOT. */
#define SCORE_LAMBDA_MAX_CANDIDATES 32
/* Most determinant zeros copied into a result (the count may be larger). */
#define SCORE_LAMBDA_MAX_ZEROS_LISTED 64
/* Default cap on the evaluations (determinant and inverse: grid points,
 * probes, bisection steps) of one solve. */
#define SCORE_LAMBDA_DEFAULT_MAX_EVALUATIONS 2000000LL

typedef enum score_lambda_status {
  SCORE_LAMBDA_OK = 0,             /* lambda found */
  SCORE_LAMBDA_REJECTED = 1,       /* screening: see `letter` */
  SCORE_LAMBDA_TOO_MANY_ZEROS = 2, /* determinant zeros too many; see det_zeros */
  SCORE_LAMBDA_NO_ROOT = 3,        /* no interval yields an acceptable root; see candidates */
  SCORE_LAMBDA_BAD_INPUT = 4,      /* null pointer, n out of range, a score that is NaN
                                      or +inf (-inf, a forbidden pair, is taken) */
  SCORE_LAMBDA_TOO_EXPENSIVE = 5,  /* grid larger than the caller's limit, or one
                                      that cannot be laid out (see evaluations);
                                      or the solve stopped on reaching the limit
                                      (message "stopped after N evaluations...") */
  SCORE_LAMBDA_FATAL = 6,          /* a condition that ends process_array's host */
  SCORE_LAMBDA_CANCELLED = 7       /* the progress callback asked to stop */
} score_lambda_status;

/* A root of (inverse sum - 1) that was refused: at `lambda`, the implied
 * probability of letter `letter` (0-based) in p (side 0, first letter of a
 * pair) or q (side 1, second letter) is `probability` < 0, the most negative
 * of all 2n. A refinement that stalled has letter -1 and probability 0, and
 * side SCORE_LAMBDA_SIDE_POLE when it closed on a pole of the inverse sum
 * (where det E = 0: its inverse sum there is more than 1 away from 1, or not
 * a number), else SCORE_LAMBDA_SIDE_STALLED (a root no double reaches within
 * 1e-12). `inverse_sum` is the sum of E^-1 at `lambda`. The candidates are
 * the refinements the solve itself made, in the order it made them. */
#define SCORE_LAMBDA_SIDE_STALLED (-1)
#define SCORE_LAMBDA_SIDE_POLE (-2)
typedef struct score_lambda_candidate {
  double lambda;
  int letter;
  int side;
  double probability;
  double inverse_sum;
} score_lambda_candidate;

typedef struct score_lambda_options {
  long long max_evaluations; /* cap on all evaluations of the solve, checked
                                against the grid estimate first and then at
                                every evaluation; <= 0:
                                SCORE_LAMBDA_DEFAULT_MAX_EVALUATIONS. It
                                counts the evaluations the solve makes: a
                                root scan stops evaluating its grid at the
                                root it accepts, and each bisection batch
                                counts all the points it evaluates side by
                                side (up to four), used or not. */
} score_lambda_options;

typedef struct score_lambda_result {
  score_lambda_status status;
  double lambda;       /* the value process_array would return; -1 when none */
  double upper_bound;  /* upper end of the search (0 when not screened) */
  int det_zeros;       /* determinant zeros located in (0, upper_bound] */
  double zeros[SCORE_LAMBDA_MAX_ZEROS_LISTED]; /* the first of them, increasing;
                                                  none for TOO_MANY_ZEROS */
  int letter;          /* REJECTED: first failing letter (0-based); else -1 */
  int undetermined;    /* 1: an all-zero row or column, lambda set by rounding */
  long long evaluations; /* once screened: grid evaluations of the determinant
                            scan plus a root scan over (0, upper_bound] */
  int n;               /* alphabet size of p and q */
  double p[SCORE_LAMBDA_MAX_ALPHABET]; /* OK: column sums of E^-1 at lambda */
  double q[SCORE_LAMBDA_MAX_ALPHABET]; /* OK: row sums of E^-1 at lambda */
  double relative_entropy; /* OK: lambda * sum JP[i][j] s[i][j]; else 0 */
  double expected_score;   /* OK: sum p[i] q[j] s[i][j]; else 0 */
  int n_candidates;        /* NO_ROOT: candidates listed below */
  int candidates_found;    /* NO_ROOT: all rejected roots (may exceed the list) */
  score_lambda_candidate candidates[SCORE_LAMBDA_MAX_CANDIDATES];
  char message[256];   /* one sentence in the user's terms saying what happened,
                          with values; letters by name when the config gives
                          them, else by 0-based index */
} score_lambda_result;

/* Solves the n x n row-major matrix `scores` (1 <= n <=
 * SCORE_LAMBDA_MAX_ALPHABET) and fills *out. Returns out->status. It runs
 * the library's own driver (process_array's for n = 20), so the lambda is
 * bit for bit the same, and records what the driver meets as it meets it.
 * Checks the input first (BAD_INPUT, nothing else run), then the evaluation
 * limit of `options` against the grid estimate (TOO_EXPENSIVE before any
 * grid is built), and stops with TOO_EXPENSIVE when the solve itself would
 * make more evaluations. Every outcome releases all the call held.
 * Reentrant: it reads and writes none of process_array's globals and takes
 * no lock, so solves on several threads run at the same time, also while
 * process_array runs on another thread. `options` may be null. A null `out`
 * returns BAD_INPUT. score_lambda_solve_with with the defaults and
 * options->max_evaluations. */
SCORE_LAMBDA_API score_lambda_status score_lambda_solve(const double *scores, int n,
                                       const score_lambda_options *options,
                                       score_lambda_result *out);

/* Progress of a solve: `done` evaluations made, about `estimated_total` in
 * all (the estimate may grow as the solve meets determinant zeros). Return 0
 * to go on; any other value stops the solve with SCORE_LAMBDA_CANCELLED. */
typedef int (*score_lambda_progress_fn)(long long done, long long estimated_total, void *data);

/* Settings of score_lambda_solve_with and score_lambda_solve_many.
 *
 * ABI: this structure may grow at its end in later versions. Fill it with
 * score_lambda_config_init (an inline function of this header), which sets
 * every field to its default and `size` to the size this header gives it;
 * the library reads only the fields that `size` covers, so a program built
 * against an older header keeps working. */
typedef struct score_lambda_config {
  size_t size;                 /* sizeof (score_lambda_config) as the caller saw it */
  long long max_evaluations;   /* as in score_lambda_options; <= 0: the default */
  int threads;                 /* score_lambda_solve_with: threads that one solve may use
                                  (the calling one included, at most 64; its grid
                                  evaluations run on them, and the threads end before
                                  the call returns); score_lambda_solve_many: matrices
                                  solved at once; <= 1: the calling thread only */
  const char *const *letters;  /* n letter names for messages, or null (letters by
                                  0-based index) */
  score_lambda_progress_fn progress; /* called as evaluations are made; may be null */
  void *progress_data;         /* handed to `progress` */
} score_lambda_config;

/* Defaults: no limit beyond SCORE_LAMBDA_DEFAULT_MAX_EVALUATIONS, one
 * thread, letters by index, no progress callback. */
static inline void score_lambda_config_init(score_lambda_config *config) {
  config->size = sizeof *config;
  config->max_evaluations = 0;
  config->threads = 1;
  config->letters = 0;
  config->progress = 0;
  config->progress_data = 0;
}

/* score_lambda_solve with the settings of `config` (null: the defaults).
 * The result does not depend on config->threads, bit for bit, and neither
 * do the evaluations made, the progress calls or where a limit or a cancel
 * stops the solve. The progress callback is called on the calling thread
 * after each batch of evaluations (at most four at a time), with `done`
 * rising to the evaluations the solve made; a non-zero return stops the
 * solve with SCORE_LAMBDA_CANCELLED. */
SCORE_LAMBDA_API score_lambda_status score_lambda_solve_with(const double *scores, int n,
                                            const score_lambda_config *config,
                                            score_lambda_result *out);

/* Solves `count` matrices: matrices[k] is an sizes[k] x sizes[k] row-major
 * matrix and results[k] receives what score_lambda_solve_with would give for
 * it alone. Up to config->threads matrices are solved at once; each solve
 * runs on one thread, and the threads end before the call returns. The
 * progress callback, if any, is called once per matrix solved with the
 * matrices done so far (1, 2, ... in turn) and `count`, from one thread at a
 * time; a non-zero return stops the batch: the solves under way finish,
 * the matrices not begun get status CANCELLED (which ones depends on
 * timing when threads > 1), and the call returns CANCELLED. Returns OK,
 * CANCELLED, or BAD_INPUT when an array is null or count is negative
 * (nothing solved). */
SCORE_LAMBDA_API score_lambda_status score_lambda_solve_many(const double *const *matrices, const int *sizes,
                                            int count, const score_lambda_config *config,
                                            score_lambda_result *results);

/* Inverse sum of exp(lambda * S) and its determinant at one lambda, for
 * plots and checks; either output pointer may be null and is written only
 * on OK. Same operations as the solver's grid evaluations. Returns OK,
 * BAD_INPUT (also for a lambda that is not finite) or FATAL (a row of
 * exp(lambda * S) that underflows to all zero). */
SCORE_LAMBDA_API score_lambda_status score_lambda_evaluate(const double *scores, int n, double lambda,
                                          double *inverse_sum, double *determinant);

/* One sentence on why candidate `c` was refused, in the user's terms, with
 * letters named from `letters` (the result's n names, or null: by 0-based
 * index). Writes at most `size` bytes into `buf`, always terminated, and
 * returns the length the whole sentence needs, as snprintf does. */
SCORE_LAMBDA_API int score_lambda_describe_candidate(const score_lambda_candidate *c, const char *const *letters,
                                    char *buf, size_t size);

/* Fixed text for a status ("lambda found", ...). */
SCORE_LAMBDA_API const char *score_lambda_status_message(score_lambda_status status);

#ifdef __cplusplus
}
#endif

#endif
