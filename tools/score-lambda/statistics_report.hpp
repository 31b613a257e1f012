// The statistics of one matrix under the --background: computing them
// through score_lambda_statistics and presenting them as text lines and as
// a JSON object.
#pragma once

#include <string>
#include <vector>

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
  bool by_default = false;       // the alphabet's default, for a matrix without a lambda
                                 // of its own (no --background given)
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

// The frequencies background_statistics takes: `p`'s for the first letter
// of a pair and `q`'s (null: `p` again) for the second, fitted to the
// letters of `m`. False with s->unavailable (and s->input_error) set when
// they cannot be had; s->note says how a table was read when not as
// fractions.
bool background_frequencies(const Background &p, const Background *q, const ScoreMatrix &m,
                            const score_lambda_result &solved, std::vector<double> *p_freq,
                            std::vector<double> *q_freq, BackgroundStatistics *s);

// Exit status the figures call for (exit_status.hpp): 0 when lambda, K and
// H were all found, 1 when some is missing, 2 for an input error.
int statistics_exit_status(const BackgroundStatistics &s);

// Indented lines for the text output ("  background NAME: lambda = ..., K =
// ..., H = ... nats", "  default background NAME: ..."), with the series
// and lattice for --details; empty for an input error (reported on
// standard error). Ends in a newline.
std::string statistics_lines(const BackgroundStatistics &s, bool details);

// The same facts as one JSON object.
nlohmann::ordered_json statistics_json(const BackgroundStatistics &s);

// The --tsv columns of the statistics (tab-separated, no newline), the
// fields of one matrix's row under them (background_source: "option" for
// --background, "default" for the alphabet's default), and the tabs that
// leave them empty on a row without statistics.
std::string statistics_tsv_columns();
std::string statistics_tsv_fields(const BackgroundStatistics &s);
std::string statistics_tsv_blanks();
// The fields of a solved matrix's row without statistics: all empty.
std::string statistics_tsv_empty();

// Short stable name of a statistics status for scripts: "ok", ... .
const char *statistics_status_name(score_lambda_statistics_status status);

}  // namespace score_lambda_cli
