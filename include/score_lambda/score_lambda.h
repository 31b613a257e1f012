/* score_lambda: the scale factor lambda of a substitution score matrix.
 *
 * Lambda is the positive number at which E = exp(lambda * S) is invertible,
 * the entries of E^-1 sum to 1, and the column and row sums of E^-1 (the
 * letter probabilities that S implies) are all non-negative. */
#ifndef SCORE_LAMBDA_SCORE_LAMBDA_H
#define SCORE_LAMBDA_SCORE_LAMBDA_H

/* Version of this header. The build takes the project's version from these
 * lines; score_lambda_version() gives the version of the library loaded. */
#define SCORE_LAMBDA_VERSION_MAJOR 1
#define SCORE_LAMBDA_VERSION_MINOR 1
#define SCORE_LAMBDA_VERSION_PATCH 0
#define SCORE_LAMBDA_VERSION_STRING "1.1.0"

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

/* The library's version, "MAJOR.MINOR.PATCH": SCORE_LAMBDA_VERSION_STRING of
 * the header it was built with. */
SCORE_LAMBDA_API const char *score_lambda_version(void);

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
  SCORE_LAMBDA_CANCELLED = 7,      /* the progress callback asked to stop */
  SCORE_LAMBDA_NO_MEMORY = 8       /* storage was refused (the message says which); says
                                      nothing about the matrix: the same call with memory
                                      to spare gives its verdict */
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
                                side (up to four, or up to eight from 40
                                letters on), used or not. */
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
  double relative_entropy; /* OK: lambda * sum JP[i][j] s[i][j] over the
                              pairs with JP[i][j] != 0; else 0 */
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
                                  (the calling one included, at most 64; its grids
                                  and its bisections' batches run on them);
                                  score_lambda_solve_many: matrices solved at once;
                                  <= 1: the calling thread only. The threads belong
                                  to one pool of the process, started on first use,
                                  waiting between calls and joined at exit or unload */
  const char *const *letters;  /* n letter names for messages, or null (letters by
                                  0-based index) */
  score_lambda_progress_fn progress; /* called as evaluations are made; may be null */
  void *progress_data;         /* handed to `progress` */
  long long max_statistics_work; /* score_lambda_statistics: cap on the multiply-adds
                                  of the series for K, checked against its estimate
                                  first and then as it is summed; <= 0:
                                  SCORE_LAMBDA_DEFAULT_MAX_STATISTICS_WORK */
} score_lambda_config;

/* Default cap on the multiply-adds of K's series in score_lambda_statistics:
 * a few seconds of work, about twenty times what any published matrix needs
 * (GONNET1992, decimal scores under a uniform background, needs the most:
 * about 5.3e8; PAM500 with Robinson's frequencies 1.2e8). */
#define SCORE_LAMBDA_DEFAULT_MAX_STATISTICS_WORK 10000000000LL

/* Defaults: no limit beyond SCORE_LAMBDA_DEFAULT_MAX_EVALUATIONS, one
 * thread, letters by index, no progress callback, K's work limit
 * SCORE_LAMBDA_DEFAULT_MAX_STATISTICS_WORK. */
static inline void score_lambda_config_init(score_lambda_config *config) {
  config->size = sizeof *config;
  config->max_evaluations = 0;
  config->threads = 1;
  config->letters = 0;
  config->progress = 0;
  config->progress_data = 0;
  config->max_statistics_work = 0;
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
 * runs on one thread of the process's pool (see config->threads). The
 * progress callback, if any, is called once per matrix solved with the
 * matrices done so far (1, 2, ... in turn) and `count`, from one thread at a
 * time; a non-zero return stops the batch: the solves under way finish,
 * the matrices not begun get status CANCELLED (which ones depends on
 * timing when threads > 1), and the call returns CANCELLED. A matrix whose
 * solve is refused memory gets NO_MEMORY in its result; the others are
 * solved as alone. Returns OK, CANCELLED, or BAD_INPUT when an array is
 * null or count is negative (nothing solved). */
SCORE_LAMBDA_API score_lambda_status score_lambda_solve_many(const double *const *matrices, const int *sizes,
                                            int count, const score_lambda_config *config,
                                            score_lambda_result *results);

/* Inverse sum of exp(lambda * S) and its determinant at one lambda, for
 * plots and checks; either output pointer may be null and is written only
 * on OK. Same operations as the solver's grid evaluations. Returns OK;
 * BAD_INPUT for the input score_lambda_solve refuses, for a lambda that is
 * not finite or not positive, and for one at which exp(lambda * s)
 * overflows for some finite score s (lambda * s above ln DBL_MAX), where the
 * two figures would not be numbers; NO_MEMORY when storage is refused; or
 * FATAL (a row of exp(lambda * S) that underflows to all zero). */
SCORE_LAMBDA_API score_lambda_status score_lambda_evaluate(const double *scores, int n, double lambda,
                                          double *inverse_sum, double *determinant);

/* Joint pair probabilities of the n x n row-major matrix `scores` at
 * `lambda` with letter probabilities p (first letter) and q (second):
 * joint[i * n + j] = (exp(scores[i * n + j] * lambda) * p[i]) * q[j], in
 * that order, as the solver forms them. With a result's lambda, p and q the
 * rows sum to p and the columns to q, to rounding. Scores are taken as
 * score_lambda_solve takes them: a score of -inf is a forbidden pair, whose
 * entry is 0 at a positive lambda. Returns OK, or BAD_INPUT (nothing
 * written) for a null pointer, n outside 1..SCORE_LAMBDA_MAX_ALPHABET, a
 * lambda that is not finite, or a score that is NaN or +inf. */
SCORE_LAMBDA_API score_lambda_status score_lambda_joint(const double *scores, int n, double lambda,
                                                        const double *p, const double *q,
                                                        double *joint);

/* One sentence on why candidate `c` was refused, in the user's terms, with
 * letters named from `letters` (the result's n names, or null: by 0-based
 * index). Writes at most `size` bytes into `buf`, always terminated, and
 * returns the length the whole sentence needs, as snprintf does. */
SCORE_LAMBDA_API int score_lambda_describe_candidate(const score_lambda_candidate *c, const char *const *letters,
                                    char *buf, size_t size);

/* Fixed text for a status ("lambda found", ...). */
SCORE_LAMBDA_API const char *score_lambda_status_message(score_lambda_status status);

/* ---- Statistics for a background: lambda, H and K of ungapped local
 * alignment scores (Karlin and Altschul). Prints nothing, never ends the
 * process, keeps no state: safe to call from any thread at any time. ---- */

/* Frequencies p and q may miss 1 by this much in their sum; they are then
 * divided by their sum. */
#define SCORE_LAMBDA_FREQUENCY_SUM_TOLERANCE 1e-3
/* Largest score magnitude taken, and the smallest largest positive score:
 * beyond them lambda or its figures leave the range of a double. */
#define SCORE_LAMBDA_MAX_SCORE_MAGNITUDE 1e100
#define SCORE_LAMBDA_MIN_POSITIVE_SCORE 1e-100

typedef enum score_lambda_statistics_status {
  SCORE_LAMBDA_STATISTICS_OK = 0,                /* lambda, H and K */
  SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K = 1,      /* lambda and H; K not available (the
                                                    message says why: scores not on a
                                                    lattice, or sigma not converged) */
  SCORE_LAMBDA_STATISTICS_NO_POSITIVE_SCORE = 2, /* no positive score has positive probability */
  SCORE_LAMBDA_STATISTICS_NON_NEGATIVE_EXPECTED = 3, /* expected score >= 0 (or zero to rounding) */
  SCORE_LAMBDA_STATISTICS_BAD_INPUT = 4,         /* null pointer, n out of range, a score or
                                                    frequency not finite, a score beyond the
                                                    magnitudes above, a negative frequency,
                                                    frequencies not summing to 1 */
  SCORE_LAMBDA_STATISTICS_NO_MEMORY = 5          /* storage was refused; lambda and H are
                                                    kept when they were found before (else
                                                    lambda is -1), K is 0. Says nothing about
                                                    the scores or the background */
} score_lambda_statistics_status;

/* What score_lambda_statistics found.
 *
 * ABI: this structure may grow at its end in later versions. Fill `size`
 * with score_lambda_statistics_result_init (an inline function of this
 * header) before the call; the library writes only the fields that `size`
 * covers, so a program built against an older header keeps working. */
typedef struct score_lambda_statistics_result {
  size_t size;           /* sizeof (score_lambda_statistics_result) as the caller saw it */
  score_lambda_statistics_status status;
  double lambda;         /* OK, OK_WITHOUT_K: the positive root of E[exp(lambda X)] = 1; else -1 */
  double entropy;        /* OK, OK_WITHOUT_K: H = lambda E[X exp(lambda X)], nats; else 0 */
  double entropy_bits;   /* H in bits */
  double k;              /* OK: K; else 0 */
  double delta;          /* span of the score lattice; 0 when the scores are on none */
  double expected_score; /* E[X] once the input is valid; else 0 */
  double sigma;          /* OK: the sum of the series in K = delta lambda exp(-2 sigma) /
                            (H (1 - exp(-lambda delta))), over sigma_terms terms */
  int sigma_terms;       /* terms of sigma summed (0 when none) */
  double sigma_bound;    /* the terms not summed and the mass the window of the
                            convolution cut off add at most this to sigma (the sum
                            never exceeds sigma), so K is too large by a factor of at
                            most exp(2 sigma_bound), rounding apart */
  int letter;            /* BAD_INPUT on a frequency: its letter (0-based), or -1 for the
                            sum; else -1 */
  int side;              /* BAD_INPUT on a frequency: 0 for p, 1 for q; -1 when the
                            scores, sizes or pointers are at fault */
  char message[256];     /* one line saying what happened, with values */
} score_lambda_statistics_result;

/* Sets `size` (and every field to its empty value). */
static inline void score_lambda_statistics_result_init(score_lambda_statistics_result *result) {
  size_t k;
  for (k = 0; k < sizeof *result; k++) ((unsigned char *)result)[k] = 0;
  result->size = sizeof *result;
  result->lambda = -1;
  result->letter = -1;
  result->side = -1;
}

/* Lambda, H and K of the n x n row-major `scores` (1 <= n <=
 * SCORE_LAMBDA_MAX_ALPHABET) when letter i of a pair's first sequence has
 * frequency p[i] and letter j of the second q[j]: the score X of an aligned
 * pair is s[i][j] with probability p[i] q[j]. `config` may be null; only
 * its letter names (for messages) and max_statistics_work are read. Fills
 * *out (as far as out->size covers) and returns the status; a null `out`,
 * or one whose size does not cover `status`, returns BAD_INPUT and is not
 * written.
 *
 * Lambda: Newton's method on E[exp(lambda X)] - 1, kept inside a bracket by
 * bisection, until the step is below 1e-15 relative (the rounding of the
 * sum limits it: about 1e-16 / (lambda E[X exp(lambda X)]) relative, so
 * 1e-15 for BLOSUM62, more as the expected score nears 0). Frequencies are
 * divided by their sums first. K: for scores on a lattice of span delta
 * (integers after division by delta within 1e-9, at most 10000 steps from
 * the lowest score to the highest; delta then fitted to those integers),
 * the series sigma is summed by repeated convolution with the distribution
 * of S_k kept on a window of the lattice, until the terms left and the mass
 * the window cut off add at most 1e-12 (sigma_bound: K then within a factor
 * exp(2 sigma_bound) of the full series, rounding apart), or until
 * config->max_statistics_work multiply-adds would be passed (K then not
 * available, the message naming the limit). NO_MEMORY when storage is
 * refused. */
SCORE_LAMBDA_API score_lambda_statistics_status score_lambda_statistics(
    const double *scores, int n, const double *p, const double *q,
    const score_lambda_config *config, score_lambda_statistics_result *out);

/* Fixed text for a statistics status ("lambda, H and K found", ...). */
SCORE_LAMBDA_API const char *score_lambda_statistics_status_message(
    score_lambda_statistics_status status);

/* ---- Readers: score matrices and background frequencies from text.
 * Print nothing, never end the process, keep no state; every result is
 * released with its *_free function. ----
 *
 * One format for both. A field that begins with '#' starts a comment that
 * runs to the end of its line; lines left blank (or holding only a comment)
 * are skipped. Lines end in LF, CRLF or CR; a UTF-8 byte-order mark at the
 * start is skipped. Fields are separated by blanks (space, tab, vertical
 * tab, form feed) or by commas; a comma between two commas (an empty cell)
 * is an error except as the first cell of a matrix header. Numbers are
 * decimal ("4", "-0.5", "+2", ".25") or scientific ("1e-3"); "-inf" (any
 * case) is a score of minus infinity, a forbidden pair, and is refused as a
 * frequency; "nan", "inf" and "+inf", a number beyond the range of a double
 * ("1e309"), hexadecimal ("0x1p3") and digit separators ("1_000") are
 * refused.
 *
 * A matrix is either labelled or plain. Labelled: a header of n labels
 * (any length, letter case kept, none a number, none twice, none holding a
 * NUL byte; a CSV header may begin with an empty cell), then one row per label in the header's
 * order, each row its label and n scores. Rows whose label is not in the
 * header (a rectangular file, such as a nucleotide matrix with the header
 * A T G C and rows for the ambiguity codes too) are left out of the square
 * block and named in `left_out_letters`. Plain: n rows of n numbers. At most
 * SCORE_LAMBDA_MAX_ALPHABET letters.
 *
 * A background table is lines of one letter and one finite non-negative
 * frequency, each letter once, at most SCORE_LAMBDA_MAX_BACKGROUND_LETTERS.
 * score_lambda_background_fit matches it to a matrix's letters. */

/* Largest input a *_file reader takes: a matrix of the largest alphabet
 * with generous comments is far smaller, and the bound stops a stream such
 * as /dev/zero. */
#define SCORE_LAMBDA_MAX_INPUT_BYTES 4194304
/* Most letters a background table may name. */
#define SCORE_LAMBDA_MAX_BACKGROUND_LETTERS 256
/* A table whose frequencies sum to 100 within this much is in percent. */
#define SCORE_LAMBDA_PERCENT_SUM_TOLERANCE 0.1
/* Size of the message buffers of the readers' results. */
#define SCORE_LAMBDA_READ_MESSAGE_SIZE 256

typedef enum score_lambda_read_status {
  SCORE_LAMBDA_READ_OK = 0,
  SCORE_LAMBDA_READ_BAD_TEXT = 1,     /* the text breaks the format: `line`, `field` and
                                         `message` say where and how */
  SCORE_LAMBDA_READ_CANNOT_READ = 2,  /* the file cannot be opened or read (`error_number`),
                                         or is larger than SCORE_LAMBDA_MAX_INPUT_BYTES
                                         (`error_number` 0) */
  SCORE_LAMBDA_READ_DOES_NOT_FIT = 3, /* a background that does not fit the matrix's
                                         letters (see the message) */
  SCORE_LAMBDA_READ_BAD_ARGUMENT = 4, /* a null pointer, or a `size` that does not cover
                                         the fields written */
  SCORE_LAMBDA_READ_NO_MEMORY = 5     /* an allocation failed; nothing is kept */
} score_lambda_read_status;

/* A score matrix read from text.
 *
 * ABI: this structure may grow at its end in later versions. Fill it with
 * score_lambda_matrix_init (an inline function of this header) before the
 * call. A later library writes only the fields that `size` covers; this one
 * refuses (BAD_ARGUMENT, nothing written) a `size` that does not cover them
 * all. */
typedef struct score_lambda_matrix {
  size_t size;                     /* sizeof (score_lambda_matrix) as the caller saw it */
  score_lambda_read_status status;
  int n;                           /* OK: letters (rows and columns) */
  char **letters;                  /* OK: n labels (NUL-terminated), or null for a plain
                                      matrix */
  double *scores;                  /* OK: n * n scores, row-major: row i, column j at
                                      scores[i * n + j] */
  int n_left_out;                  /* OK: rows of a rectangular file left out */
  char **left_out_letters;         /* OK: their labels, in file order (null when none) */
  int line;                        /* failure: 1-based line at fault; 0 when no one line is */
  int field;                       /* failure: 1-based field of that line; 0 when no one
                                      field is */
  int error_number;                /* CANNOT_READ: errno of the call that failed, 0 for a
                                      file too large */
  char message[SCORE_LAMBDA_READ_MESSAGE_SIZE]; /* failure: what is wrong, without the file
                                      or line ("score 'x' in row 'A', column 'C' is not a
                                      number"), a long piece of text quoted cut with "...";
                                      OK with rows left out: a sentence naming them; else "" */
} score_lambda_matrix;

/* Sets `size` and every field to its empty value. */
static inline void score_lambda_matrix_init(score_lambda_matrix *m) {
  size_t k;
  for (k = 0; k < sizeof *m; k++) ((unsigned char *)m)[k] = 0;
  m->size = sizeof *m;
}

/* Reads the matrix in text[0..length) (which may hold any bytes, NUL
 * included) into *out and returns out->status. On failure nothing is
 * allocated. Release a result with score_lambda_matrix_free before *out is
 * filled again. */
SCORE_LAMBDA_API score_lambda_read_status score_lambda_parse_matrix(const char *text, size_t length,
                                                                    score_lambda_matrix *out);

/* score_lambda_parse_matrix on the file `path`, read up to
 * SCORE_LAMBDA_MAX_INPUT_BYTES. */
SCORE_LAMBDA_API score_lambda_read_status score_lambda_read_matrix_file(const char *path,
                                                                        score_lambda_matrix *out);

/* Releases what a reader allocated in *m and empties its fields (size
 * kept); null, or a result already released, is a no-op. */
SCORE_LAMBDA_API void score_lambda_matrix_free(score_lambda_matrix *m);

typedef enum score_lambda_background_kind {
  SCORE_LAMBDA_BACKGROUND_TABLE = 0,   /* letters and frequencies */
  SCORE_LAMBDA_BACKGROUND_UNIFORM = 1, /* 1/n for each of a matrix's n letters */
  SCORE_LAMBDA_BACKGROUND_IMPLIED = 2  /* the p and q that come with a matrix's own lambda
                                          (score_lambda_result); no table */
} score_lambda_background_kind;

/* A background read from text, a file or a name.
 *
 * ABI: as score_lambda_matrix; fill it with score_lambda_background_init. */
typedef struct score_lambda_background {
  size_t size;                     /* sizeof (score_lambda_background) as the caller saw it */
  score_lambda_read_status status;
  score_lambda_background_kind kind;
  const char *name;                /* a named background: its name ("robinson"); else null.
                                      Static storage */
  const char *alphabet;            /* a named table: the letters it is for, run together
                                      ("ARNDCQEGHILKMFPSTWYV"); else null. Static storage */
  int n;                           /* TABLE: letters of the table */
  char **letters;                  /* TABLE: their names, in file order */
  double *frequencies;             /* TABLE: their frequencies, as written */
  int line;                        /* as in score_lambda_matrix */
  int field;
  int error_number;
  char message[SCORE_LAMBDA_READ_MESSAGE_SIZE];
} score_lambda_background;

/* Sets `size` and every field to its empty value. */
static inline void score_lambda_background_init(score_lambda_background *b) {
  size_t k;
  for (k = 0; k < sizeof *b; k++) ((unsigned char *)b)[k] = 0;
  b->size = sizeof *b;
}

/* Reads a table of "letter frequency" lines in text[0..length) into *out
 * (kind TABLE) and returns out->status. */
SCORE_LAMBDA_API score_lambda_read_status score_lambda_parse_background(const char *text, size_t length,
                                                                        score_lambda_background *out);

/* The background `given` names: "uniform", "implied" or a bundled table
 * (score_lambda_background_names; letter case ignored), else the table in
 * the file `given`, read up to SCORE_LAMBDA_MAX_INPUT_BYTES. A file that
 * cannot be opened is CANNOT_READ with a message that lists the names. */
SCORE_LAMBDA_API score_lambda_read_status score_lambda_read_background(const char *given,
                                                                       score_lambda_background *out);

/* Releases what a reader allocated in *b and empties its fields (size
 * kept); null, or a result already released, is a no-op. */
SCORE_LAMBDA_API void score_lambda_background_free(score_lambda_background *b);

/* The named backgrounds, comma-separated ("uniform, implied, robinson").
 * Static storage. */
SCORE_LAMBDA_API const char *score_lambda_background_names(void);

/* How a table's frequencies were taken by score_lambda_background_fit. */
typedef enum score_lambda_frequency_scale {
  SCORE_LAMBDA_FREQUENCY_FRACTIONS = 0, /* they sum to 1 within
                                           SCORE_LAMBDA_FREQUENCY_SUM_TOLERANCE: as written */
  SCORE_LAMBDA_FREQUENCY_PERCENT = 1,   /* they sum to 100 within
                                           SCORE_LAMBDA_PERCENT_SUM_TOLERANCE: divided by 100 */
  SCORE_LAMBDA_FREQUENCY_COUNTS = 2     /* all whole numbers: divided by their sum */
} score_lambda_frequency_scale;

/* A background's frequencies for the letters of one matrix.
 *
 * ABI: as score_lambda_matrix; fill it with score_lambda_frequencies_init. */
typedef struct score_lambda_frequencies {
  size_t size;                     /* sizeof (score_lambda_frequencies) as the caller saw it */
  score_lambda_read_status status; /* OK, DOES_NOT_FIT or BAD_ARGUMENT */
  int n;                           /* the matrix's letters */
  double frequencies[SCORE_LAMBDA_MAX_ALPHABET]; /* OK: one per letter, in the matrix's
                                      order, ready for score_lambda_statistics */
  score_lambda_frequency_scale scale;            /* OK: how the table was read */
  double sum;                      /* the table's frequencies of these letters as written,
                                      summed in the matrix's letter order; 0 when none */
  int letter;                      /* DOES_NOT_FIT on one letter: it (0-based); else -1 */
  char message[SCORE_LAMBDA_READ_MESSAGE_SIZE]; /* DOES_NOT_FIT, BAD_ARGUMENT: why; OK in
                                      percent or counts: a sentence saying so; else "" */
} score_lambda_frequencies;

/* Sets `size` and every field to its empty value. */
static inline void score_lambda_frequencies_init(score_lambda_frequencies *f) {
  size_t k;
  for (k = 0; k < sizeof *f; k++) ((unsigned char *)f)[k] = 0;
  f->size = sizeof *f;
  f->letter = -1;
}

/* The frequencies of background `b` for the n letters `letters` (1 <= n <=
 * SCORE_LAMBDA_MAX_ALPHABET) of a matrix, into *out; returns out->status.
 * UNIFORM: 1/n each (`letters` may be null). TABLE: each letter's frequency,
 * matched by name exactly, else regardless of letter case when that picks
 * one; then taken as fractions, percent or counts (see
 * score_lambda_frequency_scale), else DOES_NOT_FIT with the sum. A letter
 * the table lacks, a null `letters`, and a named table on other letters
 * than its alphabet are DOES_NOT_FIT. IMPLIED has no table: BAD_ARGUMENT
 * (take p and q from the matrix's own solve). */
SCORE_LAMBDA_API score_lambda_read_status score_lambda_background_fit(const score_lambda_background *b,
                                                                      const char *const *letters, int n,
                                                                      score_lambda_frequencies *out);

/* ---- Gapped statistics: lambda and K of local alignment with affine gap
 * costs, estimated by simulation (the island method). Prints nothing,
 * never ends the process, keeps no state: safe to call from any thread. ---- */

/* A gap of length k costs gap_open + gap_extend * k (so a one-letter gap
 * costs gap_open + gap_extend; some tools write the same costs as open' +
 * extend * (k - 1) with open' = gap_open + gap_extend). */

typedef enum score_lambda_gapped_status {
  SCORE_LAMBDA_GAPPED_OK = 0,             /* lambda and K to the precision asked */
  SCORE_LAMBDA_GAPPED_LIMIT_REACHED = 1,  /* the work or time limit came first: lambda
                                             and K with the standard errors reached;
                                             `cutoff_low` says whether the cutoff
                                             reached is too low to trust them */
  SCORE_LAMBDA_GAPPED_NOT_LOCAL = 2,      /* the scoring is not in the local regime:
                                             the best score of two random sequences
                                             grows with their length, not its log
                                             (or the expected pair score is >= 0); or
                                             it is at the transition between local and
                                             global: lambda at the cutoffs reached is a
                                             small share of the ungapped one and the
                                             cutoff it asks for lies beyond what the
                                             tables hold */
  SCORE_LAMBDA_GAPPED_NO_POSITIVE_SCORE = 3, /* no positive score has positive probability */
  SCORE_LAMBDA_GAPPED_BAD_INPUT = 4,      /* null pointer, n out of range, a score that is
                                             not a whole number in
                                             [-SCORE_LAMBDA_GAPPED_MAX_SCORE,
                                             SCORE_LAMBDA_GAPPED_MAX_SCORE], a gap cost that
                                             is not a whole number in range (open >= 0,
                                             extend >= 1), bad frequencies (as for
                                             score_lambda_statistics), a config or result
                                             whose size is too small, a setting out of
                                             range */
  SCORE_LAMBDA_GAPPED_NO_MEMORY = 5,      /* the tables could not be allocated */
  SCORE_LAMBDA_GAPPED_CANCELLED = 6       /* the progress callback asked to stop */
} score_lambda_gapped_status;

/* Largest score magnitude and gap cost taken. */
#define SCORE_LAMBDA_GAPPED_MAX_SCORE 1000
#define SCORE_LAMBDA_GAPPED_MAX_GAP_COST 100000
/* Defaults of score_lambda_gapped_config_init. */
#define SCORE_LAMBDA_GAPPED_DEFAULT_PRECISION_LAMBDA 0.005
#define SCORE_LAMBDA_GAPPED_DEFAULT_PRECISION_K 0.05
#define SCORE_LAMBDA_GAPPED_DEFAULT_MAX_CELLS 10000000000000LL
#define SCORE_LAMBDA_GAPPED_DEFAULT_CUTOFF_SCALE 11.0

/* How lambda and K come from the island peaks. */
typedef enum score_lambda_gapped_estimator {
  SCORE_LAMBDA_GAPPED_CUTOFF_COUNT = 0, /* the islands above one cutoff where lambda c is
                                           about the cutoff scale (11 by default) */
  SCORE_LAMBDA_GAPPED_DRIFT_FIT = 1,    /* the islands above each cutoff of a window from
                                           6/11 to 10/11 of the cutoff (lambda c from 6 to
                                           10 by default), the drift of lambda(c) and K(c)
                                           with c fitted and extrapolated; the fit is
                                           redone in each jackknife replicate, so its
                                           uncertainty is in the standard errors. Where
                                           the data do not fix the drift, or lambda(c)
                                           oscillates with c, the run gives the cutoff
                                           count and its message says so */
  SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING = 2 /* lambda from the best scores of alignments grown
                                           from one start, the rare high ones reached by
                                           multilevel splitting (replicates of 250
                                           walkers, jackknife over the replicates); K from
                                           the islands above the cutoff where that lambda
                                           times c is the cutoff scale (by default for
                                           this estimator 8.5 at K's default precision of
                                           5 %, where K is about 1.5 % high for protein
                                           scores, rising by ln(0.05 / precision_k) / 0.75
                                           to at most 11 for finer precisions, so that the
                                           cutoff's bias stays near 0.3 of the precision),
                                           its error joining the islands' spread with c
                                           times lambda's. Many times faster than the count
                                           for the same precision */
} score_lambda_gapped_estimator;

/* Settings of score_lambda_gapped_statistics.
 *
 * ABI: this structure may grow at its end in later versions. Fill it with
 * score_lambda_gapped_config_init (an inline function of this header); the
 * library reads only the fields that `size` covers. */
typedef struct score_lambda_gapped_config {
  size_t size;                 /* sizeof (score_lambda_gapped_config) as the caller saw it */
  unsigned long long seed;     /* the simulation's seed: the same seed gives the same
                                  result bit for bit, whatever `threads` is */
  int threads;                 /* threads that simulate (the calling one included, at
                                  most 256); <= 1: the calling thread only */
  double precision_lambda;     /* stop once the relative standard error of lambda ... */
  double precision_k;          /* ... and that of K are at most these; both <= 0: run
                                  to the work limit */
  long long max_cells;         /* work limit in dynamic-programming cells; <= 0: the
                                  default */
  double max_seconds;          /* time limit in seconds; <= 0: none. A run stopped by
                                  it depends on the machine's speed */
  double cutoff_scale;         /* islands are counted from the cutoff c where lambda c
                                  is about this; <= 0: the default 11 (for level
                                  splitting 8.5 to 11 by precision_k) */
  int table_length;            /* side of the simulated tables; 0: chosen from the
                                  cutoff (at least 128 when given) */
  const char *const *letters;  /* n letter names for messages, or null */
  score_lambda_progress_fn progress; /* called with the cells done and an estimate of
                                        the cells needed; non-zero stops the run */
  void *progress_data;         /* handed to `progress` */
  int estimator;               /* a score_lambda_gapped_estimator; default the cutoff
                                  count */
} score_lambda_gapped_config;

static inline void score_lambda_gapped_config_init(score_lambda_gapped_config *config) {
  config->size = sizeof *config;
  config->seed = 1;
  config->threads = 1;
  config->precision_lambda = SCORE_LAMBDA_GAPPED_DEFAULT_PRECISION_LAMBDA;
  config->precision_k = SCORE_LAMBDA_GAPPED_DEFAULT_PRECISION_K;
  config->max_cells = 0;
  config->max_seconds = 0;
  config->cutoff_scale = 0;
  config->table_length = 0;
  config->letters = 0;
  config->progress = 0;
  config->progress_data = 0;
  config->estimator = SCORE_LAMBDA_GAPPED_CUTOFF_COUNT;
}

/* What score_lambda_gapped_statistics found.
 *
 * ABI: this structure may grow at its end in later versions. Fill `size`
 * with score_lambda_gapped_result_init before the call; the library writes
 * only the fields that `size` covers. */
typedef struct score_lambda_gapped_result {
  size_t size;             /* sizeof (score_lambda_gapped_result) as the caller saw it */
  score_lambda_gapped_status status;
  double lambda;           /* OK, LIMIT_REACHED: the estimate; else -1 */
  double lambda_error;     /* its standard error (jackknife over the batches) */
  double k;                /* OK, LIMIT_REACHED: the estimate; else 0 */
  double k_error;          /* its standard error */
  double entropy;          /* OK, LIMIT_REACHED: H in nats per aligned pair, from the
                              lengths of the counted islands' alignments (lambda over the
                              slope of length on score); 0 when they do not give it */
  double cutoff;           /* the cutoff c: islands with a peak >= c were counted */
  double cutoff_scale;     /* lambda * cutoff */
  double ungapped_lambda;  /* lambda of the same scores without gaps (once the input is
                              valid), an upper bound of the gapped one */
  double growth;           /* the locality check: mean best score of a 4L x 4L table over
                              that of an L x L table (about 1.2-1.6 when local, near 4
                              when not) */
  long long cells;         /* dynamic-programming cells computed, the checks included */
  long long islands;       /* islands counted (peak >= cutoff, origin inside the margins) */
  long long batches;       /* independent batches (8 tables sharing one second sequence) */
  double area;             /* cells whose islands were counted */
  int table_length;        /* side of the tables */
  int margin;              /* rows and columns at each edge where no counted island starts */
  double seconds;          /* wall-clock time of the call */
  char message[256];       /* one line saying what happened, with values */
  int cutoff_low;          /* LIMIT_REACHED: 1 when the run stopped below the cutoff the
                              figures need (lambda * cutoff under 0.9 of the cutoff
                              scale). lambda and K are kept but biased: too low a cutoff
                              overstates lambda (about 2 % at lambda c = 7) and K (about
                              20 %); the message names both cutoffs */
  double cutoff_needed;    /* OK, LIMIT_REACHED, NOT_LOCAL at the transition: the cutoff
                              the figures need, cutoff scale / lambda rounded up; 0 when
                              no estimate gives it */
  double fit_cutoff;       /* the drift fit: the lowest cutoff of its window (`cutoff` is
                              the highest); 0 for the cutoff count */
  double entropy_error;    /* the standard error of `entropy` */
  long long replicates;    /* level splitting: the replicates that gave lambda; else 0 */
  long long split_cells;   /* level splitting: the cells they computed (part of `cells`) */
} score_lambda_gapped_result;

static inline void score_lambda_gapped_result_init(score_lambda_gapped_result *result) {
  size_t k;
  for (k = 0; k < sizeof *result; k++) ((unsigned char *)result)[k] = 0;
  result->size = sizeof *result;
  result->status = SCORE_LAMBDA_GAPPED_BAD_INPUT;
  result->lambda = -1;
  result->ungapped_lambda = -1;
}

/* Lambda and K of gapped local alignment (Smith-Waterman with affine gap
 * costs) of random sequences whose letters are drawn from p (first
 * sequence) and q (second), scored by the n x n row-major `scores` (whole
 * numbers) with gaps costing gap_open + gap_extend * k. They are estimated
 * from the peaks of the islands of simulated tables: the islands whose peak
 * reaches the cutoff c give lambda by maximum likelihood and K from their
 * number per cell (or, with config->estimator the drift fit, the islands
 * above a window of lower cutoffs, the drift with c fitted), with standard
 * errors from a jackknife over independent batches, never below what the
 * islands allow; H from the lengths of the counted islands' alignments.
 * With level splitting, lambda comes instead from the best scores of
 * alignments grown from one start (the rare high ones reached by
 * splitting, its error a jackknife over replicates) and K from the islands
 * above the cutoff that lambda asks for.
 * Scores on a coarser lattice than the gap costs are taken in blocks of
 * that lattice. The run goes on until both relative standard errors of
 * lambda and K reach the config's precision, or a limit. `config` may be null (the defaults). Fills
 * *out (as far as out->size covers) and returns the status; a null `out`,
 * or one whose size does not cover `status`, returns BAD_INPUT unwritten. */
SCORE_LAMBDA_API score_lambda_gapped_status score_lambda_gapped_statistics(
    const double *scores, int n, const double *p, const double *q, double gap_open,
    double gap_extend, const score_lambda_gapped_config *config, score_lambda_gapped_result *out);

/* Fixed text for a gapped status. */
SCORE_LAMBDA_API const char *score_lambda_gapped_status_message(score_lambda_gapped_status status);

/* ---- Scores in bits and E-values (Karlin and Altschul), from any lambda
 * and K: those of score_lambda_statistics or score_lambda_gapped_statistics,
 * or published ones. Both are
 * plain formulas: they print nothing, keep no state and never end the
 * process. ---- */

/* The bit score S' = (lambda S - ln K) / ln 2 of a raw score S, or NaN when
 * lambda or k is not a positive finite number or score is not finite. */
SCORE_LAMBDA_API double score_lambda_bit_score(double lambda, double k, double score);

/* The expected number E = K m n exp(-lambda S) of chance local alignments
 * scoring S or more between sequences of m and n letters, computed in that
 * order; or NaN when lambda, k, m or n is not a positive finite number or
 * score is not finite. E overflows to +inf for a score far below 0 and
 * underflows to 0 for one far above. */
SCORE_LAMBDA_API double score_lambda_evalue(double lambda, double k, double score, double m,
                                            double n);

#ifdef __cplusplus
}
#endif

#endif
