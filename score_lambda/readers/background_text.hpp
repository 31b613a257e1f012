// Reading a background table ("letter frequency" lines) and fitting a
// background to the letters of one matrix: matched by name, exactly or
// regardless of letter case, then taken as fractions, percent or counts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "readers/text_fields.hpp"
#include "score_lambda/score_lambda.h"

namespace readers {

struct BackgroundTable {
  std::vector<std::string> letters;
  std::vector<double> frequencies;
};

// Reads `text` into *out; false with *failure when a line holds other than
// a letter and a finite non-negative number, a letter comes twice, there
// are more than SCORE_LAMBDA_MAX_BACKGROUND_LETTERS letters, or none.
bool parse_background_text(std::string_view text, BackgroundTable *out, ReadFailure *failure);

// A background as score_lambda_background_fit takes it: its kind, the
// table (kind TABLE), and for a named table its name and alphabet.
struct BackgroundView {
  score_lambda_background_kind kind = SCORE_LAMBDA_BACKGROUND_TABLE;
  const char *name = nullptr;
  const char *alphabet = nullptr;
  const char *alphabet_name = nullptr;  // "amino acids"
  int n = 0;
  const char *const *letters = nullptr;
  const double *frequencies = nullptr;
};

// The frequencies of `b` for the n matrix letters `letters` into *out (its
// fields as score_lambda_background_fit fills them); returns out->status.
score_lambda_read_status fit_background(const BackgroundView &b, const char *const *letters, int n,
                                        score_lambda_frequencies *out);

}  // namespace readers
