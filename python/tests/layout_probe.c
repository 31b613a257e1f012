/* Prints the layout of the public structures, one "struct.field offset size"
 * line per field and one "struct sizeof" line per structure, for the test
 * that holds the ctypes mirror to the C compiler's layout. */
#include <stddef.h>
#include <stdio.h>

#include "score_lambda/score_lambda.h"

/* Stringizes both arguments and joins them with the literals around them, so
   FIELD(score_lambda_candidate, lambda) prints with the format "score_lambda_candidate.lambda %zu
   %zu\n". The null pointer is never followed, because sizeof does not evaluate its operand. An
   array field reports its whole length in bytes, a pointer field only the width of the pointer.
   The semicolon comes from the place of use. */
#define FIELD(type, name) \
  printf(#type "." #name " %zu %zu\n", offsetof(type, name), sizeof(((type *)0)->name))

/* For each structure the sizeof line comes first, because padding after the last field shows up
   only in the total and in no offset. A field renamed or removed in the header stops the build
   here, but a newly added one is not printed until it gets a line of its own. */
int main(void) {
  /* score_lambda_result holds an array of these in place, so a change of this size also moves
     whatever follows that array there. */
  printf("score_lambda_candidate %zu\n", sizeof(score_lambda_candidate));
  FIELD(score_lambda_candidate, lambda);
  FIELD(score_lambda_candidate, letter);
  FIELD(score_lambda_candidate, side);
  FIELD(score_lambda_candidate, probability);
  FIELD(score_lambda_candidate, inverse_sum);
  printf("score_lambda_options %zu\n", sizeof(score_lambda_options));
  FIELD(score_lambda_options, max_evaluations);
  /* These offsets matter at run time too: score_lambda_solve_with reads max_evaluations only if
     the caller's size reaches the end of that field. With an offset of 8 and a width of 8, for
     example, size must be at least 16. */
  printf("score_lambda_config %zu\n", sizeof(score_lambda_config));
  FIELD(score_lambda_config, size);
  FIELD(score_lambda_config, max_evaluations);
  FIELD(score_lambda_config, threads);
  FIELD(score_lambda_config, letters);
  FIELD(score_lambda_config, progress);
  FIELD(score_lambda_config, progress_data);
  FIELD(score_lambda_config, max_statistics_work);
  printf("score_lambda_result %zu\n", sizeof(score_lambda_result));
  FIELD(score_lambda_result, status);
  FIELD(score_lambda_result, lambda);
  FIELD(score_lambda_result, upper_bound);
  FIELD(score_lambda_result, det_zeros);
  FIELD(score_lambda_result, zeros);
  FIELD(score_lambda_result, letter);
  FIELD(score_lambda_result, undetermined);
  FIELD(score_lambda_result, evaluations);
  /* After a successful solve the first n entries of p and q are filled, counted from 0; the slots
     beyond n keep the zeros that reset wrote. */
  FIELD(score_lambda_result, n);
  FIELD(score_lambda_result, p);
  FIELD(score_lambda_result, q);
  FIELD(score_lambda_result, relative_entropy);
  FIELD(score_lambda_result, expected_score);
  FIELD(score_lambda_result, n_candidates);
  /* Goes on counting after the array is full, whereas n_candidates stops at
     SCORE_LAMBDA_MAX_CANDIDATES, so the two can differ. */
  FIELD(score_lambda_result, candidates_found);
  FIELD(score_lambda_result, candidates);
  /* An array inside the structure: the size printed is the limit to which set_message cuts its
     text. */
  FIELD(score_lambda_result, message);
  printf("score_lambda_statistics_result %zu\n", sizeof(score_lambda_statistics_result));
  FIELD(score_lambda_statistics_result, size);
  FIELD(score_lambda_statistics_result, status);
  FIELD(score_lambda_statistics_result, lambda);
  FIELD(score_lambda_statistics_result, entropy);
  FIELD(score_lambda_statistics_result, entropy_bits);
  FIELD(score_lambda_statistics_result, k);
  FIELD(score_lambda_statistics_result, delta);
  FIELD(score_lambda_statistics_result, expected_score);
  FIELD(score_lambda_statistics_result, sigma);
  FIELD(score_lambda_statistics_result, sigma_terms);
  FIELD(score_lambda_statistics_result, sigma_bound);
  FIELD(score_lambda_statistics_result, letter);
  FIELD(score_lambda_statistics_result, side);
  FIELD(score_lambda_statistics_result, message);
  printf("score_lambda_matrix %zu\n", sizeof(score_lambda_matrix));
  FIELD(score_lambda_matrix, size);
  FIELD(score_lambda_matrix, status);
  FIELD(score_lambda_matrix, n);
  FIELD(score_lambda_matrix, letters);
  FIELD(score_lambda_matrix, scores);
  FIELD(score_lambda_matrix, n_left_out);
  FIELD(score_lambda_matrix, left_out_letters);
  FIELD(score_lambda_matrix, line);
  FIELD(score_lambda_matrix, field);
  FIELD(score_lambda_matrix, error_number);
  FIELD(score_lambda_matrix, message);
  printf("score_lambda_background %zu\n", sizeof(score_lambda_background));
  FIELD(score_lambda_background, size);
  FIELD(score_lambda_background, status);
  FIELD(score_lambda_background, kind);
  FIELD(score_lambda_background, name);
  FIELD(score_lambda_background, alphabet);
  FIELD(score_lambda_background, n);
  FIELD(score_lambda_background, letters);
  FIELD(score_lambda_background, frequencies);
  FIELD(score_lambda_background, line);
  FIELD(score_lambda_background, field);
  FIELD(score_lambda_background, error_number);
  FIELD(score_lambda_background, message);
  printf("score_lambda_frequencies %zu\n", sizeof(score_lambda_frequencies));
  FIELD(score_lambda_frequencies, size);
  FIELD(score_lambda_frequencies, status);
  FIELD(score_lambda_frequencies, n);
  FIELD(score_lambda_frequencies, frequencies);
  FIELD(score_lambda_frequencies, scale);
  FIELD(score_lambda_frequencies, sum);
  FIELD(score_lambda_frequencies, letter);
  FIELD(score_lambda_frequencies, message);
  printf("score_lambda_gapped_config %zu\n", sizeof(score_lambda_gapped_config));
  FIELD(score_lambda_gapped_config, size);
  FIELD(score_lambda_gapped_config, seed);
  FIELD(score_lambda_gapped_config, threads);
  FIELD(score_lambda_gapped_config, precision_lambda);
  FIELD(score_lambda_gapped_config, precision_k);
  FIELD(score_lambda_gapped_config, max_cells);
  FIELD(score_lambda_gapped_config, max_seconds);
  FIELD(score_lambda_gapped_config, cutoff_scale);
  FIELD(score_lambda_gapped_config, table_length);
  FIELD(score_lambda_gapped_config, letters);
  FIELD(score_lambda_gapped_config, progress);
  FIELD(score_lambda_gapped_config, progress_data);
  FIELD(score_lambda_gapped_config, estimator);
  printf("score_lambda_gapped_result %zu\n", sizeof(score_lambda_gapped_result));
  FIELD(score_lambda_gapped_result, size);
  FIELD(score_lambda_gapped_result, status);
  FIELD(score_lambda_gapped_result, lambda);
  FIELD(score_lambda_gapped_result, lambda_error);
  FIELD(score_lambda_gapped_result, k);
  FIELD(score_lambda_gapped_result, k_error);
  FIELD(score_lambda_gapped_result, entropy);
  FIELD(score_lambda_gapped_result, cutoff);
  FIELD(score_lambda_gapped_result, cutoff_scale);
  FIELD(score_lambda_gapped_result, ungapped_lambda);
  FIELD(score_lambda_gapped_result, growth);
  FIELD(score_lambda_gapped_result, cells);
  FIELD(score_lambda_gapped_result, islands);
  FIELD(score_lambda_gapped_result, batches);
  FIELD(score_lambda_gapped_result, area);
  FIELD(score_lambda_gapped_result, table_length);
  FIELD(score_lambda_gapped_result, margin);
  FIELD(score_lambda_gapped_result, seconds);
  FIELD(score_lambda_gapped_result, message);
  /* offsetof works from the field's name, so the order of these lines need not follow the
     declaration; a line may be added anywhere in its group. */
  FIELD(score_lambda_gapped_result, cutoff_low);
  FIELD(score_lambda_gapped_result, cutoff_needed);
  FIELD(score_lambda_gapped_result, fit_cutoff);
  FIELD(score_lambda_gapped_result, entropy_error);
  /* The limits are printed as a name and one value, without an offset. SCORE_LAMBDA_MAX_ALPHABET
     is the largest n that valid_input accepts, and the other two cap how many candidates and zeros
     a result stores. The %d format needs each of them to be of type int. */
  printf("SCORE_LAMBDA_MAX_ALPHABET %d\n", SCORE_LAMBDA_MAX_ALPHABET);
  printf("SCORE_LAMBDA_MAX_CANDIDATES %d\n", SCORE_LAMBDA_MAX_CANDIDATES);
  printf("SCORE_LAMBDA_MAX_ZEROS_LISTED %d\n", SCORE_LAMBDA_MAX_ZEROS_LISTED);
  return 0;
}
