/* score_lambda: the scale factor lambda of a substitution score matrix.
 *
 * Lambda is the positive number at which E = exp(lambda * S) is invertible,
 * the entries of E^-1 sum to 1, and the column and row sums of E^-1 (the
 * letter probabilities that S implies) are all non-negative. */
#ifndef SCORE_LAMBDA_SCORE_LAMBDA_H
#define SCORE_LAMBDA_SCORE_LAMBDA_H

#ifdef __cplusplus
extern "C" {
#endif

/* Lambda of the 20 x 20 score matrix in Matrix[0..399] (row-major: row i,
 * column j at Matrix[i * 20 + j]), or -1 when there is none. Prints
 * "Calculated Lambda: %lf\n" on standard output. N is not read. The block is
 * only read. Not reentrant: calls must not overlap within one process. Ends
 * the process (exit status 1) on the fatal conditions listed in the README. */
double process_array(const double *Matrix, int N);

#ifdef __cplusplus
}
#endif

#endif
