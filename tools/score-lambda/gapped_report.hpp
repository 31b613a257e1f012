// The gapped statistics of one matrix (--gap-open, --gap-extend): the
// letter frequencies they are run under, the call of
// score_lambda_gapped_statistics, and the text lines, JSON object and
// --tsv fields that present them.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "background.hpp"
#include "matrix_file.hpp"
#include "score_lambda/score_lambda.h"

namespace score_lambda_cli {

struct GappedStatistics {
  std::string background;   // the background's name
  std::string unavailable;  // why nothing was run (empty when the library ran)
  bool input_error = false; // `unavailable`, or the library's BAD_INPUT, is the input's fault
  double gap_open = 0, gap_extend = 0;
  unsigned long long seed = 0;
  score_lambda_gapped_result result{};
};

// The background of the gapped figures when --background names none:
// Robinson's for the 20 amino acids, else uniform; nullopt with *error when
// the library cannot read it.
std::optional<Background> default_gapped_background(const ScoreMatrix &m, std::string *error);

// Gapped lambda and K of `m` with gap costs open + extend * k under `p` for
// the first letter of a pair and `q` (null: `p` again) for the second, as
// background_statistics takes them; `solved` is the matrix's own solve
// (for the implied background); `config` carries the seed, precision,
// threads and progress.
GappedStatistics gapped_statistics(const Background &p, const Background *q, const ScoreMatrix &m,
                                   const score_lambda_result &solved, double gap_open,
                                   double gap_extend, score_lambda_gapped_config config);

// Exit status the figures call for (exit_status.hpp).
int gapped_exit_status(const GappedStatistics &g);

// The indented line of the text output ("  gapped 11/1, background
// robinson: lambda = ... +- ..., K = ... +- ..."), with the work used;
// empty for an input error (reported on standard error).
std::string gapped_lines(const GappedStatistics &g);

// The same facts as one JSON object.
nlohmann::ordered_json gapped_json(const GappedStatistics &g);

// The --tsv columns of the gapped figures, one matrix's fields, and the
// tabs that leave them empty.
std::string gapped_tsv_columns();
std::string gapped_tsv_fields(const GappedStatistics &g);
std::string gapped_tsv_blanks();

// Short stable name of a gapped status for scripts: "ok", "not_local", ...
const char *gapped_status_name(score_lambda_gapped_status status);

}  // namespace score_lambda_cli
