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
  if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) return std::nullopt;
  char *end = nullptr;
  errno = 0;
  double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value) || value <= 0)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<ScoreSearch> parse_search_space(const std::string &text, double score,
                                              std::string *error) {
  const std::size_t comma = text.find(',');
  std::optional<double> m, n;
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
    f.unavailable = "K not available under background " + s.background;
  } else if (r.status == SCORE_LAMBDA_STATISTICS_NO_MEMORY) {
    f.unavailable = "storage refused under background " + s.background;
  } else if (r.status != SCORE_LAMBDA_STATISTICS_OK) {
    f.unavailable = "no lambda under background " + s.background;
  } else {
    f.bit_score = score_lambda_bit_score(r.lambda, r.k, search.score);
    f.evalue = score_lambda_evalue(r.lambda, r.k, search.score, search.m, search.n);
  }
  return f;
}

std::string score_line(const ScoreSearch &search, const BackgroundStatistics &s) {
  if (s.input_error) return "";
  ScoreFigures f = score_figures(search, s);
  std::string out = "  score " + full(search.score);
  if (!f.unavailable.empty()) return out + ": no E-value: " + f.unavailable + "\n";
  return out + " in " + full(search.m) + " x " + full(search.n) + " letters: " + full(*f.bit_score) +
         " bits, E-value = " + full(*f.evalue) + "\n";
}

nlohmann::ordered_json score_json(const ScoreSearch &search, const BackgroundStatistics &s) {
  using json = nlohmann::ordered_json;
  ScoreFigures f = score_figures(search, s);
  json j;
  j["score"] = search.score;
  j["m"] = search.m;
  j["n"] = search.n;
  j["bit_score"] = f.bit_score ? json(*f.bit_score) : json(nullptr);
  j["evalue"] = f.evalue ? json(*f.evalue) : json(nullptr);
  if (!f.unavailable.empty()) j["reason"] = f.unavailable;
  return j;
}

std::string score_tsv_columns() { return "score\tm\tn\tbit_score\tevalue"; }

std::string score_tsv_fields(const ScoreSearch &search, const BackgroundStatistics &s) {
  ScoreFigures f = score_figures(search, s);
  return full(search.score) + "\t" + full(search.m) + "\t" + full(search.n) + "\t" +
         (f.bit_score ? full(*f.bit_score) : "") + "\t" + (f.evalue ? full(*f.evalue) : "");
}

std::string score_tsv_blanks() { return "\t\t\t\t\t"; }

}  // namespace score_lambda_cli
