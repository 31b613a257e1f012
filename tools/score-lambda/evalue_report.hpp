// --score and --search-space: the bit score and E-value of a raw score
// under the lambda and K of each matrix's background, as text lines, JSON
// and --tsv columns.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "gapped_report.hpp"
#include "statistics_report.hpp"

namespace score_lambda_cli {

// A raw score and the lengths m and n of the two sequences searched.
struct ScoreSearch {
  double score = 0;
  double m = 0, n = 0;
};

// The search space of --search-space "M,N": two positive finite decimal
// numbers separated by a comma (300,1000000 or 300,1e6). nullopt with
// *error saying what is wrong.
std::optional<ScoreSearch> parse_search_space(const std::string &text, double score,
                                              std::string *error);

// The bit score and E-value of `search` under the figures `s`, or why
// there are none.
struct ScoreFigures {
  std::optional<double> bit_score;
  std::optional<double> evalue;
  std::string unavailable;  // empty when both are given
};
ScoreFigures score_figures(const ScoreSearch &search, const BackgroundStatistics &s);

// The text line: "  score S in M x N letters: S' bits, E-value = E", or
// "  score S: no E-value: why". Ends in a newline; empty for a background
// that did not fit the matrix (reported on standard error).
std::string score_line(const ScoreSearch &search, const BackgroundStatistics &s);

// The same as one JSON object (score, m, n, bit_score, evalue, and the
// reason when they are null).
nlohmann::ordered_json score_json(const ScoreSearch &search, const BackgroundStatistics &s);

// The --tsv columns (score, m, n, bit_score, evalue; tab-separated, no
// newline), one matrix's fields under them, and the tabs that leave them
// empty on an input error's row.
std::string score_tsv_columns();
std::string score_tsv_fields(const ScoreSearch &search, const BackgroundStatistics &s);
std::string score_tsv_blanks();

// The same under the gapped lambda and K of --gap-open and --gap-extend:
// figures when the simulation gave them (within its precision or at a
// limit, with their standard errors), else the reason. The text line is
// "  gapped score S in M x N letters: ..."; the JSON object has the fields
// of score_json; the --tsv columns are gapped_bit_score and gapped_evalue.
ScoreFigures gapped_score_figures(const ScoreSearch &search, const GappedStatistics &g);
std::string gapped_score_line(const ScoreSearch &search, const GappedStatistics &g);
nlohmann::ordered_json gapped_score_json(const ScoreSearch &search, const GappedStatistics &g);
std::string gapped_score_tsv_columns();
std::string gapped_score_tsv_fields(const ScoreSearch &search, const GappedStatistics &g);
std::string gapped_score_tsv_blanks();

}  // namespace score_lambda_cli
