/*
 * Turns lines of letters and figures into a table, then a table into the frequencies of one
 * matrix. parse_background_text fills two parallel vectors in file order and stops at the first
 * line that breaks the format. fit_background works from a BackgroundView, looks up each matrix
 * letter through find_letter, and lets the sum of the figures found, not of the whole table,
 * decide their scale. Table letters that the matrix lacks therefore have no effect. Problems with
 * the text go to a ReadFailure, and problems with the fit to the status and message in *out.
 */
#include "readers/background_text.hpp"

#include <cmath>
#include <cstdio>

namespace readers {
namespace {

// Slack on the percent test for the rounding of the sum itself: 99.9 summed
// from its parts may come out as 99.899999999999977.
constexpr double kSumRounding = 1e-9;

bool fail(ReadFailure *failure, int line, int field, std::string what) {
  *failure = {line, field, std::move(what)};
  return false;
}

// `value` at full precision, as the tool prints figures.
std::string full(double value) {
  // Seventeen significant digits tell any two doubles apart, so a sum that just misses a tolerance
  // is not printed as if it had met it.
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// `value` to six significant digits, for the sums a person reads.
std::string short_figure(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Hands the status back so that each check can end in a single return. `letter` is the index of
// the matrix letter at fault, or -1 when the refusal concerns no single letter. A message longer
// than its field is cut and still ends in a NUL. The frequencies are left unwritten.
score_lambda_read_status refuse(score_lambda_frequencies *out, score_lambda_read_status status,
                                int letter, const std::string &what) {
  out->status = status;
  out->letter = letter;
  std::snprintf(out->message, sizeof out->message, "%s", what.c_str());
  return status;
}

// The matrix letters, run together when all are single characters, else
// joined by commas, cut to `limit` bytes.
std::string letters_shown(const char *const *letters, int n, std::size_t limit) {
  // An empty name counts as not single, and testing byte 0 first keeps byte 1 from being read past
  // the terminator. Names A and R show as "AR", Ala and Arg as "Ala,Arg".
  bool single = true;
  for (int i = 0; i < n; i++) single = single && letters[i][0] != '\0' && letters[i][1] == '\0';
  std::string out;
  for (int i = 0; i < n; i++) {
    out += (single || i == 0 ? "" : ",") + std::string(letters[i]);
    // Tested after each name, so the work stops at the first overflow. The dots come on top of
    // `limit`.
    if (out.size() > limit) return out.substr(0, limit) + "...";
  }
  return out;
}

// Index in the table of matrix letter `want`: exact, else the one letter
// equal to it regardless of case; -1 when none, -2 when several.
int find_letter(const BackgroundView &b, std::string_view want) {
  int found = -1;
  for (int k = 0; k < b.n; k++) {
    // An exact match wins at once, even after several case-blind ones: in a table of a and A, the
    // letter A gives index 1, not -2.
    if (want == b.letters[k]) return k;
    // Only -1 gives way to an index, so -2 stays once reached: Ala against ALA and ala goes -1, 0,
    // -2.
    if (same_ignoring_case(want, b.letters[k])) found = found == -1 ? k : -2;
  }
  return found;
}

// True when the n letters are those of `alphabet` (one character each,
// regardless of case), each once.
bool is_alphabet(const char *alphabet, const char *const *letters, int n) {
  const std::string_view a(alphabet);
  // With equal sizes, and each letter claiming a position of its own below, n matches pair the two
  // sets completely, in whatever order the letters come.
  if (static_cast<std::size_t>(n) != a.size()) return false;
  std::vector<bool> seen(a.size(), false);
  for (int i = 0; i < n; i++) {
    const std::string_view letter(letters[i]);
    bool matched = false;
    // A position already claimed is passed over, so the letters A, A against the alphabet "AR"
    // fail at the second A.
    for (std::size_t k = 0; k < a.size() && !matched; k++)
      if (!seen[k] && same_ignoring_case(letter, a.substr(k, 1))) seen[k] = matched = true;
    if (!matched) return false;
  }
  return true;
}

}  // namespace

// On failure *out keeps the lines accepted before the bad one, so a caller must go by the result
// and not by the contents.
bool parse_background_text(std::string_view text, BackgroundTable *out, ReadFailure *failure) {
  *out = BackgroundTable();
  LineReader lines(text);
  TextLine line;
  while (lines.next(&line, failure)) {
    if (line.empty_first_cell)
      return fail(failure, line.number, 1, "a line begins with an empty cell, not its letter");
    if (line.fields.size() != 2)
      return fail(failure, line.number, 0,
                  "expected a letter and its frequency, found " + count(line.fields.size(), "field"));
    const std::string_view letter = line.fields[0], figure = line.fields[1];
    if (letter.find('\0') != std::string_view::npos)
      return fail(failure, line.number, 1, "letter " + quote(letter) + " holds a NUL byte");
    double value = 0;
    NumberRead r = read_number(figure, &value);
    // Both infinities share one message below; the remaining problems are worded by
    // number_problem.
    if (r == NumberRead::minus_infinity) r = NumberRead::plus_infinity;
    if (r != NumberRead::ok)
      return fail(failure, line.number, 2,
                  "frequency " + quote(figure) + " of letter " + quote(letter) + " " +
                      (r == NumberRead::plus_infinity ? std::string("is not a finite number")
                                                      : number_problem(r)));
    // Zero passes: a letter may be listed with no occurrences.
    if (value < 0)
      return fail(failure, line.number, 2,
                  "frequency " + quote(figure) + " of letter " + quote(letter) + " is negative");
    // The comparison is exact, so A and a may both stand in one table; find_letter settles later
    // which one is meant. It comes before the size limit, so a repeat in a full table is reported
    // as a repeat.
    for (const std::string &seen : out->letters)
      if (seen == letter) return fail(failure, line.number, 1, "second frequency for letter " + quote(letter));
    if (out->letters.size() == SCORE_LAMBDA_MAX_BACKGROUND_LETTERS)
      return fail(failure, line.number, 0,
                  "more than " + std::to_string(SCORE_LAMBDA_MAX_BACKGROUND_LETTERS) + " letters");
    out->letters.emplace_back(letter);
    out->frequencies.push_back(value);
  }
  // The loop ends both at the end of the text and on a failure of the reader, which has then been
  // given `failure` to fill in.
  if (lines.failed()) return false;
  if (out->letters.empty()) return fail(failure, 0, 0, "no \"letter frequency\" lines");
  return true;
}

// The checks run from the arguments to the names to the sum, and the first one that fails decides
// the status and the message.
score_lambda_read_status fit_background(const BackgroundView &b, const char *const *letters, int n,
                                        score_lambda_frequencies *out) {
  // These fields are set before the first check, so that a refusal leaves them defined as well.
  out->n = n;
  out->scale = SCORE_LAMBDA_FREQUENCY_FRACTIONS;
  out->sum = 0;
  out->letter = -1;
  out->message[0] = '\0';
  // This range also keeps the later loops inside `values`, which has SCORE_LAMBDA_MAX_ALPHABET
  // elements.
  if (n < 1 || n > SCORE_LAMBDA_MAX_ALPHABET)
    return refuse(out, SCORE_LAMBDA_READ_BAD_ARGUMENT, -1,
                  "a matrix of " + std::to_string(n) + " letters; 1 to " +
                      std::to_string(SCORE_LAMBDA_MAX_ALPHABET) + " are taken");
  // Needs no names, so it is settled before `letters` is looked at and works for a matrix without
  // them. Four letters get 0.25 each.
  if (b.kind == SCORE_LAMBDA_BACKGROUND_UNIFORM) {
    for (int i = 0; i < n; i++) out->frequencies[i] = 1.0 / n;
    out->sum = 1;
    out->status = SCORE_LAMBDA_READ_OK;
    return out->status;
  }
  if (b.kind != SCORE_LAMBDA_BACKGROUND_TABLE)
    return refuse(out, SCORE_LAMBDA_READ_BAD_ARGUMENT, -1,
                  "the implied background is the p and q of the matrix's own lambda; it has no "
                  "table");
  if (letters == nullptr)
    return refuse(out, SCORE_LAMBDA_READ_DOES_NOT_FIT, -1,
                  "the matrix has no letter names to match the table's");
  // Must come before is_alphabet and find_letter, which read every name as a C string.
  for (int i = 0; i < n; i++)
    if (letters[i] == nullptr)
      return refuse(out, SCORE_LAMBDA_READ_BAD_ARGUMENT, i, "letter " + std::to_string(i) + " is null");
  // Comes before the look-up so that the message describes the whole mismatch, not just the first
  // letter without a frequency.
  if (b.alphabet != nullptr && !is_alphabet(b.alphabet, letters, n))
    return refuse(out, SCORE_LAMBDA_READ_DOES_NOT_FIT, -1,
                  std::string("it is for the ") +
                      std::to_string(std::string_view(b.alphabet).size()) + " " +
                      (b.alphabet_name ? b.alphabet_name : "letters") + " " + b.alphabet +
                      ", not for the letters " + letters_shown(letters, n, 64));
  double values[SCORE_LAMBDA_MAX_ALPHABET];
  bool whole = true;
  double sum = 0;
  for (int i = 0; i < n; i++) {
    int k = find_letter(b, letters[i]);
    if (k == -2)
      return refuse(out, SCORE_LAMBDA_READ_DOES_NOT_FIT, i,
                    "letter " + quote(letters[i]) +
                        " matches several letters of the table that differ only in case");
    if (k < 0)
      return refuse(out, SCORE_LAMBDA_READ_DOES_NOT_FIT, i, "no frequency for letter " + quote(letters[i]));
    values[i] = b.frequencies[k];
    // Stays true only while each figure equals its own floor; zeros count as whole.
    whole = whole && values[i] == std::floor(values[i]);
    sum += values[i];
  }
  // Stored before the scale is decided, so a refused sum can still be read from *out.
  out->sum = sum;
  // The order of these tests settles the figures that fit two readings. Whole figures 1, 0, 0 sum
  // to 1 and are fractions; 40, 35, 25 sum to 100 and are percent; 3, 5, 2 sum to 10 and become
  // counts, giving 0.3, 0.5, 0.2. Fractions are copied unchanged, not rescaled to sum to exactly
  // 1.
  if (std::fabs(sum - 1) <= SCORE_LAMBDA_FREQUENCY_SUM_TOLERANCE) {
    for (int i = 0; i < n; i++) out->frequencies[i] = values[i];
  } else if (std::fabs(sum - 100) <= SCORE_LAMBDA_PERCENT_SUM_TOLERANCE + kSumRounding) {
    out->scale = SCORE_LAMBDA_FREQUENCY_PERCENT;
    // Divides by 100 and not by the sum, so a sum slightly off 100 leaves the frequencies off 1 in
    // the same proportion.
    for (int i = 0; i < n; i++) out->frequencies[i] = values[i] / 100;
    std::snprintf(out->message, sizeof out->message,
                  "frequencies read as percent (they sum to %s), divided by 100",
                  short_figure(sum).c_str());
  } else if (whole && sum > 0 && std::isfinite(sum)) {
    out->scale = SCORE_LAMBDA_FREQUENCY_COUNTS;
    for (int i = 0; i < n; i++) out->frequencies[i] = values[i] / sum;
    std::snprintf(out->message, sizeof out->message,
                  "frequencies read as counts (they sum to %s), divided by their sum",
                  short_figure(sum).c_str());
  } else {
    // Reached, for example, by 0.5, 0.3, 0.1: the sum 0.9 is near neither 1 nor 100, and the
    // figures are not whole.
    return refuse(out, SCORE_LAMBDA_READ_DOES_NOT_FIT, -1,
                  "the frequencies of the matrix's " + count(n, "letter") + " sum to " + full(sum) +
                      ": neither 1 (within " + short_figure(SCORE_LAMBDA_FREQUENCY_SUM_TOLERANCE) +
                      "), 100 (percent, within " + short_figure(SCORE_LAMBDA_PERCENT_SUM_TOLERANCE) +
                      ") nor whole counts");
  }
  out->status = SCORE_LAMBDA_READ_OK;
  return out->status;
}

}  // namespace readers
