// Reads bundled substitution-matrix files for the tests.
#pragma once

#include <string>
#include <vector>

// Path of a file in data/matrices.
std::string matrix_path(const std::string &name);

// The scores of `letters` (rows and columns in that order) from a file in the
// common substitution-matrix text format: '#' comment lines, a header row of
// letters, then one row per letter starting with that letter. Row-major,
// letters.size() squared. Fails the calling test (and returns an empty
// vector) when the file or a letter is missing.
std::vector<double> read_matrix_file(const std::string &name, const std::string &letters);

// The 20 amino acids in the order the library's entry point expects.
extern const char kAminoAcids[];
