/*
 * Runs the gapped statistics of one matrix and renders them as text, JSON or TSV, along with an
 * exit status. gapped_statistics fits the background to the letters first and calls the library
 * only if that worked; the exit status and the renderers just read the GappedStatistics it
 * returns. Input the library refuses and a failed fit are held in unavailable, while other
 * outcomes are told by the result's status and message. Readers therefore look at unavailable
 * first and then ask has_figures before using numbers.
 */
#include "gapped_report.hpp"

#include <cctype>
#include <vector>

#include "exit_status.hpp"
#include "number_text.hpp"
#include "statistics_report.hpp"
#include "report.hpp"

namespace score_lambda_cli {
namespace {

// Digits shown for an estimate and for its standard error in the text.
constexpr int kEstimateDigits = 5;
constexpr int kErrorDigits = 2;

// Figures to show: OK, or a limit reached with some islands at the cutoff
// (a limit reached before any gives lambda -1 and says why).
bool has_figures(const score_lambda_gapped_result &r) {
  return (r.status == SCORE_LAMBDA_GAPPED_OK || r.status == SCORE_LAMBDA_GAPPED_LIMIT_REACHED) &&
         r.lambda > 0;
}

bool is_amino_acids(const ScoreMatrix &m) {
  // Exactly 20 letters are needed, so a matrix that also has B, Z, X or * fails here and gets the
  // uniform background.
  if (m.n != 20 || m.letters.size() != 20) return false;
  const std::string amino = "ARNDCQEGHILKMFPSTWYV";
  // Lower case counts too, unlike in default_background_name, which matches upper case only.
  for (const std::string &l : m.letters)
    if (l.size() != 1 || amino.find(static_cast<char>(std::toupper(l[0]))) == std::string::npos)
      return false;
  return true;
}

std::string costs(const GappedStatistics &g) {
  return significant(g.gap_open, kFullDigits) + "/" + significant(g.gap_extend, kFullDigits);
}

}  // namespace

std::optional<Background> default_gapped_background(const ScoreMatrix &m, std::string *error) {
  return Background::read(is_amino_acids(m) ? "robinson" : "uniform", error);
}

GappedStatistics gapped_statistics(const Background &p, const Background *q, const ScoreMatrix &m,
                                   const score_lambda_result &solved, double gap_open,
                                   double gap_extend, score_lambda_gapped_config config) {
  GappedStatistics g;
  // A null q leaves the name at its first part: "robinson" as against "robinson, subject uniform".
  g.background = p.name() + (q != nullptr ? ", subject " + q->name() : "");
  g.gap_open = gap_open;
  g.gap_extend = gap_extend;
  g.seed = config.seed;
  // Initialised before the early return below, because report functions read g.result, such as
  // cells in the TSV row, even when the library was not called.
  score_lambda_gapped_result_init(&g.result);
  std::vector<double> p_freq, q_freq;
  BackgroundStatistics fit;
  if (!background_frequencies(p, q, m, solved, &p_freq, &q_freq, &fit)) {
    g.unavailable = fit.unavailable;
    g.input_error = fit.input_error;
    return g;
  }
  // letters has to outlive the library call, since config.letters is taken from it. config is a
  // by-value copy, so the caller's own is left unchanged.
  const LetterNames letters(m);
  config.letters = letters.pointers();
  score_lambda_gapped_statistics(m.scores.data(), m.n, p_freq.data(), q_freq.data(), gap_open,
                                 gap_extend, &config, &g.result);
  // Only bad input becomes an input error here. Statuses such as NOT_LOCAL or NO_MEMORY leave
  // unavailable empty and count as a result without figures, so the exit status is 1 and not 2.
  if (g.result.status == SCORE_LAMBDA_GAPPED_BAD_INPUT) {
    g.unavailable = g.result.message;
    g.input_error = true;
  }
  return g;
}

// Figures flagged as biased by too low a cutoff count as missing.
int gapped_exit_status(const GappedStatistics &g) {
  if (g.input_error) return kExitBadInput;
  // A limit reached with figures still counts as solved, provided cutoff_low is 0.
  return g.unavailable.empty() && has_figures(g.result) && g.result.cutoff_low == 0
             ? kExitAllSolved
             : kExitSomeWithoutLambda;
}

std::string gapped_lines(const GappedStatistics &g) {
  if (g.input_error) return "";
  const score_lambda_gapped_result &r = g.result;
  std::string out = "  gapped " + costs(g) + ", background " + g.background + ": ";
  if (!g.unavailable.empty()) return out + "not available: " + g.unavailable + "\n";
  if (!has_figures(r)) return out + r.message + "\n";
  out += "lambda = " + significant(r.lambda, kEstimateDigits) + " +- " +
         significant(r.lambda_error, kErrorDigits) + ", K = " + significant(r.k, kEstimateDigits) +
         " +- " + significant(r.k_error, kErrorDigits);
  // An entropy that is not positive counts as missing: left out here, null in JSON and blank in
  // TSV.
  if (r.entropy > 0)
    out += ", H = " + significant(r.entropy, kEstimateDigits) + " +- " +
           significant(r.entropy_error, kErrorDigits);
  // The low cutoff is tested first because the run may have reached its limit as well, and the
  // milder note would then hide that the figures are unreliable.
  if (r.cutoff_low != 0)
    out += " (unreliable: limit reached at lambda c = " + fixed(r.cutoff_scale, 1) +
           ", below the cutoff " + significant(r.cutoff_needed, kFullDigits) +
           " the figures need)";
  else if (r.status == SCORE_LAMBDA_GAPPED_LIMIT_REACHED)
    out += " (limit reached before the precision)";
  // With a fit_cutoff of 25 and a cutoff of 40 this reads "peak >= 25 (drift fitted) below the
  // cutoff 40"; without a fit it is just "peak >= 40".
  out += "\n    " + std::to_string(r.islands) + " islands with peak >= " +
          (r.fit_cutoff > 0 ? significant(r.fit_cutoff, kFullDigits) + " (drift fitted) below the cutoff "
                          : "") +
         significant(r.cutoff, kFullDigits) + " (lambda c = " + fixed(r.cutoff_scale, 1) +
         ") in " + significant(static_cast<double>(r.cells), 3) + " cells, " +
         std::to_string(r.batches) + " batches of 8 tables " + std::to_string(r.table_length) +
         " x " + std::to_string(r.table_length) + ", " + fixed(r.seconds, 1) + " s, seed " +
         std::to_string(g.seed) + "\n";
  if (r.replicates > 0)
    out += "    lambda by level splitting: " + std::to_string(r.replicates) +
           " replicates in " + significant(static_cast<double>(r.split_cells), 3) +
           " of those cells\n";
  return out;
}

nlohmann::ordered_json gapped_json(const GappedStatistics &g) {
  using json = nlohmann::ordered_json;
  const score_lambda_gapped_result &r = g.result;
  json j;
  j["background"] = g.background;
  j["gap_open"] = g.gap_open;
  j["gap_extend"] = g.gap_extend;
  // Here the object ends after background, costs, status and error, so a consumer has to check
  // status before using other keys.
  if (!g.unavailable.empty()) {
    j["status"] = g.input_error ? "input_error" : "not_available";
    j["error"] = g.unavailable;
    return j;
  }
  const bool figures = has_figures(r);
  j["status"] = gapped_status_name(r.status);
  j["message"] = r.message;
  // From here on a missing figure is null and not an absent key, so objects that get this far
  // share the same keys.
  j["lambda"] = figures ? json(r.lambda) : json(nullptr);
  j["lambda_error"] = figures ? json(r.lambda_error) : json(nullptr);
  j["k"] = figures ? json(r.k) : json(nullptr);
  j["k_error"] = figures ? json(r.k_error) : json(nullptr);
  j["entropy"] = figures && r.entropy > 0 ? json(r.entropy) : json(nullptr);
  j["entropy_error"] = figures && r.entropy > 0 ? json(r.entropy_error) : json(nullptr);
  // A transition verdict keeps the cutoff it reached.
  j["cutoff"] = r.cutoff > 0 ? json(r.cutoff) : json(nullptr);
  j["cutoff_scale"] = r.cutoff > 0 ? json(r.cutoff_scale) : json(nullptr);
  j["cutoff_needed"] = r.cutoff_needed > 0 ? json(r.cutoff_needed) : json(nullptr);
  j["cutoff_low"] = r.cutoff_low != 0;
  // Replicates win over a fit: a run with both is reported as "split", and fit_cutoff still
  // appears under its own key.
  j["estimator"] = r.replicates > 0 ? "split" : r.fit_cutoff > 0 ? "fit" : "count";
  j["fit_cutoff"] = r.fit_cutoff > 0 ? json(r.fit_cutoff) : json(nullptr);
  j["islands"] = r.islands;
  j["cells"] = r.cells;
  j["replicates"] = r.replicates;
  j["split_cells"] = r.split_cells;
  j["batches"] = r.batches;
  j["table_length"] = r.table_length;
  j["margin"] = r.margin;
  j["growth"] = r.growth;
  j["ungapped_lambda"] = r.ungapped_lambda > 0 ? json(r.ungapped_lambda) : json(nullptr);
  j["seed"] = g.seed;
  j["seconds"] = r.seconds;
  return j;
}

std::string gapped_tsv_columns() {
  return "gapped_background\tgap_open\tgap_extend\tgapped_status\tgapped_lambda\tgapped_lambda_se\t"
         "gapped_K\tgapped_K_se\tgapped_islands\tgapped_cells\tgapped_cutoff_scale\t"
         "gapped_cutoff_low\tgapped_H\tgapped_H_se";
}

std::string gapped_tsv_fields(const GappedStatistics &g) {
  const score_lambda_gapped_result &r = g.result;
  std::string status = !g.unavailable.empty() ? (g.input_error ? "input_error" : "not_available")
                                              : gapped_status_name(r.status);
  // Missing figures become empty fields, but background, costs, status and cells are written in
  // every row.
  const bool value = g.unavailable.empty() && has_figures(r);
  auto field = [&](double x) { return value ? full(x) : std::string(); };
  return g.background + "\t" + full(g.gap_open) + "\t" + full(g.gap_extend) + "\t" + status + "\t" +
         field(r.lambda) + "\t" + field(r.lambda_error) + "\t" + field(r.k) + "\t" +
         field(r.k_error) + "\t" + (value ? std::to_string(r.islands) : "") + "\t" +
         std::to_string(r.cells) + "\t" + field(r.cutoff_scale) + "\t" +
         (value ? (r.cutoff_low != 0 ? "yes" : "no") : "") + "\t" +
         (value && r.entropy > 0 ? full(r.entropy) + "\t" + full(r.entropy_error) : "\t");
}

// One tab for each name in gapped_tsv_columns, including the one before the first. A new column
// needs a name, a field and a tab here, or later columns shift.
std::string gapped_tsv_blanks() { return "\t\t\t\t\t\t\t\t\t\t\t\t\t\t"; }

const char *gapped_status_name(score_lambda_gapped_status status) {
  // With no default label a compiler can warn about an enumerator left out; a value outside the
  // enum falls to "unknown". These names are part of the JSON and TSV output.
  switch (status) {
    case SCORE_LAMBDA_GAPPED_OK: return "ok";
    case SCORE_LAMBDA_GAPPED_LIMIT_REACHED: return "limit_reached";
    case SCORE_LAMBDA_GAPPED_NOT_LOCAL: return "not_local";
    case SCORE_LAMBDA_GAPPED_NO_POSITIVE_SCORE: return "no_positive_score";
    case SCORE_LAMBDA_GAPPED_BAD_INPUT: return "bad_input";
    case SCORE_LAMBDA_GAPPED_NO_MEMORY: return "no_memory";
    case SCORE_LAMBDA_GAPPED_CANCELLED: return "cancelled";
  }
  return "unknown";
}

}  // namespace score_lambda_cli
