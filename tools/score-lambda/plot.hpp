// An SVG picture of one solve: (inverse sum - 1) and the sign of the
// determinant of exp(lambda S) over the search range (0, upper bound], with
// the determinant zeros, the accepted lambda and the rejected roots marked.
#pragma once

#include <optional>
#include <string>

#include "matrix_file.hpp"
#include "score_lambda/score_lambda.h"

namespace score_lambda_cli {

// Points at which the curve is sampled, evenly over (0, upper bound]; the
// accepted lambda and the rejected roots are sampled as well.
inline constexpr int kPlotSamples = 1200;

// SVG text for matrix `m` whose solve gave `result`, titled `title`. The
// curve comes from score_lambda_evaluate. nullopt, with *error saying why,
// when the result has no search range (the screening rejected the matrix,
// or the input was bad) or the library refuses an evaluation.
std::optional<std::string> plot_svg(const std::string &title, const ScoreMatrix &m,
                                    const score_lambda_result &result, std::string *error);

}  // namespace score_lambda_cli
