/*
 * Builds the scoring schemes the gapped tests run on and wraps the two statistics entries. Each
 * builder pairs a score matrix with letter frequencies in the same letter order, and n() follows
 * from the frequency count. The wrappers initialise a result, pass the one frequency vector for
 * both sequences and return the result whatever its status, so callers check it.
 */
#include "gapped_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bundled_matrix.hpp"
#include "support/matrix_file.hpp"

namespace gapped_test {

Scheme amino_robinson(const std::string &matrix) {
  Scheme s;
  test_support::ScoreBlock block = test_support::bundled(matrix);
  s.scores.assign(block.begin(), block.end());
  score_lambda_background b;
  score_lambda_background_init(&b);
  EXPECT_EQ(score_lambda_read_background("robinson", &b), SCORE_LAMBDA_READ_OK) << b.message;
  std::vector<std::string> names;
  std::vector<const char *> letters;
  for (int i = 0; i < test_support::kAmino; i++)
    names.push_back(std::string(1, test_support::kAminoOrder[i]));
  // Pointers are taken only once names is complete, since growing the vector could move short
  // strings and leave them dangling.
  for (const std::string &name : names) letters.push_back(name.c_str());
  score_lambda_frequencies f;
  score_lambda_frequencies_init(&f);
  EXPECT_EQ(score_lambda_background_fit(&b, letters.data(), test_support::kAmino, &f),
            SCORE_LAMBDA_READ_OK)
      << f.message;
  score_lambda_background_free(&b);
  // The expectation above does not stop the test, so a failed fit falls back to 1/20 = 0.05 per
  // letter, keeping n() at 20 to match the 20 x 20 scores.
  if (f.status == SCORE_LAMBDA_READ_OK)
    s.p.assign(f.frequencies, f.frequencies + test_support::kAmino);
  else
    s.p.assign(test_support::kAmino, 1.0 / test_support::kAmino);
  return s;
}

Scheme dna_uniform() {
  Scheme s;
  s.scores = test_support::read_matrix_file("DNAFULL", "ACGT");
  s.p.assign(4, 0.25);
  return s;
}

score_lambda_gapped_result gapped(const Scheme &scheme, double open, double extend,
                                  const score_lambda_gapped_config *config) {
  score_lambda_gapped_result r;
  score_lambda_gapped_result_init(&r);
  EXPECT_EQ(score_lambda_gapped_statistics(scheme.scores.data(), scheme.n(), scheme.p.data(),
                                           scheme.p.data(), open, extend, config, &r),
            r.status);
  return r;
}

score_lambda_statistics_result ungapped(const Scheme &scheme) {
  score_lambda_statistics_result r;
  score_lambda_statistics_result_init(&r);
  score_lambda_statistics(scheme.scores.data(), scheme.n(), scheme.p.data(), scheme.p.data(),
                          nullptr, &r);
  return r;
}

}  // namespace gapped_test
