/* Preloaded into score-lambda by the progress test: score_lambda_solve_with
 * first reports progress for about a second and a half, as a slow solve
 * would, then hands the call to the library. It stands in for a library
 * whose solver reports progress, so that the tool's display can be tested
 * end to end. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <time.h>

#include "score_lambda/score_lambda.h"

enum { kReports = 15, kEvaluationsPerReport = 100 };
static const long kNanosecondsBetweenReports = 100000000L;

typedef score_lambda_status (*solve_with_fn)(const double *, int, const score_lambda_config *,
                                             score_lambda_result *);

score_lambda_status score_lambda_solve_with(const double *scores, int n,
                                            const score_lambda_config *config,
                                            score_lambda_result *out) {
  if (config != 0 && config->progress != 0) {
    for (int k = 1; k <= kReports; k++) {
      struct timespec pause = {0, kNanosecondsBetweenReports};
      nanosleep(&pause, 0);
      config->progress((long long)k * kEvaluationsPerReport,
                       (long long)kReports * kEvaluationsPerReport, config->progress_data);
    }
  }
  solve_with_fn real = (solve_with_fn)dlsym(RTLD_NEXT, "score_lambda_solve_with");
  return real(scores, n, config, out);
}
