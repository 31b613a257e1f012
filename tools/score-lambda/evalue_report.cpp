/*
 * Turns a raw score and two sequence lengths into a bit score and E-value, or into the reason
 * there are none. The parser makes a ScoreSearch from the option text, and score_figures or
 * gapped_score_figures pairs it with one matrix's statistics. Both yield a ScoreFigures, which
 * holds either the two numbers or a non-empty reason. Shared helpers render it as text, JSON or
 * TSV, so ungapped and gapped output keep one format.
 */
#include "evalue_report.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "number_text.hpp"
#include "score_lambda/score_lambda.h"

namespace score_lambda_cli {
namespace {

// One positive finite decimal number filling all of `text`.
std::optional<double> positive_number(const std::string &text) {
  // strtod skips leading blanks by itself, so they are refused here; otherwise the second length
  // in "300, 1000" would pass.
  if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) return std::nullopt;
  char *end = nullptr;
  // strtod does not clear errno, so a stale ERANGE would reject a good number.
  errno = 0;
  double value = std::strtod(text.c_str(), &end);
  // The end test refuses trailing text as in 300x, ERANGE a number too large such as 1e999, and
  // isfinite a typed inf or nan.
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value) || value <= 0)
    return std::nullopt;
  return value;
}

// The bit score and E-value of `search` from `lambda` and `k`.
ScoreFigures figures_from(const ScoreSearch &search, double lambda, double k) {
  ScoreFigures f;
  f.bit_score = score_lambda_bit_score(lambda, k, search.score);
  f.evalue = score_lambda_evalue(lambda, k, search.score, search.m, search.n);
  return f;
}

// The text line, JSON object and TSV fields of figures `f`, the text line
// beginning with `label` ("score" or "gapped score").
std::string line_of(const std::string &label, const ScoreSearch &search, const ScoreFigures &f) {
  std::string out = "  " + label + " " + full(search.score);
  if (!f.unavailable.empty()) return out + ": no E-value: " + f.unavailable + "\n";
  // The optionals can be dereferenced here because an empty reason means both figures are set.
  return out + " in " + full(search.m) + " x " + full(search.n) + " letters: " + full(*f.bit_score) +
         " bits, E-value = " + full(*f.evalue) + "\n";
}

nlohmann::ordered_json json_of(const ScoreSearch &search, const ScoreFigures &f) {
  using json = nlohmann::ordered_json;
  json j;
  j["score"] = search.score;
  j["m"] = search.m;
  j["n"] = search.n;
  // A missing figure is written as null, so both keys stay present; reason is added only when
  // there are no figures.
  j["bit_score"] = f.bit_score ? json(*f.bit_score) : json(nullptr);
  j["evalue"] = f.evalue ? json(*f.evalue) : json(nullptr);
  if (!f.unavailable.empty()) j["reason"] = f.unavailable;
  return j;
}

std::string figure_fields(const ScoreFigures &f) {
  // The tab is written even when both fields are empty, which keeps later columns aligned.
  return (f.bit_score ? full(*f.bit_score) : "") + "\t" + (f.evalue ? full(*f.evalue) : "");
}

}  // namespace

std::optional<ScoreSearch> parse_search_space(const std::string &text, double score,
                                              std::string *error) {
  const std::size_t comma = text.find(',');
  std::optional<double> m, n;
  // Without a comma both lengths stay empty and meet the shared error below. So does "300,", whose
  // second part is an empty string that positive_number refuses.
  if (comma != std::string::npos) {
    m = positive_number(text.substr(0, comma));
    n = positive_number(text.substr(comma + 1));
  }
  if (!m || !n) {
    *error = "--search-space " + text +
             ": give the two sequence lengths M,N in letters, positive numbers (300,1000000)";
    return std::nullopt;
  }
  if (!std::isfinite(score)) {
    *error = "--score " + full(score) + ": not a finite number";
    return std::nullopt;
  }
  return ScoreSearch{score, *m, *n};
}

ScoreFigures score_figures(const ScoreSearch &search, const BackgroundStatistics &s) {
  ScoreFigures f;
  const score_lambda_statistics_result &r = s.result;
  if (!s.unavailable.empty()) {
    f.unavailable = "background " + s.background + ": " + s.unavailable;
  } else if (r.status == SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K) {
    // A missing K has to be caught ahead of the catch-all below, which would blame a missing
    // lambda instead.
    f.unavailable = "K not available under background " + s.background;
  } else if (r.status == SCORE_LAMBDA_STATISTICS_NO_MEMORY) {
    f.unavailable = "storage refused under background " + s.background;
  } else if (r.status != SCORE_LAMBDA_STATISTICS_OK) {
    f.unavailable = "no lambda under background " + s.background;
  } else {
    f = figures_from(search, r.lambda, r.k);
  }
  return f;
}

std::string score_line(const ScoreSearch &search, const BackgroundStatistics &s) {
  if (s.input_error) return "";
  return line_of("score", search, score_figures(search, s));
}

nlohmann::ordered_json score_json(const ScoreSearch &search, const BackgroundStatistics &s) {
  return json_of(search, score_figures(search, s));
}

std::string score_tsv_columns() { return "score\tm\tn\tbit_score\tevalue"; }

std::string score_tsv_fields(const ScoreSearch &search, const BackgroundStatistics &s) {
  return full(search.score) + "\t" + full(search.m) + "\t" + full(search.n) + "\t" +
         figure_fields(score_figures(search, s));
}

// Five tabs for five columns, one more than score_tsv_fields holds, so the string also brings the
// separator before its first column.
std::string score_tsv_blanks() { return "\t\t\t\t\t"; }

ScoreFigures gapped_score_figures(const ScoreSearch &search, const GappedStatistics &g) {
  const score_lambda_gapped_status status = g.result.status;
  // With a reason set the simulation may not have run at all, so it is reported without consulting
  // status.
  if (!g.unavailable.empty()) {
    ScoreFigures f;
    f.unavailable = "gapped " + g.background + ": " + g.unavailable;
    return f;
  }
  if (status != SCORE_LAMBDA_GAPPED_OK && status != SCORE_LAMBDA_GAPPED_LIMIT_REACHED) {
    ScoreFigures f;
    f.unavailable = std::string("no gapped lambda and K: ") +
                    score_lambda_gapped_status_message(status);
    return f;
  }
  // Numbers exist in this case but are biased by the low cutoff, and an E-value would inherit the
  // bias, so none is given.
  if (g.result.cutoff_low != 0) {
    ScoreFigures f;
    f.unavailable = "gapped lambda and K unreliable: the limit came below the cutoff they need";
    return f;
  }
  return figures_from(search, g.result.lambda, g.result.k);
}

std::string gapped_score_line(const ScoreSearch &search, const GappedStatistics &g) {
  if (g.input_error) return "";
  return line_of("gapped score", search, gapped_score_figures(search, g));
}

nlohmann::ordered_json gapped_score_json(const ScoreSearch &search, const GappedStatistics &g) {
  return json_of(search, gapped_score_figures(search, g));
}

std::string gapped_score_tsv_columns() { return "gapped_bit_score\tgapped_evalue"; }

std::string gapped_score_tsv_fields(const ScoreSearch &search, const GappedStatistics &g) {
  return figure_fields(gapped_score_figures(search, g));
}

// One tab per column again, where figure_fields has only the one between them.
std::string gapped_score_tsv_blanks() { return "\t\t"; }

}  // namespace score_lambda_cli
