// Presenting one solve: the summary, the --details and --joint blocks, the
// TSV row and the JSON record. Letters are named by the matrix's own labels,
// or by their 1-based position when the matrix came without letters.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "letter_hint.hpp"
#include "matrix_file.hpp"
#include "score_lambda/score_lambda.h"

namespace score_lambda_cli {

// One solved input: the matrix as solved (after the letter choice), how its
// letters relate to the file's, and what the library said.
struct Solved {
  std::string name;
  ScoreMatrix matrix;
  int file_letters = 0;       // letters (or rows) of the file the matrix came from
  bool letters_given = false; // chosen with --letters
  score_lambda_result result{};
  std::optional<LetterHint> hint;  // other letters that give a lambda, when these give none
};

// Name of letter i (0-based) of `m`: its label, or "1", "2", ... .
std::string letter_name(const ScoreMatrix &m, int i);

// The names of letters 0..n-1 of `m` as letter_name gives them, and C
// strings pointing at those names, for score_lambda_config::letters and
// score_lambda_describe_candidate, so that the library's messages name
// letters as the tool's own lines do. Not copyable: the pointers point into
// the names.
class LetterNames {
 public:
  LetterNames(const ScoreMatrix &m, int n);
  explicit LetterNames(const ScoreMatrix &m) : LetterNames(m, m.n) {}
  LetterNames(const LetterNames &) = delete;
  LetterNames &operator=(const LetterNames &) = delete;

  const std::vector<std::string> &names() const { return names_; }
  const char *const *pointers() const { return pointers_.data(); }

 private:
  std::vector<std::string> names_;
  std::vector<const char *> pointers_;
};

// True when the solve gave a lambda the matrix determines: status OK and no
// all-zero row or column.
bool has_lambda(const score_lambda_result &result);

// Short stable word for scripts: "ok", "undetermined", "rejected", ... .
const char *status_word(const score_lambda_result &result);

// Why there is no lambda, in one sentence ("" when there is one): the
// library's message, or the tool's own for an undetermined lambda.
std::string reason(const score_lambda_result &result);

// The summary: "NAME: lambda = L nats per score unit", or "NAME: no lambda:
// REASON" (no_lambda_reason.hpp) and "  the search: " with the library's
// sentence; then indented lines with the letters used, the score unit in
// bits, H and the expected score, and a --letters hint. Ends in a newline.
std::string summary_block(const Solved &s);

// Indented lines for --details: search range and determinant zeros, per-letter
// p and q at full precision, H and the expected score, or one line per
// refused candidate. Ends in a newline (empty when there is nothing to add).
std::string details_block(const Solved &s);

// Indented table of the joint pair probabilities for --joint (rows: first
// letter, columns: second); a note when there is no lambda.
std::string joint_block(const Solved &s);

// The joint probabilities of a solve with a lambda, row-major; empty
// otherwise (or when the library refuses them).
std::vector<double> joint_probabilities(const Solved &s);

// The fixed columns of --tsv, tab-separated, with a newline; `extra`, when
// not empty, holds more tab-separated columns to add at the end.
std::string tsv_header(const std::string &extra = "");

// One --tsv row for a solve, or for an input that gave no matrix; `extra`
// holds the fields of the extra columns (tab-separated), or, for an input
// error, only tabs, one per extra column.
std::string tsv_row(const Solved &s, const std::string &extra = "");
std::string tsv_error_row(const std::string &name, const std::string &error,
                          const std::string &extra = "");

// Everything about one solve as a JSON object: status, lambda and the
// figures, p, q and the joint probabilities keyed by letter, the candidates.
nlohmann::ordered_json result_json(const Solved &s);

}  // namespace score_lambda_cli
