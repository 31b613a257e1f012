// Why a matrix has no lambda, in the words of someone who builds score
// matrices: what the scores would have to be for a lambda to exist, and
// what usually makes them miss it. The library's own sentence, which says
// what the search met (a letter, a root, a bound), comes after it.
#pragma once

#include <string>

#include "matrix_file.hpp"
#include "score_lambda/score_lambda.h"

namespace score_lambda_cli {

// One sentence for the solve of `m` that gave `result` ("" when it gave a
// lambda):
//   every refused root a negative letter probability (poles aside): "no
//   lambda makes these scores the log-odds of non-negative letter
//   probabilities; typical of scores rounded to whole numbers";
//   the screening's rejection: the letter, and what its scores lack;
//   an undetermined lambda: the letter that scores 0 against all;
//   too expensive: the limit, and --max-evaluations, which raises it;
// and the library's sentence for the rest.
std::string builder_reason(const ScoreMatrix &m, const score_lambda_result &result);

// True when the library's sentence adds to builder_reason (what the search
// met), so that both are shown.
bool search_reason_adds(const score_lambda_result &result);

}  // namespace score_lambda_cli
