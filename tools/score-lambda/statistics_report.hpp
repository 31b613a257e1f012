// The statistics of one matrix under the --background: computing them
// through score_lambda_statistics and presenting them as text lines and as
// a JSON object.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "background.hpp"
#include "matrix_file.hpp"
#include "score_lambda/score_lambda.h"

namespace score_lambda_cli {

struct BackgroundStatistics {
  std::string background;        // the background's name ("robinson"; with a subject
                                 // background "P, subject Q")
  std::string note;              // how a table was read when not as fractions ("frequencies
                                 // read as percent ..."); empty otherwise
  std::string unavailable;       // why nothing was computed (empty when the library ran)
  bool input_error = false;      // `unavailable` is a fault of the input (a letter missing
                                 // from the table, frequencies the library refuses)
  score_lambda_statistics_result result{};
};

// Lambda, K and H of `m` with the frequencies of `p` for the first letter
// of a pair and those of `q` (null: `p` again) for the second; `solved` is
// the matrix's own solve, whose p and q make the implied background.
BackgroundStatistics background_statistics(const Background &p, const Background *q,
                                           const ScoreMatrix &m, const score_lambda_result &solved);

// Exit status the figures call for (exit_status.hpp): a lambda, none, or an
// input error.
int statistics_exit_status(const BackgroundStatistics &s);

// Indented lines for the text output ("  background NAME: lambda = ..., K =
// ..., H = ... nats"), with the series and lattice for --details; empty for
// an input error (reported on standard error). Ends in a newline.
std::string statistics_lines(const BackgroundStatistics &s, bool details);

// The same facts as one JSON object.
nlohmann::ordered_json statistics_json(const BackgroundStatistics &s);

// The --tsv columns of the statistics (tab-separated, no newline), the
// fields of one matrix's row under them, and the tabs that leave them empty
// on an input error's row.
std::string statistics_tsv_columns();
std::string statistics_tsv_fields(const BackgroundStatistics &s);
std::string statistics_tsv_blanks();

// Short stable name of a statistics status for scripts: "ok", ... .
const char *statistics_status_name(score_lambda_statistics_status status);

}  // namespace score_lambda_cli
