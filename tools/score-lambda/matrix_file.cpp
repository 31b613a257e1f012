#include "matrix_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "blank_fields.hpp"
#include "letter_case.hpp"
#include "score_lambda/score_lambda.h"

namespace score_lambda_cli {
namespace {

// Longest piece of an offending token quoted back in a message.
constexpr std::size_t kMaxQuotedChars = 24;

// One line of the input: its 1-based number and its whitespace-separated
// tokens (views into the text).
struct Line {
  int number = 0;
  std::vector<std::string_view> tokens;
};

// Next line of `text` after *pos that is neither blank nor a comment, split
// into tokens; false at the end of the text. *line_number counts every line.
bool next_content_line(std::string_view text, std::size_t *pos, int *line_number, Line *out) {
  while (*pos < text.size()) {
    std::size_t end = text.find('\n', *pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(*pos, end - *pos);
    *pos = end + 1;
    ++*line_number;
    split_tokens(line, &out->tokens);
    if (out->tokens.empty() || out->tokens[0][0] == '#') continue;
    out->number = *line_number;
    return true;
  }
  return false;
}

// `token` quoted for a message: printable characters as they are, others as
// \xNN, cut after kMaxQuotedChars characters.
std::string quote(std::string_view token) {
  std::string out = "'";
  for (std::size_t i = 0; i < token.size() && i < kMaxQuotedChars; i++) {
    unsigned char c = static_cast<unsigned char>(token[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (token.size() > kMaxQuotedChars) out += "...";
  return out + "'";
}

// Reads `token` as a finite double (an optional leading '+' allowed); false
// when it is not a number, not finite, or out of the range of double.
bool read_number(std::string_view token, double *value) {
  if (token.size() > 1 && token[0] == '+' && token[1] != '-') token.remove_prefix(1);
  const char *end = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(token.data(), end, *value, std::chars_format::general);
  return ec == std::errc() && ptr == end && std::isfinite(*value);
}

// One label per character of `text`: "ACGT" gives "A", "C", "G", "T".
std::vector<std::string> one_per_character(std::string_view text) {
  std::vector<std::string> labels;
  for (char c : text) labels.emplace_back(1, c);
  return labels;
}

// "1 score", "3 scores".
std::string count(std::size_t k, const char *noun) {
  return std::to_string(k) + " " + noun + (k == 1 ? "" : "s");
}

MatrixParse failure(int line, std::string what) {
  MatrixParse result;
  result.error = {line, std::move(what)};
  return result;
}

std::string too_many_letters(std::size_t count, const char *what) {
  return std::to_string(count) + " " + what + "; at most " +
         std::to_string(SCORE_LAMBDA_MAX_ALPHABET) + " letters are supported";
}

// The labelled layout, from its header line on.
MatrixParse parse_labelled(std::string_view text, std::size_t pos, int line_number,
                           const Line &header) {
  if (header.tokens.size() > SCORE_LAMBDA_MAX_ALPHABET)
    return failure(header.number, "the header has " + too_many_letters(header.tokens.size(), "letters"));
  ScoreMatrix m;
  for (std::string_view token : header.tokens) {
    double number = 0;
    if (read_number(token, &number))
      return failure(header.number, "header entry " + quote(token) + " is a number, not a letter");
    if (token[0] == '#')  // its row would read as a comment
      return failure(header.number, "header entry " + quote(token) +
                                        " cannot be a letter; its row would be a comment");
    for (const std::string &seen : m.letters)
      if (seen == token)
        return failure(header.number, "letter " + quote(token) + " appears twice in the header");
    m.letters.emplace_back(token);
  }
  m.n = static_cast<int>(m.letters.size());
  m.scores.reserve(static_cast<std::size_t>(m.n) * m.n);

  int rows = 0;
  Line line;
  while (next_content_line(text, &pos, &line_number, &line)) {
    if (rows == m.n)
      return failure(line.number, "row " + std::to_string(rows + 1) + " (" + quote(line.tokens[0]) +
                                      ") is beyond the " + std::to_string(m.n) +
                                      " letters of the header; the matrix is not square");
    const std::string &expected = m.letters[rows];
    if (line.tokens[0] != expected)
      return failure(line.number, "row " + std::to_string(rows + 1) + " begins with " +
                                      quote(line.tokens[0]) + ", but letter " +
                                      std::to_string(rows + 1) + " of the header is " +
                                      quote(expected));
    std::size_t scores = line.tokens.size() - 1;
    if (scores != static_cast<std::size_t>(m.n))
      return failure(line.number, "row " + quote(expected) + " has " + count(scores, "score") +
                                      "; the header has " + count(m.n, "letter"));
    for (int j = 0; j < m.n; j++) {
      double value = 0;
      if (!read_number(line.tokens[j + 1], &value))
        return failure(line.number, "score " + quote(line.tokens[j + 1]) + " in row " +
                                        quote(expected) + ", column " + quote(m.letters[j]) +
                                        " is not a finite number");
      m.scores.push_back(value);
    }
    rows++;
  }
  if (rows < m.n)
    return failure(header.number, "the header has " + count(m.n, "letter") + " but there are " +
                                      count(rows, "row") + "; the matrix is not square");
  MatrixParse result;
  result.matrix = std::move(m);
  return result;
}

// The plain layout, from its first row on.
MatrixParse parse_plain(std::string_view text, std::size_t pos, int line_number, const Line &first) {
  if (first.tokens.size() > SCORE_LAMBDA_MAX_ALPHABET)
    return failure(first.number, "row 1 has " + too_many_letters(first.tokens.size(), "numbers"));
  ScoreMatrix m;
  m.n = static_cast<int>(first.tokens.size());
  m.scores.reserve(static_cast<std::size_t>(m.n) * m.n);

  int rows = 0;
  Line line = first;
  do {
    if (rows == m.n)
      return failure(line.number, "row " + std::to_string(rows + 1) + " is beyond the " +
                                      std::to_string(m.n) +
                                      " numbers of each row; the matrix is not square");
    if (line.tokens.size() != static_cast<std::size_t>(m.n))
      return failure(line.number, "row " + std::to_string(rows + 1) + " has " +
                                      count(line.tokens.size(), "number") + "; row 1 has " +
                                      std::to_string(m.n));
    for (int j = 0; j < m.n; j++) {
      double value = 0;
      if (!read_number(line.tokens[j], &value))
        return failure(line.number, quote(line.tokens[j]) + " in row " + std::to_string(rows + 1) +
                                        ", column " + std::to_string(j + 1) +
                                        " is not a finite number");
      m.scores.push_back(value);
    }
    rows++;
  } while (next_content_line(text, &pos, &line_number, &line));
  if (rows < m.n)
    return failure(first.number, "each row has " + count(m.n, "number") + " but there are " +
                                     count(rows, "row") + "; the matrix is not square");
  MatrixParse result;
  result.matrix = std::move(m);
  return result;
}

}  // namespace

MatrixParse parse_matrix_text(std::string_view text) {
  std::size_t pos = 0;
  int line_number = 0;
  Line first;
  if (!next_content_line(text, &pos, &line_number, &first))
    return failure(0, "no matrix: only comments and blank lines");
  double value = 0;
  if (read_number(first.tokens[0], &value)) return parse_plain(text, pos, line_number, first);
  return parse_labelled(text, pos, line_number, first);
}

std::optional<std::vector<std::string>> parse_letter_list(std::string_view text,
                                                          MatrixError *error) {
  std::vector<std::string> labels;
  if (text.find(',') == std::string_view::npos) {
    labels = one_per_character(text);
  } else {
    std::size_t start = 0;
    for (;;) {
      std::size_t comma = std::min(text.find(',', start), text.size());
      std::string_view label = text.substr(start, comma - start);
      while (!label.empty() && is_blank(label.front())) label.remove_prefix(1);
      while (!label.empty() && is_blank(label.back())) label.remove_suffix(1);
      if (label.empty()) {
        *error = {0, "label " + std::to_string(labels.size() + 1) + " of --letters is empty"};
        return std::nullopt;
      }
      labels.emplace_back(label);
      if (comma == text.size()) break;
      start = comma + 1;
    }
  }
  if (labels.empty()) {
    *error = {0, "--letters is empty"};
    return std::nullopt;
  }
  return labels;
}

std::string join_labels(const std::vector<std::string> &labels) {
  bool single = true;
  for (const std::string &label : labels) single = single && label.size() == 1;
  std::string out;
  for (std::size_t k = 0; k < labels.size(); k++) out += (single || k == 0 ? "" : ",") + labels[k];
  return out;
}

namespace {

// Index in `letters` of the label `want`: its exact match, else the one
// label equal to it regardless of case; -1 when there is none, -2 when
// several labels differ from it only in case.
int find_label(const std::vector<std::string> &letters, std::string_view want) {
  int found = -1;
  for (std::size_t k = 0; k < letters.size(); k++) {
    if (letters[k] == want) return static_cast<int>(k);
    if (same_ignoring_case(letters[k], want)) found = found == -1 ? static_cast<int>(k) : -2;
  }
  return found;
}

// True when every label of `wanted` is one of `letters`, exactly.
bool has_all(const std::vector<std::string> &letters, std::string_view wanted) {
  for (char c : wanted) {
    bool present = false;
    for (const std::string &label : letters) present = present || label == std::string_view(&c, 1);
    if (!present) return false;
  }
  return true;
}

}  // namespace

MatrixParse select_letters(const ScoreMatrix &m, LetterChoice choice, std::string_view given) {
  std::vector<int> rows;  // file index of each selected letter, in selection order
  switch (choice) {
    case LetterChoice::all:
      break;
    case LetterChoice::preferred:
      for (std::string_view preferred : {kStandardAminoAcids, kDnaNucleotides, kRnaNucleotides}) {
        if (m.letters.empty() || !has_all(m.letters, preferred)) continue;
        for (const std::string &label : one_per_character(preferred))
          rows.push_back(find_label(m.letters, label));
        break;
      }
      break;
    case LetterChoice::given: {
      if (m.letters.empty())
        return failure(0, "--letters needs a header of letters; this matrix has numbers only");
      MatrixError error;
      std::optional<std::vector<std::string>> labels = parse_letter_list(given, &error);
      if (!labels) return failure(0, error.what);
      for (const std::string &label : *labels) {
        int k = find_label(m.letters, label);
        if (k == -2)
          return failure(0, "letter " + quote(label) +
                                " asked for with --letters matches several letters of the matrix "
                                "that differ only in case; give it exactly");
        if (k < 0)
          return failure(0, "letter " + quote(label) +
                                " asked for with --letters is not in the matrix (its letters: " +
                                join_labels(m.letters) + ")");
        for (int seen : rows)
          if (seen == k)
            return failure(0, "letter " + quote(label) + " is given twice in --letters");
        rows.push_back(k);
      }
      break;
    }
  }
  if (rows.empty())
    for (int k = 0; k < m.n; k++) rows.push_back(k);
  MatrixParse result;
  result.matrix = submatrix(m, rows);
  return result;
}

ScoreMatrix submatrix(const ScoreMatrix &m, const std::vector<int> &rows) {
  ScoreMatrix sub;
  sub.n = static_cast<int>(rows.size());
  sub.scores.reserve(static_cast<std::size_t>(sub.n) * sub.n);
  for (int i : rows) {
    if (!m.letters.empty()) sub.letters.push_back(m.letters[i]);
    for (int j : rows) sub.scores.push_back(m.scores[static_cast<std::size_t>(i) * m.n + j]);
  }
  return sub;
}

std::string format_matrix_error(std::string_view name, const MatrixError &error) {
  std::string out(name);
  if (error.line > 0) out += ":" + std::to_string(error.line);
  return out + ": " + error.what;
}

}  // namespace score_lambda_cli
