/*
 * Classifies a matrix by its letters, ignoring case and allowing extra labels, whereas the choice
 * of a default background demands exactly the amino acid set.
 */
#include "alphabet.hpp"

#include <algorithm>
#include <string_view>

#include "letter_case.hpp"
#include "matrix_file.hpp"

namespace score_lambda_cli {
namespace {

constexpr std::string_view kProteinCodes = "BZJXUO*";
constexpr std::string_view kNucleotideCodes = "NRYSWKMBDHV";

bool has_letter(const std::vector<std::string> &letters, char letter) {
  const std::string_view wanted(&letter, 1);
  return std::any_of(letters.begin(), letters.end(),
                     [&](const std::string &l) { return same_ignoring_case(l, wanted); });
}

bool has_all(const std::vector<std::string> &letters, std::string_view set) {
  return std::all_of(set.begin(), set.end(), [&](char c) { return has_letter(letters, c); });
}

}  // namespace

Alphabet alphabet_of(const std::vector<std::string> &letters) {
  // Protein must be tested first: A, C, G and T are amino acid letters too, so a protein matrix
  // would also pass the DNA test.
  if (has_all(letters, kStandardAminoAcids)) return Alphabet::protein;
  if (has_all(letters, kDnaNucleotides) || has_all(letters, kRnaNucleotides))
    return Alphabet::nucleotide;
  return Alphabet::other;
}

bool is_ambiguity_code(Alphabet alphabet, const std::string &label) {
  if (alphabet == Alphabet::other || label.size() != 1) return false;
  // The table depends on the alphabet because letters overlap: N is a code among nucleotides but
  // asparagine among amino acids.
  const std::string_view codes = alphabet == Alphabet::protein ? kProteinCodes : kNucleotideCodes;
  return std::any_of(codes.begin(), codes.end(), [&](char c) {
    return same_ignoring_case(label, std::string_view(&c, 1));
  });
}

std::string default_background_name(const std::vector<std::string> &letters) {
  std::vector<std::string> sorted = letters, amino;
  for (char c : kStandardAminoAcids) amino.push_back(std::string(1, c));
  std::sort(sorted.begin(), sorted.end());
  std::sort(amino.begin(), amino.end());
  // Comparing sorted lists ignores order but not case, extras or duplicates: the 20 amino acids
  // plus X give "uniform".
  return sorted == amino ? "robinson" : "uniform";
}

}  // namespace score_lambda_cli
