// A way out of "no lambda" through the letters: a --letters value that the
// tool has solved and found a lambda for, offered only then.
#pragma once

#include <optional>
#include <string>

#include "matrix_file.hpp"
#include "score_lambda/score_lambda.h"

namespace score_lambda_cli {

struct LetterHint {
  std::string letters;  // as --letters takes them
  std::string dropped;  // the letters solved that it leaves out, blank-separated
  double lambda = 0;    // the lambda a solve with them gives
};

// True for the outcomes other letters might change: the screening's
// rejection, no acceptable root, too many determinant zeros, an
// undetermined lambda.
bool letters_might_help(const score_lambda_result &result);

// A --letters value whose solve gives a lambda, for `solved` (the letters
// chosen from `file`, the matrix with every letter of the input) whose
// solve gave `result`, none. Tried in turn, each solved in full with
// `config` and skipped when it is the letters already solved:
//   1. the file's standard letters: the 20 amino acids, else A C G T, else
//      A C G U;
//   2. the letters solved without the alphabet's ambiguity codes and stop
//      (alphabet.hpp), and then without each letter the screening rejects,
//      one at a time as the library names it.
// nullopt when none gives a lambda, when letters_might_help is false, or
// for a matrix without letters.
std::optional<LetterHint> letter_hint(const ScoreMatrix &file, const ScoreMatrix &solved,
                                      const score_lambda_result &result,
                                      const score_lambda_config &config);

}  // namespace score_lambda_cli
