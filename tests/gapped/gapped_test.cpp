// score_lambda_gapped_statistics: the ungapped limit against the exact
// figures, the honesty of the standard errors, reproducibility across
// thread counts, the regime verdict, limits, cancelling and every status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gapped_fixtures.hpp"

namespace {

using gapped_test::amino_robinson;
using gapped_test::dna_uniform;
using gapped_test::gapped;
using gapped_test::Scheme;
using gapped_test::ungapped;

// A run sized for tests: small tables, a work limit instead of a precision.
score_lambda_gapped_config test_config(unsigned long long seed, long long cells, double scale,
                                       int length, int threads) {
  score_lambda_gapped_config c;
  score_lambda_gapped_config_init(&c);
  c.seed = seed;
  c.max_cells = cells;
  c.precision_lambda = 0;
  c.precision_k = 0;
  c.cutoff_scale = scale;
  c.table_length = length;
  c.threads = threads;
  return c;
}

// Gaps that cost more than any table's best score never open: the gapped
// figures are the ungapped ones, which score_lambda_statistics gives
// exactly. Within 3 standard errors, at a cutoff scale of 8 (where the
// ungapped cutoff bias is well below these errors), by the cutoff count,
// and by the drift fit, which here falls back to the count: in the
// ungapped limit at this size lambda(c) over the fit's window is flat within
// its noise, so the data do not fix the drift's rate; and DNAFULL's +5/-4
// makes lambda(c) oscillate with c, which the fit sees as a misfit.
// Scores on a lattice of 4 (+4, -4, -8) with gap costs on one of 1: the
// peaks keep to multiples of 4, which a tail taken score by score reads as
// a lambda about twice too high; the fit does not take such scores. Level
// splitting's walkers here are the random walk of the scores of one
// diagonal, whose best score's tail has the ungapped lambda exactly.
TEST(Gapped, WithGapsTooDearToOpenTheFiguresAreTheUngappedOnes) {
  const Scheme lattice_of_four{{4, -4, -8, -4, -4, 4, -4, -8, -8, -4, 4, -4, -4, -8, -4, 4},
                               {0.25, 0.25, 0.25, 0.25}};
  struct Case {
    const char *label;
    Scheme scheme;
    int estimator;
    const char *fallback;  // what the message says of the drift fit
  } cases[] = {
      {"BLOSUM62, Robinson, count", amino_robinson("BLOSUM62"), SCORE_LAMBDA_GAPPED_CUTOFF_COUNT,
       nullptr},
      {"DNAFULL, uniform, count", dna_uniform(), SCORE_LAMBDA_GAPPED_CUTOFF_COUNT, nullptr},
      {"BLOSUM62, Robinson, fit", amino_robinson("BLOSUM62"), SCORE_LAMBDA_GAPPED_DRIFT_FIT,
       "too few islands to fix the drift"},
      {"DNAFULL, uniform, fit", dna_uniform(), SCORE_LAMBDA_GAPPED_DRIFT_FIT, "oscillates"},
      {"lattice of 4, count", lattice_of_four, SCORE_LAMBDA_GAPPED_CUTOFF_COUNT, nullptr},
      {"lattice of 4, fit", lattice_of_four, SCORE_LAMBDA_GAPPED_DRIFT_FIT, "coarser lattice"},
      {"BLOSUM62, Robinson, split", amino_robinson("BLOSUM62"),
       SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING, "level splitting"},
      {"DNAFULL, uniform, split", dna_uniform(), SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING,
       "level splitting"},
      {"lattice of 4, split", lattice_of_four, SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING,
       "level splitting"}};
  for (const Case &c : cases) {
    score_lambda_statistics_result exact = ungapped(c.scheme);
    ASSERT_EQ(exact.status, SCORE_LAMBDA_STATISTICS_OK) << c.label;
    score_lambda_gapped_config config = test_config(3, 600000000, 8, 768, 2);
    config.estimator = c.estimator;
    if (c.estimator == SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING) {
      // Its walkers reach this lambda's precision fast here; K's target
      // keeps islands enough for H.
      config.precision_lambda = 0.003;
      config.precision_k = 0.02;
    }
    score_lambda_gapped_result r = gapped(c.scheme, 10000, 1, &config);
    ASSERT_EQ(r.status, SCORE_LAMBDA_GAPPED_OK) << c.label << ": " << r.message;
    std::printf("%s: lambda %.5f +- %.5f (exact %.5f), K %.5f +- %.5f (exact %.5f), H %.5f +- "
                "%.5f (exact %.5f)\n",
                c.label, r.lambda, r.lambda_error, exact.lambda, r.k, r.k_error, exact.k,
                r.entropy, r.entropy_error, exact.entropy);
    EXPECT_NEAR(r.lambda, exact.lambda, 3 * r.lambda_error) << c.label;
    EXPECT_NEAR(r.k, exact.k, 3 * r.k_error) << c.label;
    EXPECT_NEAR(r.entropy, exact.entropy, 3 * r.entropy_error) << c.label;
    EXPECT_LT(r.lambda_error, 0.02 * r.lambda) << c.label;
    EXPECT_LT(r.k_error, 0.2 * r.k) << c.label;
    EXPECT_EQ(r.ungapped_lambda, exact.lambda) << c.label;
    EXPECT_NEAR(r.cutoff_scale, 8, 0.6) << c.label;
    EXPECT_EQ(r.fit_cutoff, 0) << c.label;
    EXPECT_EQ(r.replicates > 0, c.estimator == SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING) << c.label;
    EXPECT_EQ(r.split_cells > 0, r.replicates > 0) << c.label;
    if (c.fallback != nullptr) {
      EXPECT_NE(std::strstr(r.message, c.fallback), nullptr) << c.label << ": " << r.message;
    }
  }
}

// Over 30 seeds of the ungapped limit the estimates scatter about the exact
// figures as their standard errors say: z = (estimate - exact) / error has
// a mean square near 1 and no value beyond 3.5 (4 for H), for lambda, K
// and H, by the cutoff count, by the drift fit asked for (which at this
// size cannot fix the drift's rate and falls back to the count: the
// fallback keeps its honesty) and by level splitting (whose K carries the
// splitting's lambda error times the cutoff; its tables here hold too few
// islands for H, which it then leaves out).
// The bounds hold for these seeds (mean squares printed); a jackknife error
// that missed the spread, or a biased estimate, would give a mean square far
// from 1.
TEST(Gapped, StandardErrorsMatchTheSpreadOverSeeds) {
  Scheme scheme = amino_robinson("BLOSUM62");
  score_lambda_statistics_result exact = ungapped(scheme);
  struct Case {
    const char *label;
    int estimator;
  } cases[] = {{"count", SCORE_LAMBDA_GAPPED_CUTOFF_COUNT},
               {"fit", SCORE_LAMBDA_GAPPED_DRIFT_FIT},
               {"split", SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING}};
  for (const Case &c : cases) {
    double lambda_square = 0, k_square = 0, h_square = 0;
    const int seeds = 30;
    const bool with_h = c.estimator != SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING;
    int fitted = 0;
    for (int seed = 1; seed <= seeds; seed++) {
      score_lambda_gapped_config config = test_config(seed, 60000000, 8, 320, 2);
      config.estimator = c.estimator;
      score_lambda_gapped_result r = gapped(scheme, 10000, 1, &config);
      ASSERT_EQ(r.status, SCORE_LAMBDA_GAPPED_OK) << c.label << ": " << r.message;
      if (r.fit_cutoff > 0) fitted++;
      double z_lambda = (r.lambda - exact.lambda) / r.lambda_error;
      double z_k = (r.k - exact.k) / r.k_error;
      if (!with_h) {
        EXPECT_LT(r.islands, 1000) << c.label << ", seed " << seed;
        EXPECT_EQ(r.entropy, 0) << c.label << ", seed " << seed;
      } else {
        // H is lambda over a slope, a ratio with a heavier tail from a few
        // hundred islands: one seed of 30 lies at 3.55.
        double z_h = (r.entropy - exact.entropy) / r.entropy_error;
        EXPECT_LT(std::fabs(z_h), 4) << c.label << ", seed " << seed;
        h_square += z_h * z_h;
      }
      EXPECT_LT(std::fabs(z_lambda), 3.5) << c.label << ", seed " << seed;
      EXPECT_LT(std::fabs(z_k), 3.5) << c.label << ", seed " << seed;
      lambda_square += z_lambda * z_lambda;
      k_square += z_k * z_k;
    }
    std::printf("%s: mean square z %.2f (lambda), %.2f (K); %d of %d seeds fitted\n", c.label,
                lambda_square / seeds, k_square / seeds, fitted, seeds);
    EXPECT_GT(lambda_square / seeds, 0.5) << c.label;
    EXPECT_LT(lambda_square / seeds, 1.6) << c.label;
    EXPECT_GT(k_square / seeds, 0.5) << c.label;
    EXPECT_LT(k_square / seeds, 1.6) << c.label;
    if (with_h) {
      std::printf("%s: mean square z %.2f (H)\n", c.label, h_square / seeds);
      EXPECT_GT(h_square / seeds, 0.5) << c.label;
      EXPECT_LT(h_square / seeds, 1.6) << c.label;
    }
  }
}

// The same seed gives the same result bit for bit on 1 and 4 threads (and a
// precision target stops both at the same round); another seed differs. By
// each estimator (the drift fit here fixes its drift and stops on its own
// errors; level splitting's replicates run several to a round).
TEST(Gapped, ResultsDependOnTheSeedAloneNotOnTheThreads) {
  Scheme scheme = amino_robinson("BLOSUM62");
  for (int estimator : {SCORE_LAMBDA_GAPPED_CUTOFF_COUNT, SCORE_LAMBDA_GAPPED_DRIFT_FIT,
                        SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING}) {
    score_lambda_gapped_config one = test_config(11, 800000000, 6, 512, 1);
    // Level splitting reaches 2 % with its fewest replicates.
    one.precision_lambda = estimator == SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING ? 0.004 : 0.02;
    one.estimator = estimator;
    score_lambda_gapped_config four = one;
    four.threads = 4;
    score_lambda_gapped_config other = one;
    other.seed = 12;
    score_lambda_gapped_result a = gapped(scheme, 11, 1, &one);
    score_lambda_gapped_result b = gapped(scheme, 11, 1, &four);
    score_lambda_gapped_result c = gapped(scheme, 11, 1, &other);
    ASSERT_EQ(a.status, SCORE_LAMBDA_GAPPED_OK) << estimator << ": " << a.message;
    EXPECT_EQ(b.status, a.status) << estimator;
    // More than one round (of batches, or of level splitting's replicates).
    EXPECT_GT(estimator == SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING ? a.replicates : a.batches, 16)
        << estimator;
    EXPECT_EQ(a.batches, b.batches) << estimator;
    EXPECT_EQ(std::memcmp(&a.lambda, &b.lambda, sizeof a.lambda), 0) << estimator;
    EXPECT_EQ(std::memcmp(&a.k, &b.k, sizeof a.k), 0) << estimator;
    EXPECT_EQ(std::memcmp(&a.lambda_error, &b.lambda_error, sizeof a.lambda_error), 0)
        << estimator;
    EXPECT_EQ(std::memcmp(&a.k_error, &b.k_error, sizeof a.k_error), 0) << estimator;
    EXPECT_EQ(a.cells, b.cells) << estimator;
    EXPECT_EQ(a.islands, b.islands) << estimator;
    EXPECT_EQ(a.cutoff, b.cutoff) << estimator;
    EXPECT_EQ(a.fit_cutoff, b.fit_cutoff) << estimator;
    EXPECT_EQ(a.fit_cutoff > 0, estimator == SCORE_LAMBDA_GAPPED_DRIFT_FIT) << a.message;
    EXPECT_EQ(a.replicates, b.replicates) << estimator;
    EXPECT_EQ(a.split_cells, b.split_cells) << estimator;
    EXPECT_NE(a.lambda, c.lambda) << estimator;
  }
}

// BLOSUM62 with gaps of 6/1 or 5/1 is global: the best score grows like the
// length and the run says so instead of giving figures; 11/1 and 8/1 are
// local (here the work limit stops them after their first round).
TEST(Gapped, WeakGapCostsAreNotLocal) {
  Scheme scheme = amino_robinson("BLOSUM62");
  struct Case {
    double open, extend;
    bool local;
  } cases[] = {{5, 1, false}, {6, 1, false}, {8, 1, true}, {11, 1, true}};
  for (const Case &c : cases) {
    score_lambda_gapped_config config = test_config(1, 1, 0, 256, 2);
    score_lambda_gapped_result r = gapped(scheme, c.open, c.extend, &config);
    EXPECT_EQ(r.status == SCORE_LAMBDA_GAPPED_NOT_LOCAL, !c.local)
        << c.open << "/" << c.extend << ": " << r.message;
    if (!c.local) {
      EXPECT_GT(r.growth, 2.2);
      EXPECT_EQ(r.lambda, -1);
      EXPECT_NE(std::strstr(r.message, "not local"), nullptr) << r.message;
    } else {
      EXPECT_LT(r.growth, 2.2);
    }
  }
}

// A precision the work limit cannot reach: LIMIT_REACHED, with the figures
// and errors reached. At least 4 batches run.
TEST(Gapped, AWorkLimitShortOfThePrecisionGivesWhatItReached) {
  Scheme scheme = amino_robinson("BLOSUM62");
  score_lambda_gapped_config config = test_config(5, 1, 0, 512, 2);
  config.precision_lambda = 0.001;
  score_lambda_gapped_result r = gapped(scheme, 11, 1, &config);
  ASSERT_EQ(r.status, SCORE_LAMBDA_GAPPED_LIMIT_REACHED) << r.message;
  EXPECT_GT(r.lambda, 0);
  EXPECT_GT(r.lambda_error, 0.001 * r.lambda);
  EXPECT_EQ(r.batches, 4);
  EXPECT_NE(std::strstr(r.message, "work limit reached"), nullptr) << r.message;
}

// Where the run stops decides whether its figures can be trusted: a limit
// that stops it below lambda c of about 11 keeps the figures but flags
// them (8/1 in small tables, where few islands reach the cutoff), and
// BLOSUM62 with 7/1, at the transition between local and global, gets a
// verdict instead of a lambda near 0 and the huge cutoff it would ask for.
TEST(Gapped, ALowCutoffIsFlaggedAndTheTransitionSaid) {
  Scheme scheme = amino_robinson("BLOSUM62");
  struct Case {
    double open;
    score_lambda_gapped_status status;
    int cutoff_low;
    const char *message;
  } cases[] = {
      {11, SCORE_LAMBDA_GAPPED_LIMIT_REACHED, 0, "work limit reached: lambda"},
      {8, SCORE_LAMBDA_GAPPED_LIMIT_REACHED, 1, "the figures need"},
      {7, SCORE_LAMBDA_GAPPED_NOT_LOCAL, 0, "at the transition between local and global"},
  };
  for (const Case &c : cases) {
    score_lambda_gapped_config config = test_config(1, 1, 0, 2048, 2);
    config.precision_lambda = 0.001;
    score_lambda_gapped_result r = gapped(scheme, c.open, 1, &config);
    EXPECT_EQ(r.status, c.status) << c.open << "/1: " << r.message;
    EXPECT_EQ(r.cutoff_low, c.cutoff_low) << c.open << "/1: " << r.message;
    EXPECT_NE(std::strstr(r.message, c.message), nullptr) << r.message;
    EXPECT_LT(r.growth, 2.2) << c.open << "/1";
    if (c.cutoff_low != 0 || c.status == SCORE_LAMBDA_GAPPED_NOT_LOCAL) {
      EXPECT_LT(r.cutoff_scale, 0.9 * 11) << c.open << "/1";
      EXPECT_GT(r.cutoff_needed, r.cutoff) << c.open << "/1";
    } else {
      EXPECT_GE(r.cutoff_scale, 0.9 * 11) << r.message;
    }
    EXPECT_EQ(r.lambda > 0, c.status != SCORE_LAMBDA_GAPPED_NOT_LOCAL) << r.message;
  }
}

// A run stopped with few islands (4 batches of small tables) cannot know
// its errors from the jackknife alone: 4 nearly alike batches can give an
// error near 0. The errors reported are never below what N islands allow:
// 2 sinh(lambda / 2) / sqrt(N) for lambda (the spread of the geometric
// tail's estimate) and K / sqrt(N) for K (the Poisson spread of N alone).
TEST(Gapped, ErrorsFromFewIslandsAreNoSmallerThanTheIslandsAllow) {
  Scheme scheme = amino_robinson("BLOSUM62");
  struct Case {
    const char *label;
    int estimator;
    double open;
  } cases[] = {{"count, ungapped", SCORE_LAMBDA_GAPPED_CUTOFF_COUNT, 10000},
               {"count, 11/1", SCORE_LAMBDA_GAPPED_CUTOFF_COUNT, 11},
               {"fit, 11/1", SCORE_LAMBDA_GAPPED_DRIFT_FIT, 11}};
  for (const Case &c : cases)
    for (int seed = 1; seed <= 8; seed++) {
      score_lambda_gapped_config config = test_config(seed, 1, 0, 256, 1);
      config.estimator = c.estimator;
      score_lambda_gapped_result r = gapped(scheme, c.open, 1, &config);
      if (r.lambda <= 0) continue;  // too few islands for any figure
      const double n = static_cast<double>(r.islands);
      const double lattice_lambda = r.lambda;  // the scores' divisor is 1
      EXPECT_GE(r.lambda_error, 0.999999 * 2 * std::sinh(lattice_lambda / 2) / std::sqrt(n))
          << c.label << ", seed " << seed << ": " << r.message;
      EXPECT_GE(r.k_error, 0.999999 * r.k / std::sqrt(n))
          << c.label << ", seed " << seed << ": " << r.message;
    }
}

int cancel_at_once(long long, long long, void *calls) {
  ++*static_cast<int *>(calls);
  return 1;
}

TEST(Gapped, TheProgressCallbackCancels) {
  Scheme scheme = amino_robinson("BLOSUM62");
  score_lambda_gapped_config config = test_config(5, 0, 0, 256, 1);
  int calls = 0;
  config.progress = cancel_at_once;
  config.progress_data = &calls;
  score_lambda_gapped_result r = gapped(scheme, 11, 1, &config);
  EXPECT_EQ(r.status, SCORE_LAMBDA_GAPPED_CANCELLED);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.lambda, -1);
}

// Every status the input decides, with the message it gives.
TEST(Gapped, BadInputAndUnfitScoringGetTheirStatus) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Scheme good = dna_uniform();
  Scheme fractional = good, too_large = good, not_finite = good, all_negative = good,
         positive_mean = good, bad_frequency = good;
  fractional.scores[1] = -3.5;
  too_large.scores[0] = 1001;
  not_finite.scores[2] = nan;
  for (double &s : all_negative.scores) s = -1;
  for (double &s : positive_mean.scores) s = 1;
  bad_frequency.p[0] = -0.25;
  struct Case {
    const char *label;
    const Scheme *scheme;
    double open, extend;
    score_lambda_gapped_status status;
    const char *message;
  } cases[] = {
      {"fractional score", &fractional, 10, 1, SCORE_LAMBDA_GAPPED_BAD_INPUT, "whole numbers"},
      {"score beyond 1000", &too_large, 10, 1, SCORE_LAMBDA_GAPPED_BAD_INPUT, "whole numbers"},
      {"score NaN", &not_finite, 10, 1, SCORE_LAMBDA_GAPPED_BAD_INPUT, "whole numbers"},
      {"negative open", &good, -1, 1, SCORE_LAMBDA_GAPPED_BAD_INPUT, "gap open cost is -1"},
      {"fractional open", &good, 10.5, 1, SCORE_LAMBDA_GAPPED_BAD_INPUT, "gap open cost"},
      {"extend 0", &good, 10, 0, SCORE_LAMBDA_GAPPED_BAD_INPUT, "gap extension cost is 0"},
      {"extend NaN", &good, 10, nan, SCORE_LAMBDA_GAPPED_BAD_INPUT, "gap extension cost"},
      {"negative frequency", &bad_frequency, 10, 1, SCORE_LAMBDA_GAPPED_BAD_INPUT, "negative"},
      {"no positive score", &all_negative, 10, 1, SCORE_LAMBDA_GAPPED_NO_POSITIVE_SCORE, ""},
      {"positive mean", &positive_mean, 10, 1, SCORE_LAMBDA_GAPPED_NOT_LOCAL, ""},
  };
  for (const Case &c : cases) {
    score_lambda_gapped_config config = test_config(1, 1, 0, 256, 1);
    score_lambda_gapped_result r = gapped(*c.scheme, c.open, c.extend, &config);
    EXPECT_EQ(r.status, c.status) << c.label << ": " << r.message;
    EXPECT_NE(std::strstr(r.message, c.message), nullptr) << c.label << ": " << r.message;
    EXPECT_EQ(r.lambda, -1) << c.label;
  }
}

// Pointers, sizes and settings out of range.
TEST(Gapped, BadCallsAreRefused) {
  Scheme s = dna_uniform();
  score_lambda_gapped_result r;
  score_lambda_gapped_result_init(&r);
  const double *p = s.p.data();
  EXPECT_EQ(score_lambda_gapped_statistics(nullptr, 4, p, p, 10, 1, nullptr, &r),
            SCORE_LAMBDA_GAPPED_BAD_INPUT);
  EXPECT_EQ(score_lambda_gapped_statistics(s.scores.data(), 4, nullptr, p, 10, 1, nullptr, &r),
            SCORE_LAMBDA_GAPPED_BAD_INPUT);
  EXPECT_EQ(score_lambda_gapped_statistics(s.scores.data(), 0, p, p, 10, 1, nullptr, &r),
            SCORE_LAMBDA_GAPPED_BAD_INPUT);
  EXPECT_EQ(score_lambda_gapped_statistics(s.scores.data(), 4, p, p, 10, 1, nullptr, nullptr),
            SCORE_LAMBDA_GAPPED_BAD_INPUT);
  score_lambda_gapped_result small;
  score_lambda_gapped_result_init(&small);
  small.size = 4;
  small.status = SCORE_LAMBDA_GAPPED_CANCELLED;
  EXPECT_EQ(score_lambda_gapped_statistics(s.scores.data(), 4, p, p, 10, 1, nullptr, &small),
            SCORE_LAMBDA_GAPPED_BAD_INPUT);
  EXPECT_EQ(small.status, SCORE_LAMBDA_GAPPED_CANCELLED);  // not written
  struct Setting {
    const char *label;
    void (*set)(score_lambda_gapped_config *);
    const char *message;
  } settings[] = {
      {"config size", [](score_lambda_gapped_config *c) { c->size = 2; }, "config size"},
      {"table length", [](score_lambda_gapped_config *c) { c->table_length = 50; }, "table length"},
      {"cutoff scale", [](score_lambda_gapped_config *c) { c->cutoff_scale = 40; }, "cutoff scale"},
      {"estimator", [](score_lambda_gapped_config *c) { c->estimator = 3; }, "estimator 3"},
      {"precision NaN",
       [](score_lambda_gapped_config *c) { c->precision_k = std::nan(""); }, "not a number"},
  };
  for (const Setting &setting : settings) {
    score_lambda_gapped_config config = test_config(1, 1, 0, 256, 1);
    setting.set(&config);
    r = gapped(s, 10, 1, &config);
    EXPECT_EQ(r.status, SCORE_LAMBDA_GAPPED_BAD_INPUT) << setting.label;
    EXPECT_NE(std::strstr(r.message, setting.message), nullptr) << setting.label << ": " << r.message;
  }
  EXPECT_STREQ(score_lambda_gapped_status_message(SCORE_LAMBDA_GAPPED_NOT_LOCAL),
               "the scoring is not in the local regime");
}

}  // namespace
