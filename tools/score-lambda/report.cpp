/*
 * Turns one solved matrix into the tool's output: a short summary, a detailed block, a joint
 * probability table, TSV rows or a JSON object. The builders are independent and only read the
 * Solved they get, sharing helpers for letter names, status words and reasons. An undetermined
 * solve has status OK but no lambda to vouch for, so the summary withholds its figures, while the
 * details, table, TSV and JSON builders still give them.
 */
#include "report.hpp"

#include <algorithm>
#include <cmath>

#include "no_lambda_reason.hpp"
#include "number_text.hpp"

namespace score_lambda_cli {
namespace {

// Significant digits of the derived figures in the summary; --details,
// --tsv and --json give every figure at full precision.
constexpr int kSummaryDigits = 6;
// Significant digits of the --joint table.
constexpr int kJointDigits = 6;
constexpr std::size_t kJointColumnWidth = 12;
// Width of the p column of --details, room for a full-precision figure.
constexpr std::size_t kProbabilityWidth = 24;
// Narrowest letter column of --details: the width of its heading "letter".
constexpr std::size_t kDetailsLetterWidth = 6;

// Nats divided by this are bits.
const double kLn2 = std::log(2.0);

std::string brief(double value) { return significant(value, kSummaryDigits); }

enum class Align { left, right };

// `text` filled out with blanks to `width` characters, after it (left
// aligned) or before it (right aligned); text as wide or wider is kept
// whole.
std::string pad(const std::string &text, std::size_t width, Align align = Align::left) {
  // Returning early also keeps the unsigned subtraction below from wrapping.
  if (text.size() >= width) return text;
  const std::string blanks(width - text.size(), ' ');
  return align == Align::left ? text + blanks : blanks + text;
}

// The sentence score_lambda_describe_candidate writes for `c`.
std::string describe(const score_lambda_candidate &c, const LetterNames &letters) {
  const char *const *names = letters.pointers();
  // The first call, with no buffer, only measures; the second fills a buffer one character longer
  // for the terminating null, which the final resize drops.
  int length = score_lambda_describe_candidate(&c, names, nullptr, 0);
  if (length <= 0) return "";
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  score_lambda_describe_candidate(&c, names, text.data(), text.size());
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// "letters: ACGT (4 of the file's 16; ...)": which letters were solved.
std::string letters_line(const Solved &s) {
  const ScoreMatrix &m = s.matrix;
  if (m.letters.empty())
    return "  letters: 1.." + std::to_string(m.n) +
           " by position (the file has no header of letters)\n";
  std::string line = "  letters: " + join_labels(m.letters) + " (";
  // Tested before the counts, so a --letters choice that names every letter is still reported as
  // coming from --letters.
  if (s.letters_given)
    line += "from --letters; the file has " + std::to_string(s.file_letters) + ")";
  else if (m.n == s.file_letters)
    line += "all " + std::to_string(m.n) + " of the file)";
  else
    line += std::to_string(m.n) + " of the file's " + std::to_string(s.file_letters) +
            "; --letters or --all-letters picks others)";
  return line + "\n";
}

// A TSV field: tabs and line breaks would split the row, so they become blanks.
std::string tsv_field(std::string text) {
  for (char &c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

// Falls back to the position counted from 1 when the matrix has no letter at that index: index 0
// of a matrix without a header is "1".
std::string letter_name(const ScoreMatrix &m, int i) {
  if (i >= 0 && i < static_cast<int>(m.letters.size())) return m.letters[i];
  return std::to_string(i + 1);
}

// The names are all stored before the first c_str() is taken, because a growing vector moves its
// strings and a pointer into a short one would then dangle. Keep the two loops apart.
LetterNames::LetterNames(const ScoreMatrix &m, int n) {
  for (int i = 0; i < n; i++) names_.push_back(letter_name(m, i));
  for (const std::string &name : names_) pointers_.push_back(name.c_str());
}

// The test for a lambda that can be presented as the answer. Code that asks only for
// SCORE_LAMBDA_OK also lets undetermined values through.
bool has_lambda(const score_lambda_result &r) {
  return r.status == SCORE_LAMBDA_OK && !r.undetermined;
}

// These words go into both the TSV status column and the JSON "status", so changing one changes
// both outputs. A status outside the list leaves the switch and becomes "unknown".
const char *status_word(const score_lambda_result &r) {
  switch (r.status) {
    case SCORE_LAMBDA_OK: return r.undetermined ? "undetermined" : "ok";
    case SCORE_LAMBDA_REJECTED: return "rejected";
    case SCORE_LAMBDA_TOO_MANY_ZEROS: return "too_many_zeros";
    case SCORE_LAMBDA_NO_ROOT: return "no_root";
    case SCORE_LAMBDA_BAD_INPUT: return "bad_input";
    case SCORE_LAMBDA_TOO_EXPENSIVE: return "too_expensive";
    case SCORE_LAMBDA_FATAL: return "fatal";
    case SCORE_LAMBDA_CANCELLED: return "cancelled";
    case SCORE_LAMBDA_NO_MEMORY: return "no_memory";
  }
  return "unknown";
}

// Empty when there is a lambda. Otherwise the undetermined case comes first, as its status is OK
// and would not explain itself; then the result's own message, and last the library's general text
// for the status.
std::string reason(const score_lambda_result &r) {
  if (has_lambda(r)) return "";
  if (r.status == SCORE_LAMBDA_OK)
    return "undetermined: an all-zero row or column makes the inverse sum 1 at every lambda, "
           "so the value found, " +
           full(r.lambda) + ", comes from rounding, not from the matrix";
  if (r.message[0] != '\0') return r.message;
  return score_lambda_status_message(r.status);
}

std::string summary_block(const Solved &s) {
  const score_lambda_result &r = s.result;
  std::string out;
  if (has_lambda(r))
    out = s.name + ": lambda = " + full(r.lambda) + " nats per score unit\n";
  else
    out = s.name + ": no lambda: " + builder_reason(s.matrix, r) + "\n";
  if (search_reason_adds(r)) out += "  the search: " + reason(r) + "\n";
  out += letters_line(s);
  if (has_lambda(r)) {
    // Gives the conversion both ways: a lambda of 0.346574 is half of ln 2, so a score unit is 0.5
    // bits and 1 bit is 2 score units.
    out += "  score unit = " + brief(r.lambda / kLn2) + " bits (1 bit = " +
           brief(kLn2 / r.lambda) + " score units)\n";
    out += "  relative entropy H = " + brief(r.relative_entropy) + " nats (" +
           brief(r.relative_entropy / kLn2) + " bits); expected score = " +
           brief(r.expected_score) + "\n";
  }
  if (s.hint)
    out += "  try --letters " + s.hint->letters +
           (s.hint->dropped.empty() ? "" : " (without " + s.hint->dropped + ")") +
           ": lambda = " + full(s.hint->lambda) + "\n";
  return out;
}

std::string details_block(const Solved &s) {
  const score_lambda_result &r = s.result;
  const ScoreMatrix &m = s.matrix;
  std::string out;
  // Without a positive upper bound there was no search range to report, so the zeros are left out
  // too.
  if (r.upper_bound > 0) {
    out += "  search range (0, " + full(r.upper_bound) + "], determinant zeros: " +
           std::to_string(r.det_zeros) + "\n";
    // det_zeros can exceed the number stored in the zeros array, so the loop stops at the array's
    // limit and ", ..." marks the rest.
    int listed = std::min(r.det_zeros, SCORE_LAMBDA_MAX_ZEROS_LISTED);
    if (r.status != SCORE_LAMBDA_TOO_MANY_ZEROS && listed > 0) {
      out += "  zeros at";
      for (int k = 0; k < listed; k++) out += (k > 0 ? ", " : " ") + full(r.zeros[k]);
      if (r.det_zeros > listed) out += ", ...";
      out += "\n";
    }
  }
  if (r.status == SCORE_LAMBDA_OK) {
    // The column starts at the width of its heading and widens to the longest name, so the p and q
    // columns stay aligned.
    std::size_t width = kDetailsLetterWidth;
    for (int i = 0; i < r.n; i++) width = std::max(width, letter_name(m, i).size());
    out += "  " + pad("letter", width) + " " + pad("p", kProbabilityWidth) + " q\n";
    for (int i = 0; i < r.n; i++)
      out += "  " + pad(letter_name(m, i), width) + " " + pad(full(r.p[i]), kProbabilityWidth) +
             " " + full(r.q[i]) + "\n";
    out += "  lambda = " + full(r.lambda) + " nats per score unit = " + full(r.lambda / kLn2) +
           " bits per score unit\n";
    out += "  relative entropy H = " + full(r.relative_entropy) + " nats (" +
           full(r.relative_entropy / kLn2) + " bits)\n";
    out += "  expected score = " + full(r.expected_score) + "\n";
  }
  if (r.status == SCORE_LAMBDA_NO_ROOT) {
    const LetterNames letters(m);
    for (int k = 0; k < r.n_candidates; k++)
      out += "  refused: " + describe(r.candidates[k], letters) + "\n";
    // The library may find more candidates than it stores: 10 found with 8 stored prints 2 more.
    if (r.candidates_found > r.n_candidates)
      out += "  " + std::to_string(r.candidates_found - r.n_candidates) +
             " more refused candidates not listed\n";
  }
  return out;
}

// Returns the n by n table in row-major order, so with n = 4 the pair of row 1 and column 2 is at
// 1 * 4 + 2 = 6. An empty vector means there is no table, either because the status is not OK or
// because the library refused the computation; callers must test for it before indexing.
std::vector<double> joint_probabilities(const Solved &s) {
  const score_lambda_result &r = s.result;
  if (r.status != SCORE_LAMBDA_OK) return {};
  std::vector<double> joint(static_cast<std::size_t>(r.n) * r.n);
  if (score_lambda_joint(s.matrix.scores.data(), r.n, r.lambda, r.p, r.q, joint.data()) !=
      SCORE_LAMBDA_OK)
    return {};
  return joint;
}

std::string joint_block(const Solved &s) {
  const std::vector<double> joint = joint_probabilities(s);
  // An undetermined result still has status OK and so can get a table.
  if (joint.empty()) return "  joint probabilities: none without a lambda\n";
  const ScoreMatrix &m = s.matrix;
  const int n = s.result.n;
  std::size_t width = 1;
  for (int i = 0; i < n; i++) width = std::max(width, letter_name(m, i).size());
  std::string out = "  joint probabilities (row: first letter, column: second letter)\n";
  out += "  " + pad("", width);
  for (int j = 0; j < n; j++) out += " " + pad(letter_name(m, j), kJointColumnWidth, Align::right);
  out += "\n";
  for (int i = 0; i < n; i++) {
    out += "  " + pad(letter_name(m, i), width);
    for (int j = 0; j < n; j++)
      out += " " + pad(significant(joint[i * n + j], kJointDigits), kJointColumnWidth, Align::right);
    out += "\n";
  }
  return out;
}

// The column order here must match tsv_row and tsv_error_row, which write their fields by
// position.
std::string tsv_header(const std::string &extra) {
  return "name\tletters\tstatus\tlambda\tbits_per_unit\tH\texpected_score\treason" +
         (extra.empty() ? "" : "\t" + extra) + "\n";
}

// Without a value the four figure fields stay empty but keep their tabs, so the reason remains in
// the eighth column. The name, letters and reason are cleaned of tabs and line breaks; extra is
// appended as it is, so it may hold several fields already joined by tabs.
std::string tsv_row(const Solved &s, const std::string &extra) {
  const score_lambda_result &r = s.result;
  const bool value = r.status == SCORE_LAMBDA_OK;  // also shown when undetermined
  std::string row = tsv_field(s.name) + "\t" + tsv_field(join_labels(s.matrix.letters)) + "\t" +
                    status_word(r) + "\t";
  row += (value ? full(r.lambda) : "") + "\t";
  row += (value ? full(r.lambda / kLn2) : "") + "\t";
  row += (value ? full(r.relative_entropy) : "") + "\t";
  row += (value ? full(r.expected_score) : "") + "\t";
  std::string why = builder_reason(s.matrix, r);
  if (search_reason_adds(r)) why += " (the search: " + reason(r) + ")";
  return row + tsv_field(why) + (extra.empty() ? "" : "\t" + extra) + "\n";
}

std::string tsv_error_row(const std::string &name, const std::string &error,
                          const std::string &extra) {
  // The letters and the four figures are left empty, which puts the error text under "reason".
  return tsv_field(name) + "\t\tinput_error\t\t\t\t\t" + tsv_field(error) + extra + "\n";
}

// Keys appear in the order they are assigned here, since ordered_json keeps insertion order.
// Figures that need a lambda are null when the status is not OK, whereas the p, q, joint and
// entropy keys are then absent altogether.
nlohmann::ordered_json result_json(const Solved &s) {
  using json = nlohmann::ordered_json;
  const score_lambda_result &r = s.result;
  const ScoreMatrix &m = s.matrix;
  json j;
  j["name"] = s.name;
  j["n"] = m.n;
  j["letters"] = m.letters.empty() ? json(nullptr) : json(m.letters);
  j["file_letters"] = s.file_letters;
  j["status"] = status_word(r);
  j["message"] = r.message;
  // "message" above is the library's raw text and is present in every object; "reason" appears
  // only when there is no usable lambda, which includes the undetermined case.
  if (!has_lambda(r)) j["reason"] = builder_reason(m, r);
  const bool value = r.status == SCORE_LAMBDA_OK;
  j["lambda"] = value ? json(r.lambda) : json(nullptr);
  j["undetermined"] = r.undetermined != 0;
  j["bits_per_unit"] = value ? json(r.lambda / kLn2) : json(nullptr);
  j["units_per_bit"] = value ? json(kLn2 / r.lambda) : json(nullptr);
  j["upper_bound"] = r.upper_bound;
  j["det_zeros"] = r.det_zeros;
  json zeros = json::array();
  // With too many zeros the array stays empty, though det_zeros still carries the count.
  if (r.status != SCORE_LAMBDA_TOO_MANY_ZEROS)
    for (int k = 0; k < r.det_zeros && k < SCORE_LAMBDA_MAX_ZEROS_LISTED; k++)
      zeros.push_back(r.zeros[k]);
  j["zeros"] = zeros;
  if (value) {
    j["relative_entropy"] = r.relative_entropy;
    j["relative_entropy_bits"] = r.relative_entropy / kLn2;
    j["expected_score"] = r.expected_score;
    json p = json::object(), q = json::object(), joint = json::object();
    const std::vector<double> jp = joint_probabilities(s);
    for (int i = 0; i < r.n; i++) {
      p[letter_name(m, i)] = r.p[i];
      q[letter_name(m, i)] = r.q[i];
      // If the joint table could not be computed, p and q are still filled and "joint" stays an
      // empty object.
      if (jp.empty()) continue;
      json row = json::object();
      for (int k = 0; k < r.n; k++) row[letter_name(m, k)] = jp[i * r.n + k];
      joint[letter_name(m, i)] = row;
    }
    j["p"] = p;
    j["q"] = q;
    j["joint"] = joint;
  }
  if (r.status == SCORE_LAMBDA_REJECTED) j["rejected_letter"] = letter_name(m, r.letter);
  if (s.hint) {
    j["suggested_letters"] = s.hint->letters;
    j["dropped_letters"] = s.hint->dropped;
    j["suggested_lambda"] = s.hint->lambda;
  }
  if (r.status == SCORE_LAMBDA_NO_ROOT) {
    const LetterNames letters(m);
    json candidates = json::array();
    for (int k = 0; k < r.n_candidates; k++) {
      const score_lambda_candidate &c = r.candidates[k];
      json item = {{"lambda", c.lambda}, {"inverse_sum", c.inverse_sum}};
      // A candidate tied to a letter uses side to choose between p and q; with a negative letter
      // the same field instead tells a pole from a stalled search.
      if (c.letter >= 0) {
        item["letter"] = letter_name(m, c.letter);
        item["side"] = c.side == 0 ? "p" : "q";
        item["probability"] = c.probability;
      } else {
        item["kind"] = c.side == SCORE_LAMBDA_SIDE_POLE ? "pole" : "stalled";
      }
      item["reason"] = describe(c, letters);
      candidates.push_back(item);
    }
    j["candidates"] = candidates;
    // May be larger than the length of "candidates", which holds only the stored ones.
    j["candidates_found"] = r.candidates_found;
  }
  return j;
}

}  // namespace score_lambda_cli
