/*
 * Reads a square matrix of scores in a single pass and reports the first thing that breaks the
 * format. parse_matrix_text takes the first line and picks the layout from its first cell, then
 * hands that line and the same LineReader to parse_labelled or parse_plain, which consume the
 * rest. Both append scores row by row, so the rows must be accepted in column order for scores[i *
 * n + j] to hold. left_out_sentence later words the list of labels that parse_labelled set aside.
 */
#include "readers/matrix_text.hpp"

#include "score_lambda/score_lambda.h"

namespace readers {
namespace {

bool fail(ReadFailure *failure, int line, int field, std::string what) {
  *failure = {line, field, std::move(what)};
  return false;
}

// Shared by both layouts; `what` names the things counted, letters of a header or numbers of a
// first row.
std::string too_many_letters(std::size_t k, const char *what) {
  return std::to_string(k) + " " + what + "; at most " + std::to_string(SCORE_LAMBDA_MAX_ALPHABET) +
         " letters are supported";
}

// Index of `label` in `labels`, or -1.
int index_of(const std::vector<std::string> &labels, std::string_view label) {
  // Exact comparison, unlike the matching of background letters: a and A are two different labels
  // here.
  for (std::size_t k = 0; k < labels.size(); k++)
    if (labels[k] == label) return static_cast<int>(k);
  return -1;
}

// The labelled layout, from the line after its header on.
bool parse_labelled(LineReader &lines, const TextLine &header, MatrixText *m, ReadFailure *failure) {
  // `fields` does not include an empty first cell, yet reported field numbers count it, so the
  // first label is then field 2.
  const int offset = header.empty_first_cell ? 2 : 1;  // field number of the first label
  // Checked before anything is stored, which bounds the n * n reservation below.
  if (header.fields.size() > SCORE_LAMBDA_MAX_ALPHABET)
    return fail(failure, header.number, 0,
                "the header has " + too_many_letters(header.fields.size(), "letters"));
  for (std::size_t k = 0; k < header.fields.size(); k++) {
    std::string_view label = header.fields[k];
    double value = 0;
    // With no empty first cell, entry 0 is already known not to be a number, since
    // parse_matrix_text chose this layout for that reason. The later entries have not been tested
    // before.
    if (is_number(read_number(label, &value)))
      return fail(failure, header.number, static_cast<int>(k) + offset,
                  "header entry " + quote(label) + " is a number, not a letter");
    if (label.find('\0') != std::string_view::npos)
      return fail(failure, header.number, static_cast<int>(k) + offset,
                  "header entry " + quote(label) + " holds a NUL byte");
    if (index_of(m->letters, label) >= 0)
      return fail(failure, header.number, static_cast<int>(k) + offset,
                  "letter " + quote(label) + " appears twice in the header");
    m->letters.emplace_back(label);
  }
  m->n = static_cast<int>(m->letters.size());
  const std::size_t n = static_cast<std::size_t>(m->n);
  m->scores.reserve(n * n);

  // Also the index of the header letter whose row is due next.
  int rows = 0;  // header letters whose row has been read
  TextLine line;
  while (lines.next(&line, failure)) {
    if (line.empty_first_cell)
      return fail(failure, line.number, 1, "a row begins with an empty cell, not its label");
    std::string_view label = line.fields[0];
    double value = 0;
    if (is_number(read_number(label, &value)))
      return fail(failure, line.number, 1,
                  "row " + std::to_string(rows + 1) + " begins with the number " + quote(label) +
                      ", not a letter; each row begins with its letter");
    if (label.find('\0') != std::string_view::npos)
      return fail(failure, line.number, 1, "row label " + quote(label) + " holds a NUL byte");
    // k equal to `rows` is the row that is due, a smaller k is a repeat, a larger one has skipped
    // a letter, and -1 is a label outside the header. With header A, R and rows A, S, R, the
    // values of k are 0, -1, 1 while `rows` is 0, 1, 1 on arrival, so S is left out and R is still
    // in order.
    const int k = index_of(m->letters, label);
    if (k >= 0 && k < rows)
      return fail(failure, line.number, 1, "second row for letter " + quote(label));
    // k is below n, so k > rows also proves that `rows` is a valid index for the message.
    if (k > rows)
      return fail(failure, line.number, 1,
                  "row " + std::to_string(rows + 1) + " begins with " + quote(label) +
                      ", but letter " + std::to_string(rows + 1) + " of the header is " +
                      quote(m->letters[rows]));
    const std::size_t scores = line.fields.size() - 1;
    if (scores != n)
      return fail(failure, line.number, 0,
                  "row " + quote(label) + " has " + count(scores, "score") + "; the header has " +
                      count(n, "letter"));
    // index_of on the header cannot catch a repeat among the rows left out, so they are looked up
    // in their own list.
    if (k < 0 && index_of(m->left_out, label) >= 0)
      return fail(failure, line.number, 1, "second row for letter " + quote(label));
    // Rows to be left out are checked as strictly as the others; only the storing of their values
    // is skipped.
    for (std::size_t j = 0; j < n; j++) {
      NumberRead r = read_number(line.fields[j + 1], &value);
      if (!is_number(r))
        return fail(failure, line.number, static_cast<int>(j) + 2,
                    "score " + quote(line.fields[j + 1]) + " in row " + quote(label) +
                        ", column " + quote(m->letters[j]) + " " + number_problem(r));
      if (k >= 0) m->scores.push_back(value);
    }
    if (k >= 0)
      rows++;
    else
      m->left_out.emplace_back(label);
  }
  if (lines.failed()) return false;
  // Rows are accepted only in header order, so letters[rows] is the first letter without one.
  if (rows < m->n)
    return fail(failure, header.number, 0,
                "the header has " + count(n, "letter") + " but there are rows for only " +
                    std::to_string(rows) + " (none for " + quote(m->letters[rows]) +
                    "); the matrix is not square");
  return true;
}

// The plain layout, from its first row on.
bool parse_plain(LineReader &lines, const TextLine &first, MatrixText *m, ReadFailure *failure) {
  if (first.fields.size() > SCORE_LAMBDA_MAX_ALPHABET)
    return fail(failure, first.number, 0,
                "row 1 has " + too_many_letters(first.fields.size(), "numbers"));
  // The first row alone fixes n; every later row, and the number of rows, is held against it.
  m->n = static_cast<int>(first.fields.size());
  const std::size_t n = static_cast<std::size_t>(m->n);
  m->scores.reserve(n * n);
  int rows = 0;
  TextLine line = first;
  // The test comes last because the first row has already been taken from the reader.
  do {
    if (line.empty_first_cell)
      return fail(failure, line.number, 1, "row " + std::to_string(rows + 1) +
                                               " begins with an empty cell");
    // Checked before the row is read, so `scores` never holds more than n * n values. With three
    // numbers in row 1, a fourth row is refused here.
    if (rows == m->n)
      return fail(failure, line.number, 0,
                  "row " + std::to_string(rows + 1) + " is beyond the " + std::to_string(n) +
                      " numbers of each row; the matrix is not square");
    if (line.fields.size() != n)
      return fail(failure, line.number, 0,
                  "row " + std::to_string(rows + 1) + " has " +
                      count(line.fields.size(), "number") + "; row 1 has " + std::to_string(n));
    for (std::size_t j = 0; j < n; j++) {
      double value = 0;
      NumberRead r = read_number(line.fields[j], &value);
      if (!is_number(r))
        return fail(failure, line.number, static_cast<int>(j) + 1,
                    quote(line.fields[j]) + " in row " + std::to_string(rows + 1) + ", column " +
                        std::to_string(j + 1) + " " + number_problem(r));
      m->scores.push_back(value);
    }
    rows++;
  } while (lines.next(&line, failure));
  // The reader also stops the loop when it fails, and its own failure report must not be replaced
  // by the one about missing rows.
  if (lines.failed()) return false;
  if (rows < m->n)
    return fail(failure, first.number, 0,
                "each row has " + count(n, "number") + " but there are " + count(rows, "row") +
                    "; the matrix is not square");
  return true;
}

}  // namespace

// On failure *out may hold the part read so far, so only the result tells whether it can be used.
bool parse_matrix_text(std::string_view text, MatrixText *out, ReadFailure *failure) {
  *out = MatrixText();
  LineReader lines(text);
  TextLine first;
  if (!lines.next(&first, failure)) {
    if (lines.failed()) return false;
    return fail(failure, 0, 0, "no matrix: only comments and blank lines");
  }
  double value = 0;
  // The empty cell is tested first: a line such as an empty cell followed by numbers goes to
  // parse_labelled, which reports the number as a bad header entry.
  if (!first.empty_first_cell && is_number(read_number(first.fields[0], &value)))
    return parse_plain(lines, first, out, failure);
  return parse_labelled(lines, first, out, failure);
}

std::string left_out_sentence(const std::vector<std::string> &left_out, std::size_t limit) {
  std::string out = left_out.size() == 1 ? "row not in the header, left out: "
                                         : "rows not in the header, left out: ";
  for (std::size_t k = 0; k < left_out.size(); k++) {
    bool plain = left_out[k].size() <= kMaxQuotedChars;
    // Excludes spaces, control characters and bytes outside ASCII whether char is signed or not:
    // such bytes are either negative or above 0x7f. Labels that fail are quoted.
    for (char c : left_out[k]) plain = plain && c > 0x20 && c < 0x7f;
    std::string piece = (k == 0 ? "" : ", ") + (plain ? left_out[k] : quote(left_out[k]));
    // Five bytes are kept for ", ...", so the cut sentence still fits. With S, W, R and a limit of
    // 42, the opening takes 34 bytes and S makes 35; adding ", W" would need 35 + 3 + 5 = 43, so
    // the result ends "S, ...". The limit must leave room for the opening and those five bytes.
    if (out.size() + piece.size() + 5 > limit) return out + ", ...";
    out += piece;
  }
  return out;
}

}  // namespace readers
