#include "letter_hint.hpp"

#include <algorithm>
#include <vector>

#include "alphabet.hpp"
#include "report.hpp"

namespace score_lambda_cli {
namespace {

// Evaluation limit of a screening probe: below any grid, so the solve stops
// right after the screening (REJECTED, or TOO_EXPENSIVE once it passes).
constexpr long long kScreeningProbeEvaluations = 1;
// Fewest letters worth suggesting.
constexpr int kFewestLetters = 2;

// `m` without the letters the screening rejects, removed one at a time as
// the library names them; nullopt when fewer than kFewestLetters are left.
std::optional<ScoreMatrix> screened(ScoreMatrix m, const score_lambda_config &base) {
  for (;;) {
    if (m.n < kFewestLetters) return std::nullopt;
    score_lambda_config config = base;
    config.max_evaluations = kScreeningProbeEvaluations;
    config.progress = nullptr;
    config.letters = nullptr;
    score_lambda_result probe;
    score_lambda_solve_with(m.scores.data(), m.n, &config, &probe);
    if (probe.status != SCORE_LAMBDA_REJECTED) return m;
    std::vector<int> rows;
    for (int i = 0; i < m.n; i++)
      if (i != probe.letter) rows.push_back(i);
    m = submatrix(m, rows);
  }
}

// The rows of `m` whose letters are not ambiguity codes of `alphabet`.
std::vector<int> letters_proper(const ScoreMatrix &m, Alphabet alphabet) {
  std::vector<int> rows;
  for (int i = 0; i < m.n; i++)
    if (!is_ambiguity_code(alphabet, m.letters[i])) rows.push_back(i);
  return rows;
}

}  // namespace

bool letters_might_help(const score_lambda_result &r) {
  return r.status == SCORE_LAMBDA_REJECTED || r.status == SCORE_LAMBDA_NO_ROOT ||
         r.status == SCORE_LAMBDA_TOO_MANY_ZEROS || (r.status == SCORE_LAMBDA_OK && r.undetermined);
}

std::optional<LetterHint> letter_hint(const ScoreMatrix &file, const ScoreMatrix &solved,
                                      const score_lambda_result &result,
                                      const score_lambda_config &config) {
  if (!letters_might_help(result) || file.letters.empty() || solved.letters.empty())
    return std::nullopt;
  const Alphabet alphabet = alphabet_of(file.letters);
  std::vector<ScoreMatrix> candidates;
  if (alphabet != Alphabet::other) {
    MatrixParse standard = select_letters(file, LetterChoice::preferred, "");
    if (standard.matrix) candidates.push_back(*standard.matrix);
  }
  if (std::optional<ScoreMatrix> kept =
          screened(submatrix(solved, letters_proper(solved, alphabet)), config))
    candidates.push_back(*kept);

  std::vector<std::vector<std::string>> tried = {solved.letters};
  for (const ScoreMatrix &c : candidates) {
    if (std::find(tried.begin(), tried.end(), c.letters) != tried.end()) continue;
    tried.push_back(c.letters);
    score_lambda_config quiet = config;
    quiet.progress = nullptr;
    quiet.letters = nullptr;
    score_lambda_result r;
    score_lambda_solve_with(c.scores.data(), c.n, &quiet, &r);
    if (!has_lambda(r)) continue;
    LetterHint hint;
    hint.letters = join_labels(c.letters);
    hint.lambda = r.lambda;
    for (const std::string &l : solved.letters)
      if (std::find(c.letters.begin(), c.letters.end(), l) == c.letters.end())
        hint.dropped += (hint.dropped.empty() ? "" : " ") + l;
    return hint;
  }
  return std::nullopt;
}

}  // namespace score_lambda_cli
