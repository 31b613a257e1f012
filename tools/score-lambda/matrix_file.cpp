/*
 * Turns matrix text or a matrix file into a ScoreMatrix and cuts it down to the letters picked for
 * a solve. Both readers let the library fill a score_lambda_matrix, which from_library copies into
 * the tool's own types and releases. select_letters turns a choice into row indices, resolving
 * labels through find_label, and submatrix copies those rows and the same columns. A failure
 * travels back in the returned MatrixParse with `matrix` unset, so callers test that before using
 * the scores.
 */
#include "matrix_file.hpp"

#include <algorithm>
#include <cstdio>

#include "letter_case.hpp"
#include "score_lambda/score_lambda.h"

namespace score_lambda_cli {
namespace {

// Longest piece of a label quoted back in a message.
constexpr std::size_t kMaxQuotedChars = 24;

// `token` quoted for a message: printable characters as they are, others as
// \xNN, cut after kMaxQuotedChars characters.
std::string quote(std::string_view token) {
  std::string out = "'";
  for (std::size_t i = 0; i < token.size() && i < kMaxQuotedChars; i++) {
    // Without the unsigned cast a byte such as 0xe9 could be negative and print as ffffffe9
    // instead of e9.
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

// One label per character of `text`: "ACGT" gives "A", "C", "G", "T".
std::vector<std::string> one_per_character(std::string_view text) {
  std::vector<std::string> labels;
  for (char c : text) labels.emplace_back(1, c);
  return labels;
}

MatrixParse failure(int line, std::string what) {
  MatrixParse result;
  result.error = {line, std::move(what)};
  return result;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The library's result as the tool's matrix or error; releases `m`.
MatrixParse from_library(score_lambda_matrix *m) {
  MatrixParse result;
  // On failure `matrix` stays unset, which is how callers tell an error from a result.
  if (m->status != SCORE_LAMBDA_READ_OK) {
    result.error = {m->line, m->message, m->error_number};
  } else {
    ScoreMatrix matrix;
    matrix.n = m->n;
    // Widened before multiplying, so n * n is not computed in int.
    const std::size_t n = static_cast<std::size_t>(m->n);
    matrix.scores.assign(m->scores, m->scores + n * n);
    if (m->letters != nullptr) matrix.letters.assign(m->letters, m->letters + n);
    result.matrix = std::move(matrix);
    result.note = m->message;
  }
  // Comes last on both paths: the scores, letters and message have been copied by now, and `m`
  // must not be read afterwards.
  score_lambda_matrix_free(m);
  return result;
}

}  // namespace

MatrixParse parse_matrix_text(std::string_view text) {
  score_lambda_matrix m;
  score_lambda_matrix_init(&m);
  score_lambda_parse_matrix(text.data(), text.size(), &m);
  return from_library(&m);
}

MatrixParse read_matrix_file(const std::string &path) {
  score_lambda_matrix m;
  score_lambda_matrix_init(&m);
  score_lambda_read_matrix_file(path.c_str(), &m);
  return from_library(&m);
}

std::optional<std::vector<std::string>> parse_letter_list(std::string_view text,
                                                          MatrixError *error) {
  std::vector<std::string> labels;
  // Without a comma blanks are not trimmed and "AAA" means three labels "A", which select_letters
  // then refuses as a repeat.
  if (text.find(',') == std::string_view::npos) {
    labels = one_per_character(text);
  } else {
    std::size_t start = 0;
    for (;;) {
      // After the last comma find gives npos, which min turns into the text's end, so the last
      // label takes the same path. For "AAA, AAC" the pieces are "AAA" and " AAC", trimmed to
      // "AAC"; "A," leaves an empty second piece and reports label 2.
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
  // Reached only for an empty text, since the comma branch refuses empty labels itself.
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
    // An exact match wins even after matches by case: with letters "a", "A" and want "A", index 0
    // is noted first, then 1 is returned. With "Ab", "aB" and want "ab" there is no exact match,
    // so the result is -2.
    if (letters[k] == want) return static_cast<int>(k);
    if (same_ignoring_case(letters[k], want)) found = found == -1 ? static_cast<int>(k) : -2;
  }
  return found;
}

// True when every label of `wanted` is one of `letters`, exactly.
bool has_all(const std::vector<std::string> &letters, std::string_view wanted) {
  for (char c : wanted) {
    bool present = false;
    // The whole label is compared with the one character, so a label "AA" does not count as "A".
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
      // The order matters: A, C, G and T are also amino acid letters, so trying DNA first would
      // cut a protein matrix down to four rows.
      for (std::string_view preferred : {kStandardAminoAcids, kDnaNucleotides, kRnaNucleotides}) {
        if (m.letters.empty() || !has_all(m.letters, preferred)) continue;
        // has_all has found each label exactly, so find_label cannot return a negative index here.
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
        // Tested before the general k < 0, which would otherwise report an ambiguous label as
        // missing.
        if (k == -2)
          return failure(0, "letter " + quote(label) +
                                " asked for with --letters matches several letters of the matrix "
                                "that differ only in case; give it exactly");
        if (k < 0)
          return failure(0, "letter " + quote(label) +
                                " asked for with --letters is not in the matrix (its letters: " +
                                join_labels(m.letters) + ")");
        // Compares indices, not texts, so "aA" is a repeat when the file has only "A" and both
        // resolve to its row.
        for (int seen : rows)
          if (seen == k)
            return failure(0, "letter " + quote(label) + " is given twice in --letters");
        rows.push_back(k);
      }
      break;
    }
  }
  // Empty for `all`, and for `preferred` when no known alphabet is complete; `given` cannot get
  // here empty, because parse_letter_list refuses an empty list.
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
    // Rows and columns follow the same order, so labels stay aligned with both. For n = 3 and rows
    // {2, 0} the scores copied are those at 8, 6, 2 and 0.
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
