/*
 * Chooses the sentence that explains a solve without a lambda, starting from the result's status.
 * Where the status is too coarse, it looks again at the scores or at the refused roots to name a
 * letter or a likely cause. Cases that find nothing more specific leave the switch and fall back
 * to reason(r).
 */
#include "no_lambda_reason.hpp"

#include <cmath>

#include "number_text.hpp"
#include "report.hpp"

namespace score_lambda_cli {
namespace {

bool whole_numbers(const ScoreMatrix &m) {
  // Infinite and NaN scores are skipped, so they do not stop a matrix from counting as whole
  // numbers.
  for (double s : m.scores)
    if (std::isfinite(s) && s != std::floor(s)) return false;
  return true;
}

// What the row or the column of letter `k` lacks: "positive", "negative"
// or "" when it has both.
std::string lacking(const ScoreMatrix &m, int k) {
  // Row and column are checked separately because the matrix need not be symmetric. The first lack
  // found is returned, so an all-zero row gives "positive".
  for (bool row : {true, false}) {
    bool positive = false, negative = false;
    for (int j = 0; j < m.n; j++) {
      double s = row ? m.scores[k * m.n + j] : m.scores[j * m.n + k];
      positive = positive || s > 0;
      negative = negative || s < 0;
    }
    if (!positive) return "positive";
    if (!negative) return "negative";
  }
  return "";
}

// The first letter whose row or column is all zero, or -1.
int all_zero_letter(const ScoreMatrix &m) {
  for (int k = 0; k < m.n; k++) {
    bool row = true, column = true;
    for (int j = 0; j < m.n; j++) {
      row = row && m.scores[k * m.n + j] == 0;
      column = column && m.scores[j * m.n + k] == 0;
    }
    // Either one is enough: a zero row counts even when the column has scores.
    if (row || column) return k;
  }
  return -1;
}

// True when every refused root listed is a negative letter probability or
// a pole, and at least one is a probability.
bool refused_for_probabilities(const score_lambda_result &r) {
  bool probability = false;
  for (int k = 0; k < r.n_candidates; k++) {
    const score_lambda_candidate &c = r.candidates[k];
    // Any other root without a letter, such as a stalled one, settles the answer as false. Two
    // poles and one negative probability give true; poles alone give false.
    if (c.letter >= 0)
      probability = true;
    else if (c.side != SCORE_LAMBDA_SIDE_POLE)
      return false;
  }
  return probability;
}

}  // namespace

std::string builder_reason(const ScoreMatrix &m, const score_lambda_result &r) {
  if (has_lambda(r)) return "";
  switch (r.status) {
    case SCORE_LAMBDA_OK: {
      // has_lambda has already said no, so an OK status here means a value was found but not
      // accepted as a lambda.
      const int k = all_zero_letter(m);
      if (k < 0) break;
      return "undetermined: letter " + letter_name(m, k) +
             " scores 0 against every letter, so every lambda fits it and the value found, " +
             full(r.lambda) + ", comes from rounding, not from the matrix";
    }
    case SCORE_LAMBDA_REJECTED: {
      // The range check comes first because lacking uses the letter as an index into the scores.
      const std::string lack = r.letter >= 0 && r.letter < m.n ? lacking(m, r.letter) : "";
      if (lack.empty()) break;
      return "letter " + letter_name(m, r.letter) + " has no " + lack +
             " score, yet log-odds scores of a letter are positive for some pairs and negative "
             "for others" +
             (lack == "positive" ? "; typical of an ambiguity code, a wildcard or a stop" : "");
    }
    case SCORE_LAMBDA_NO_ROOT:
      // Must precede the next test, which is also false for an empty list and would lead to a
      // sentence about refused roots.
      if (r.n_candidates == 0)
        return "no lambda makes these scores the log-odds of letter probabilities: the "
               "probabilities they imply never sum to 1";
      if (refused_for_probabilities(r))
        return std::string("no lambda makes these scores the log-odds of non-negative letter "
                           "probabilities; typical of scores rounded to ") +
               (whole_numbers(m) ? "whole numbers" : "few digits");
      // Left for lists that hold a stalled root or nothing but poles.
      return "no lambda could be confirmed: the search refused every root it found";
    case SCORE_LAMBDA_TOO_MANY_ZEROS:
      return "exp(λS) is singular at too many λ for the search to tell lambda apart";
    case SCORE_LAMBDA_TOO_EXPENSIVE:
      return reason(r) + "; --max-evaluations raises the limit";
    default:
      break;
  }
  return reason(r);
}

bool search_reason_adds(const score_lambda_result &r) {
  // SCORE_LAMBDA_TOO_EXPENSIVE is absent because builder_reason already includes reason(r) for it,
  // and showing both would repeat the sentence.
  return r.status == SCORE_LAMBDA_REJECTED || r.status == SCORE_LAMBDA_NO_ROOT ||
         r.status == SCORE_LAMBDA_TOO_MANY_ZEROS;
}

}  // namespace score_lambda_cli
