/* Solves a 4 x 4 nucleotide matrix through the installed header and
 * library, and prints the status and lambda. Exit status 0 on a lambda. */
#include <stdio.h>

#include <score_lambda/score_lambda.h>

int main(void) {
  const double scores[16] = {5, -4, -4, -4, -4, 5, -4, -4, -4, -4, 5, -4, -4, -4, -4, 5};
  score_lambda_result result;
  score_lambda_status status = score_lambda_solve(scores, 4, NULL, &result);
  printf("%s: %.17g\n", score_lambda_status_message(status), result.lambda);
  return status == SCORE_LAMBDA_OK ? 0 : 1;
}
