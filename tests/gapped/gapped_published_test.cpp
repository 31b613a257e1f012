// The published gapped figures of BLOSUM62 with the Robinson frequencies
// (Altschul, Bundschuh, Olsen and Hwa, Nucleic Acids Res. 29:351, 2001):
// within 1 % in lambda and 10 % in K, by the cutoff count and by the drift
// fit. Labelled slow: a few seconds on 8 threads, tens of seconds on 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "gapped_fixtures.hpp"

namespace {

TEST(GappedPublished, Blosum62MatchesThePublishedFigures) {
  gapped_test::Scheme scheme = gapped_test::amino_robinson("BLOSUM62");
  struct Case {
    double open, extend, lambda, k;
    int estimator;
  } cases[] = {{11, 1, 0.267, 0.041, SCORE_LAMBDA_GAPPED_CUTOFF_COUNT},
               {10, 1, 0.243, 0.024, SCORE_LAMBDA_GAPPED_CUTOFF_COUNT},
               {11, 1, 0.267, 0.041, SCORE_LAMBDA_GAPPED_DRIFT_FIT},
               {10, 1, 0.243, 0.024, SCORE_LAMBDA_GAPPED_DRIFT_FIT}};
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
    std::printf("%s %g/%g: lambda %.4f +- %.4f, K %.4f +- %.4f, %.3g cells, %.1f s\n",
                c.estimator == SCORE_LAMBDA_GAPPED_DRIFT_FIT ? "fit" : "count", c.open, c.extend,
                r.lambda, r.lambda_error, r.k, r.k_error, static_cast<double>(r.cells), r.seconds);
    EXPECT_NEAR(r.lambda, c.lambda, 0.01 * c.lambda) << c.open << "/" << c.extend;
    EXPECT_NEAR(r.k, c.k, 0.1 * c.k) << c.open << "/" << c.extend;
  }
}

}  // namespace
