// The published gapped figures of BLOSUM62 with the Robinson frequencies
// (Altschul, Bundschuh, Olsen and Hwa, Nucleic Acids Res. 29:351, 2001):
// within 1 % in lambda and 10 % in K (and in H, or within 3 of its errors
// for level splitting), by the cutoff count, by the drift fit and by level
// splitting. Labelled slow: a few seconds on 8 threads, tens of seconds on 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "gapped_fixtures.hpp"

namespace {

TEST(GappedPublished, Blosum62MatchesThePublishedFigures) {
  gapped_test::Scheme scheme = gapped_test::amino_robinson("BLOSUM62");
  struct Case {
    double open, extend, lambda, k, h;
    int estimator;
  } cases[] = {{11, 1, 0.267, 0.041, 0.14, SCORE_LAMBDA_GAPPED_CUTOFF_COUNT},
               {10, 1, 0.243, 0.024, 0.10, SCORE_LAMBDA_GAPPED_CUTOFF_COUNT},
               {11, 1, 0.267, 0.041, 0.14, SCORE_LAMBDA_GAPPED_DRIFT_FIT},
               {10, 1, 0.243, 0.024, 0.10, SCORE_LAMBDA_GAPPED_DRIFT_FIT},
               {11, 1, 0.267, 0.041, 0.14, SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING},
               {10, 1, 0.243, 0.024, 0.10, SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING}};
  for (const Case &c : cases) {
    score_lambda_gapped_config config;
    score_lambda_gapped_config_init(&config);
    config.estimator = c.estimator;
    config.seed = 2001;
    config.threads = 8;
    config.precision_lambda = 0.005;
    config.precision_k = 0.05;
    score_lambda_gapped_result r = gapped_test::gapped(scheme, c.open, c.extend, &config);
    ASSERT_EQ(r.status, SCORE_LAMBDA_GAPPED_OK) << r.message;
    EXPECT_EQ(r.fit_cutoff > 0, c.estimator == SCORE_LAMBDA_GAPPED_DRIFT_FIT) << r.message;
    EXPECT_EQ(r.replicates > 0, c.estimator == SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING) << r.message;
    std::printf("%s %g/%g: lambda %.4f +- %.4f, K %.4f +- %.4f, H %.4f +- %.4f, %.3g cells, "
                "%.1f s\n",
                c.estimator == SCORE_LAMBDA_GAPPED_DRIFT_FIT        ? "fit"
                : c.estimator == SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING ? "split"
                                                                     : "count",
                c.open, c.extend,
                r.lambda, r.lambda_error, r.k, r.k_error, r.entropy, r.entropy_error,
                static_cast<double>(r.cells), r.seconds);
    EXPECT_NEAR(r.lambda, c.lambda, 0.01 * c.lambda) << c.open << "/" << c.extend;
    EXPECT_NEAR(r.k, c.k, 0.1 * c.k) << c.open << "/" << c.extend;
    // Level splitting's tables run only as long as K needs, so its H (from
    // their islands) is rougher: within 3 of its errors.
    const double h_bound =
        c.estimator == SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING ? 3 * r.entropy_error : 0.1 * c.h;
    EXPECT_NEAR(r.entropy, c.h, h_bound) << c.open << "/" << c.extend;
  }
}

// The drift fit's errors match the spread of its estimates over 30 seeds
// on BLOSUM62 11/1 (6e9 cells each, about 1-2 % in lambda; 25 of the 30
// fit, the others fall back to the count): no exact figure is needed, as
// the spread is taken about the seeds' own mean, so this checks the errors,
// not the bias (the test above checks that). The ungapped limit cannot:
// there lambda(c) over the fit's window is flat within its noise and the
// fit falls back to the count. sum((x - mean)^2 / error^2) / (seeds - 1)
// is near 1 for honest errors: 1.17 (lambda) and 1.07 (K) with these
// seeds; 3.3 and 3.4 with the jackknife alone, before the fit's errors
// were held to those of the islands above its window.
TEST(GappedPublished, DriftFitErrorsMatchTheSpreadOverSeeds) {
  gapped_test::Scheme scheme = gapped_test::amino_robinson("BLOSUM62");
  const int seeds = 30;
  std::vector<score_lambda_gapped_result> runs;
  for (int seed = 1; seed <= seeds; seed++) {
    score_lambda_gapped_config config;
    score_lambda_gapped_config_init(&config);
    config.seed = static_cast<unsigned long long>(seed);
    config.threads = 8;
    config.precision_lambda = 0;
    config.precision_k = 0;
    config.max_cells = 6000000000;
    config.estimator = SCORE_LAMBDA_GAPPED_DRIFT_FIT;
    runs.push_back(gapped_test::gapped(scheme, 11, 1, &config));
    ASSERT_EQ(runs.back().status, SCORE_LAMBDA_GAPPED_OK) << runs.back().message;
  }
  double lambda_mean = 0, k_mean = 0;
  int fitted = 0;
  for (const score_lambda_gapped_result &r : runs) {
    lambda_mean += r.lambda / seeds;
    k_mean += r.k / seeds;
    if (r.fit_cutoff > 0) fitted++;
  }
  double lambda_square = 0, k_square = 0;
  for (const score_lambda_gapped_result &r : runs) {
    lambda_square += (r.lambda - lambda_mean) * (r.lambda - lambda_mean) /
                     (r.lambda_error * r.lambda_error);
    k_square += (r.k - k_mean) * (r.k - k_mean) / (r.k_error * r.k_error);
  }
  lambda_square /= seeds - 1;
  k_square /= seeds - 1;
  std::printf("drift fit over %d seeds (%d fitted): lambda %.4f, K %.4f; mean square z %.2f "
              "(lambda), %.2f (K)\n",
              seeds, fitted, lambda_mean, k_mean, lambda_square, k_square);
  EXPECT_GE(fitted, 25);
  EXPECT_GT(lambda_square, 0.5);
  EXPECT_LT(lambda_square, 1.6);
  EXPECT_GT(k_square, 0.5);
  EXPECT_LT(k_square, 1.6);
}

}  // namespace
