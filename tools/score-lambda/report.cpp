#include "report.hpp"

#include <cmath>
#include <cstdio>

namespace score_lambda_cli {
namespace {

// Rejected roots named in the one-line summary; --details lists them all.
constexpr int kSummaryCandidates = 3;

// `value` through a printf format for one double.
std::string format_double(const char *format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// `value` at full precision: %.17g reads back to the same double.
std::string full(double value) { return format_double("%.17g", value); }

// "p[W]" or "q[W]" for the side of a rejected root.
std::string probability_name(const ScoreMatrix &m, const score_lambda_candidate &c) {
  return std::string(c.side == 0 ? "p" : "q") + "[" + letter_name(m, c.letter) + "]";
}

// "root 0.22... rejected, p[W] = -0.00123", or the stalled form.
std::string candidate_text(const ScoreMatrix &m, const score_lambda_candidate &c,
                           const char *probability_format) {
  if (c.letter < 0)
    return "root " + full(c.lambda) + " not settled, refinement stalled with inverse sum " +
           full(c.inverse_sum);
  return "root " + full(c.lambda) + " rejected, " + probability_name(m, c) + " = " +
         format_double(probability_format, c.probability);
}

// The reason part of the library's "... at letter N: its reason" screening
// message.
std::string screening_reason(const score_lambda_result &r) {
  std::string message = r.message;
  std::string at = "letter " + std::to_string(r.letter) + ": ";
  std::size_t found = message.find(at);
  if (found == std::string::npos) return message;
  std::string reason = message.substr(found + at.size());
  if (reason.compare(0, 4, "its ") == 0) reason = reason.substr(4);
  return reason;
}

// Why `r` has no lambda, with letters named from `m`.
std::string no_lambda_reason(const ScoreMatrix &m, const score_lambda_result &r) {
  switch (r.status) {
    case SCORE_LAMBDA_REJECTED:
      return "rejected by the screening at letter " + letter_name(m, r.letter) + ": " +
             screening_reason(r);
    case SCORE_LAMBDA_NO_ROOT: {
      if (r.n_candidates == 0) return r.message;
      std::string text;
      for (int k = 0; k < r.n_candidates && k < kSummaryCandidates; k++)
        text += (k > 0 ? "; " : "") + candidate_text(m, r.candidates[k], "%.3g");
      if (r.candidates_found > kSummaryCandidates)
        text += "; " + std::to_string(r.candidates_found - kSummaryCandidates) +
                " more rejected roots";
      return text;
    }
    default:
      return std::string(score_lambda_status_message(r.status)) + ": " + r.message;
  }
}

}  // namespace

std::string letter_name(const ScoreMatrix &m, int i) {
  if (i >= 0 && i < static_cast<int>(m.letters.size())) return std::string(1, m.letters[i]);
  return std::to_string(i + 1);
}

const char *status_name(score_lambda_status status) {
  switch (status) {
    case SCORE_LAMBDA_OK: return "ok";
    case SCORE_LAMBDA_REJECTED: return "rejected";
    case SCORE_LAMBDA_TOO_MANY_ZEROS: return "too_many_zeros";
    case SCORE_LAMBDA_NO_ROOT: return "no_root";
    case SCORE_LAMBDA_BAD_INPUT: return "bad_input";
    case SCORE_LAMBDA_TOO_EXPENSIVE: return "too_expensive";
    case SCORE_LAMBDA_FATAL: return "fatal";
    case SCORE_LAMBDA_CANCELLED: return "cancelled";
  }
  return "unknown";
}

std::string summary_line(const std::string &name, const ScoreMatrix &m,
                         const score_lambda_result &r) {
  if (r.status != SCORE_LAMBDA_OK) return name + ": no lambda: " + no_lambda_reason(m, r);
  std::string line = name + ": lambda = " + full(r.lambda);
  if (r.undetermined)
    line += " (warning: an all-zero row or column makes the inverse sum 1 at every lambda; "
            "this value comes from rounding, not from the matrix)";
  return line;
}

std::string details_block(const ScoreMatrix &m, const score_lambda_result &r) {
  std::string out;
  if (r.upper_bound > 0) {
    out += "  search range (0, " + full(r.upper_bound) + "], determinant zeros: " +
           std::to_string(r.det_zeros) + "\n";
    int listed = r.det_zeros < SCORE_LAMBDA_MAX_ZEROS_LISTED ? r.det_zeros
                                                            : SCORE_LAMBDA_MAX_ZEROS_LISTED;
    if (r.status != SCORE_LAMBDA_TOO_MANY_ZEROS && listed > 0) {
      out += "  zeros at";
      for (int k = 0; k < listed; k++) out += (k > 0 ? ", " : " ") + full(r.zeros[k]);
      if (r.det_zeros > listed) out += ", ...";
      out += "\n";
    }
  }
  if (r.status == SCORE_LAMBDA_OK) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-6s %-24s %s\n", "letter", "p", "q");
    out += line;
    for (int i = 0; i < r.n; i++) {
      std::snprintf(line, sizeof line, "  %-6s %-24.17g %.17g\n", letter_name(m, i).c_str(),
                    r.p[i], r.q[i]);
      out += line;
    }
    out += "  relative entropy H = " + full(r.relative_entropy) + " nats (" +
           full(r.relative_entropy / std::log(2.0)) + " bits)\n";
    out += "  expected score = " + full(r.expected_score) + "\n";
  }
  if (r.status == SCORE_LAMBDA_NO_ROOT) {
    for (int k = 0; k < r.n_candidates; k++) {
      const score_lambda_candidate &c = r.candidates[k];
      out += "  " + candidate_text(m, c, "%.17g");
      if (c.letter >= 0) out += " (inverse sum " + full(c.inverse_sum) + ")";
      out += "\n";
    }
    if (r.candidates_found > r.n_candidates)
      out += "  " + std::to_string(r.candidates_found - r.n_candidates) +
             " more rejected roots not listed\n";
  }
  if (r.status != SCORE_LAMBDA_OK) out += "  " + std::string(r.message) + "\n";
  return out;
}

nlohmann::ordered_json result_json(const std::string &name, const ScoreMatrix &m,
                           const score_lambda_result &r) {
  nlohmann::ordered_json j;
  j["name"] = name;
  j["n"] = r.n;
  j["letters"] = m.letters.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(m.letters);
  j["status"] = status_name(r.status);
  j["message"] = r.message;
  j["lambda"] = r.status == SCORE_LAMBDA_OK ? nlohmann::ordered_json(r.lambda) : nlohmann::ordered_json(nullptr);
  j["undetermined"] = r.undetermined != 0;
  j["upper_bound"] = r.upper_bound;
  j["det_zeros"] = r.det_zeros;
  nlohmann::ordered_json zeros = nlohmann::ordered_json::array();
  for (int k = 0; k < r.det_zeros && k < SCORE_LAMBDA_MAX_ZEROS_LISTED; k++)
    if (r.status != SCORE_LAMBDA_TOO_MANY_ZEROS) zeros.push_back(r.zeros[k]);
  j["zeros"] = zeros;
  if (r.status == SCORE_LAMBDA_OK) {
    nlohmann::ordered_json letters = nlohmann::ordered_json::array();
    for (int i = 0; i < r.n; i++)
      letters.push_back({{"letter", letter_name(m, i)}, {"p", r.p[i]}, {"q", r.q[i]}});
    j["probabilities"] = letters;
    j["relative_entropy"] = r.relative_entropy;
    j["expected_score"] = r.expected_score;
  }
  if (r.status == SCORE_LAMBDA_REJECTED) j["rejected_letter"] = letter_name(m, r.letter);
  if (r.status == SCORE_LAMBDA_NO_ROOT) {
    nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
    for (int k = 0; k < r.n_candidates; k++) {
      const score_lambda_candidate &c = r.candidates[k];
      nlohmann::ordered_json item = {{"lambda", c.lambda}, {"inverse_sum", c.inverse_sum}};
      if (c.letter >= 0) {
        item["letter"] = letter_name(m, c.letter);
        item["side"] = c.side == 0 ? "p" : "q";
        item["probability"] = c.probability;
      } else {
        item["stalled"] = true;
      }
      candidates.push_back(item);
    }
    j["candidates"] = candidates;
    j["candidates_found"] = r.candidates_found;
  }
  return j;
}

}  // namespace score_lambda_cli
