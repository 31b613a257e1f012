/* Prints the layout of the public structures, one "struct.field offset size"
 * line per field and one "struct sizeof" line per structure, for the test
 * that holds the ctypes mirror to the C compiler's layout. */
#include <stddef.h>
#include <stdio.h>

#include "score_lambda/score_lambda.h"

#define FIELD(type, name) \
  printf(#type "." #name " %zu %zu\n", offsetof(type, name), sizeof(((type *)0)->name))

int main(void) {
  printf("score_lambda_candidate %zu\n", sizeof(score_lambda_candidate));
  FIELD(score_lambda_candidate, lambda);
  FIELD(score_lambda_candidate, letter);
  FIELD(score_lambda_candidate, side);
  FIELD(score_lambda_candidate, probability);
  FIELD(score_lambda_candidate, inverse_sum);
  printf("score_lambda_options %zu\n", sizeof(score_lambda_options));
  FIELD(score_lambda_options, max_evaluations);
  printf("score_lambda_config %zu\n", sizeof(score_lambda_config));
  FIELD(score_lambda_config, size);
  FIELD(score_lambda_config, max_evaluations);
  FIELD(score_lambda_config, threads);
  FIELD(score_lambda_config, letters);
  FIELD(score_lambda_config, progress);
  FIELD(score_lambda_config, progress_data);
  printf("score_lambda_result %zu\n", sizeof(score_lambda_result));
  FIELD(score_lambda_result, status);
  FIELD(score_lambda_result, lambda);
  FIELD(score_lambda_result, upper_bound);
  FIELD(score_lambda_result, det_zeros);
  FIELD(score_lambda_result, zeros);
  FIELD(score_lambda_result, letter);
  FIELD(score_lambda_result, undetermined);
  FIELD(score_lambda_result, evaluations);
  FIELD(score_lambda_result, n);
  FIELD(score_lambda_result, p);
  FIELD(score_lambda_result, q);
  FIELD(score_lambda_result, relative_entropy);
  FIELD(score_lambda_result, expected_score);
  FIELD(score_lambda_result, n_candidates);
  FIELD(score_lambda_result, candidates_found);
  FIELD(score_lambda_result, candidates);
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
  printf("SCORE_LAMBDA_MAX_ALPHABET %d\n", SCORE_LAMBDA_MAX_ALPHABET);
  printf("SCORE_LAMBDA_MAX_CANDIDATES %d\n", SCORE_LAMBDA_MAX_CANDIDATES);
  printf("SCORE_LAMBDA_MAX_ZEROS_LISTED %d\n", SCORE_LAMBDA_MAX_ZEROS_LISTED);
  return 0;
}
