// What a matrix's letters are: amino acids, nucleotides or something else,
// and which of its letters are codes for several letters (or for none)
// rather than letters of the alphabet.
#pragma once

#include <string>
#include <vector>

namespace score_lambda_cli {

enum class Alphabet {
  protein,     // the letters include the 20 amino acids
  nucleotide,  // not those, but A C G T or A C G U
  other,
};

// The alphabet of `letters` (matched regardless of letter case).
Alphabet alphabet_of(const std::vector<std::string> &letters);

// True when `label` is, in `alphabet`, an ambiguity code or a stop and not
// a letter: B Z J X U O * among amino acids (U and O, selenocysteine and
// pyrrolysine, are kept out with them: no substitution data has them),
// N and the two- and three-way codes R Y S W K M B D H V among nucleotides.
// False for every label of another alphabet.
bool is_ambiguity_code(Alphabet alphabet, const std::string &label);

// The background a matrix over `letters` is measured against when it has
// no lambda of its own: "robinson" when the letters are exactly the 20 amino
// acids (upper case, in any order), else "uniform".
std::string default_background_name(const std::vector<std::string> &letters);

}  // namespace score_lambda_cli
