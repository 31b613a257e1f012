// Presenting one solve: the one-line summary, the --details block and the
// JSON record. Letters are named by the matrix's own letters, or by their
// 1-based position when the matrix came without letters.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "matrix_file.hpp"
#include "score_lambda/score_lambda.h"

namespace score_lambda_cli {

// Name of letter i (0-based) of `m`: its character, or "1", "2", ... .
std::string letter_name(const ScoreMatrix &m, int i);

// "NAME: lambda = %.17g", or "NAME: no lambda: " and the reason, with the
// letters named; no newline.
std::string summary_line(const std::string &name, const ScoreMatrix &m,
                         const score_lambda_result &result);

// Indented lines after the summary for --details: search range and
// determinant zeros, then per-letter p and q with the relative entropy and
// expected score (lambda found), or the rejected roots (none found). Ends in
// a newline.
std::string details_block(const ScoreMatrix &m, const score_lambda_result &result);

// The same facts as one JSON object.
nlohmann::ordered_json result_json(const std::string &name, const ScoreMatrix &m,
                           const score_lambda_result &result);

// Short stable name of a status for scripts: "ok", "rejected", ... .
const char *status_name(score_lambda_status status);

}  // namespace score_lambda_cli
