// Matrix files made from a bundled matrix's amino acids, for tests that need
// a real matrix under other labels or on another scale.
#pragma once

#include <string>
#include <vector>

// The 20 x 20 amino-acid block of the bundled matrix `name` (in the tool's
// preferred order) as a matrix file: a header row of `labels` (the
// matrix's own letters when empty), then one row per label with every
// score divided by `divisor`, at full precision.
std::string amino_matrix_text(const std::string &name, const std::vector<std::string> &labels = {},
                              double divisor = 1);
