// What the gapped tests share: bundled matrices with a background, and one
// call of the entry.
#pragma once

#include <string>
#include <vector>

#include "score_lambda/score_lambda.h"

namespace gapped_test {

struct Scheme {
  std::vector<double> scores;  // n x n, row-major
  std::vector<double> p;       // letter frequencies of both sequences
  int n() const { return static_cast<int>(p.size()); }
};

// The 20 amino acids of a bundled matrix with the Robinson frequencies.
Scheme amino_robinson(const std::string &matrix);
// The four bases of DNAFULL with uniform frequencies.
Scheme dna_uniform();

// The entry on `scheme` with `config` (null: defaults).
score_lambda_gapped_result gapped(const Scheme &scheme, double open, double extend,
                                  const score_lambda_gapped_config *config);

// The ungapped lambda and K of `scheme`.
score_lambda_statistics_result ungapped(const Scheme &scheme);

}  // namespace gapped_test
