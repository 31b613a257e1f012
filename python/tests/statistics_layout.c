/* Prints the layout of the statistics result and of the config, one
 * "struct.field offset size" line per field and one "struct sizeof" line
 * per structure, for the test that holds the ctypes mirror to the C
 * compiler's layout. */
#include <stddef.h>
#include <stdio.h>

#include "score_lambda/score_lambda.h"

#define FIELD(type, name) \
  printf(#type "." #name " %zu %zu\n", offsetof(type, name), sizeof(((type *)0)->name))

int main(void) {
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
  printf("score_lambda_config %zu\n", sizeof(score_lambda_config));
  FIELD(score_lambda_config, size);
  FIELD(score_lambda_config, max_evaluations);
  FIELD(score_lambda_config, threads);
  FIELD(score_lambda_config, letters);
  FIELD(score_lambda_config, progress);
  FIELD(score_lambda_config, progress_data);
  return 0;
}
