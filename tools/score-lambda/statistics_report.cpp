/*
 * Turns background letter frequencies and a solved matrix into lambda, K and H, and words the
 * outcome for text, TSV, JSON and the exit status. background_statistics fits the frequencies to
 * the matrix's letters, hands them to the library and stores everything in one
 * BackgroundStatistics, which the presenting functions only read. Those look at `unavailable` and
 * `input_error` before the library's status, because `result` holds no computed figures when the
 * frequencies could not be had.
 */
#include "statistics_report.hpp"

#include <vector>

#include "exit_status.hpp"
#include "number_text.hpp"
#include "report.hpp"

namespace score_lambda_cli {
namespace {

// Significant digits of the bound on sigma's unsummed terms.
constexpr int kBoundDigits = 3;

// A missing K does not count against lambda: both statuses come with lambda and H.
bool has_lambda(const score_lambda_statistics_result &r) {
  return r.status == SCORE_LAMBDA_STATISTICS_OK || r.status == SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K;
}

// The reason part of the library's "...; K not available: reason".
std::string k_reason(const score_lambda_statistics_result &r) {
  std::string message = r.message;
  const std::string marker = "K not available: ";
  std::size_t at = message.find(marker);
  // Without the marker the whole message serves as the reason.
  return at == std::string::npos ? message : message.substr(at + marker.size());
}

}  // namespace

namespace {

// The frequencies of background `b` for the letters of `m` into *f (side 0
// of a pair: the solve's p; side 1: its q); false with s->unavailable set.
bool side_frequencies(const Background &b, int side, const ScoreMatrix &m,
                      const std::vector<std::string> &names, const score_lambda_result &solved,
                      std::vector<double> *f, BackgroundStatistics *s) {
  if (b.kind() == SCORE_LAMBDA_BACKGROUND_IMPLIED) {
    // The qualified name selects the test for the matrix's own solve from report.hpp, not the one
    // above for statistics results.
    if (!score_lambda_cli::has_lambda(solved)) {
      s->unavailable = "the matrix implies no lambda, so no background";
      return false;
    }
    const double *implied = side == 0 ? solved.p : solved.q;
    f->assign(implied, implied + m.n);
    return true;
  }
  std::vector<const char *> letters;
  for (const std::string &name : names) letters.push_back(name.c_str());
  score_lambda_frequencies fitted;
  score_lambda_frequencies_init(&fitted);
  // A matrix without labels passes null, not the position names "1", "2" that LetterNames makes up
  // for it.
  if (score_lambda_background_fit(b.get(), m.letters.empty() ? nullptr : letters.data(), m.n,
                                  &fitted) != SCORE_LAMBDA_READ_OK) {
    s->unavailable = fitted.message;
    s->input_error = true;
    return false;
  }
  // Both sides may add a note: with two tables not read as fractions it becomes "A; subject: B".
  if (fitted.scale != SCORE_LAMBDA_FREQUENCY_FRACTIONS)
    s->note += (s->note.empty() ? "" : "; ") + (side == 1 ? "subject: " : std::string()) +
               fitted.message;
  f->assign(fitted.frequencies, fitted.frequencies + m.n);
  return true;
}

}  // namespace

bool background_frequencies(const Background &p, const Background *q, const ScoreMatrix &m,
                            const score_lambda_result &solved, std::vector<double> *p_freq,
                            std::vector<double> *q_freq, BackgroundStatistics *s) {
  const LetterNames letters(m);
  const std::vector<std::string> &names = letters.names();
  if (!side_frequencies(p, 0, m, names, solved, p_freq, s)) return false;
  // One table serves both sides, so it is fitted once and its note appears once. An implied
  // background goes on to side 1 even without `q`, because the solve's p and q are separate
  // arrays.
  if (q == nullptr && p.kind() != SCORE_LAMBDA_BACKGROUND_IMPLIED) {
    *q_freq = *p_freq;
    return true;
  }
  return side_frequencies(q != nullptr ? *q : p, 1, m, names, solved, q_freq, s);
}

// Leaves by_default false; a caller that chose the alphabet's default sets it on the returned
// value.
BackgroundStatistics background_statistics(const Background &p, const Background *q,
                                           const ScoreMatrix &m,
                                           const score_lambda_result &solved) {
  BackgroundStatistics s;
  s.background = p.name() + (q != nullptr ? ", subject " + q->name() : "");
  score_lambda_statistics_result_init(&s.result);
  const LetterNames letters(m);
  std::vector<double> p_freq, q_freq;
  if (!background_frequencies(p, q, m, solved, &p_freq, &q_freq, &s)) return s;
  score_lambda_config config;
  score_lambda_config_init(&config);
  // The pointers lead into `letters`, which therefore has to outlive the library call below.
  config.letters = letters.pointers();
  score_lambda_statistics(m.scores.data(), m.n, p_freq.data(), q_freq.data(), &config, &s.result);
  // Frequencies the library refuses are reported like a table that does not fit: as an input error
  // with its message. Other failures, such as no positive score, stay in result.status with
  // `unavailable` empty.
  if (s.result.status == SCORE_LAMBDA_STATISTICS_BAD_INPUT) {
    s.unavailable = s.result.message;
    s.input_error = true;
  }
  return s;
}

// Input errors are tested first since they also set `unavailable`. A result with lambda but no K
// still gives kExitSomeWithoutLambda.
int statistics_exit_status(const BackgroundStatistics &s) {
  if (s.input_error) return kExitBadInput;
  return s.unavailable.empty() && s.result.status == SCORE_LAMBDA_STATISTICS_OK
             ? kExitAllSolved
             : kExitSomeWithoutLambda;
}

std::string statistics_lines(const BackgroundStatistics &s, bool details) {
  if (s.input_error) return "";
  const score_lambda_statistics_result &r = s.result;
  std::string out = std::string(s.by_default ? "  default background " : "  background ") +
                    s.background + ": ";
  if (!s.unavailable.empty()) return out + "not available: " + s.unavailable + "\n";
  if (!has_lambda(r)) return out + "no lambda: " + r.message + "\n";
  out += "lambda = " + full(r.lambda);
  if (r.status == SCORE_LAMBDA_STATISTICS_OK) out += ", K = " + full(r.k);
  out += ", H = " + full(r.entropy) + " nats";
  if (r.status == SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K) out += "; K not available: " + k_reason(r);
  out += "\n";
  if (!s.note.empty()) out += "    " + s.note + "\n";
  if (details) {
    // A delta of 0 or less is shown as "none" here and as null in the JSON.
    out += "    H = " + full(r.entropy_bits) + " bits, expected score = " + full(r.expected_score) +
           ", lattice span = " + (r.delta > 0 ? full(r.delta) : std::string("none")) + "\n";
    // The series can have been summed without yielding K; sigma is then "-", while the number of
    // terms and the bound are still shown.
    if (r.sigma_terms > 0)
      out += "    sigma = " + (r.status == SCORE_LAMBDA_STATISTICS_OK ? full(r.sigma) : "-") +
             " from " + std::to_string(r.sigma_terms) + " terms, the rest at most " +
             significant(r.sigma_bound, kBoundDigits) + "\n";
  }
  return out;
}

std::string statistics_tsv_columns() {
  return "background\tbackground_status\tbackground_lambda\tK\tbackground_H\tbackground_source";
}

// The fields must keep the order of statistics_tsv_columns. For ok_without_k, lambda and H are
// filled and K stays empty; without a lambda all three are empty, but the background, status and
// source are still given.
std::string statistics_tsv_fields(const BackgroundStatistics &s) {
  const score_lambda_statistics_result &r = s.result;
  std::string status = !s.unavailable.empty()
                           ? (s.input_error ? "input_error" : "not_available")
                           : statistics_status_name(r.status);
  const bool value = s.unavailable.empty() && has_lambda(r);
  return s.background + "\t" + status + "\t" + (value ? full(r.lambda) : "") + "\t" +
         (value && r.status == SCORE_LAMBDA_STATISTICS_OK ? full(r.k) : "") + "\t" +
         (value ? full(r.entropy) : "") + "\t" + (s.by_default ? "default" : "option");
}

// Six tabs, one per column, the form tsv_error_row expects for its extra columns.
std::string statistics_tsv_blanks() { return "\t\t\t\t\t\t"; }

// Six empty fields need only the five tabs between them, as the row itself adds the separator
// before the first.
std::string statistics_tsv_empty() { return "\t\t\t\t\t"; }

nlohmann::ordered_json statistics_json(const BackgroundStatistics &s) {
  using json = nlohmann::ordered_json;
  const score_lambda_statistics_result &r = s.result;
  json j;
  j["background"] = s.background;
  j["source"] = s.by_default ? "default" : "option";
  // The object ends here with background, source, status and error, so a reader has to check the
  // status before looking for "lambda" or the other figures.
  if (!s.unavailable.empty()) {
    j["status"] = s.input_error ? "input_error" : "not_available";
    j["error"] = s.unavailable;
    return j;
  }
  j["status"] = statistics_status_name(r.status);
  j["message"] = r.message;
  if (!s.note.empty()) j["note"] = s.note;
  // Past this point the keys are the same for every status: a lambda, K, entropy or sigma that was
  // not found is null, not left out.
  j["lambda"] = has_lambda(r) ? json(r.lambda) : json(nullptr);
  j["k"] = r.status == SCORE_LAMBDA_STATISTICS_OK ? json(r.k) : json(nullptr);
  j["relative_entropy"] = has_lambda(r) ? json(r.entropy) : json(nullptr);
  j["relative_entropy_bits"] = has_lambda(r) ? json(r.entropy_bits) : json(nullptr);
  j["expected_score"] = r.expected_score;
  j["delta"] = r.delta > 0 ? json(r.delta) : json(nullptr);
  j["sigma"] = r.status == SCORE_LAMBDA_STATISTICS_OK ? json(r.sigma) : json(nullptr);
  j["sigma_terms"] = r.sigma_terms;
  j["sigma_bound"] = r.sigma_bound;
  return j;
}

// These words go into both the TSV and the JSON, so changing one breaks scripts that compare them.
// The switch has no default, which lets a compiler warn about an enumerator without a case; a
// value outside the list gives "unknown".
const char *statistics_status_name(score_lambda_statistics_status status) {
  switch (status) {
    case SCORE_LAMBDA_STATISTICS_OK: return "ok";
    case SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K: return "ok_without_k";
    case SCORE_LAMBDA_STATISTICS_NO_POSITIVE_SCORE: return "no_positive_score";
    case SCORE_LAMBDA_STATISTICS_NON_NEGATIVE_EXPECTED: return "non_negative_expected";
    case SCORE_LAMBDA_STATISTICS_BAD_INPUT: return "bad_input";
    case SCORE_LAMBDA_STATISTICS_NO_MEMORY: return "no_memory";
  }
  return "unknown";
}

}  // namespace score_lambda_cli
