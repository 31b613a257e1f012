// Score matrices for the hardening tests: published matrices read from
// data/matrices, and the hostile and extreme matrices built from them.
#pragma once

#include <string>
#include <vector>

namespace hardening {

// Row-major n x n scores.
struct Scores {
  int n;
  std::vector<double> s;
  double &at(int i, int j) { return s[static_cast<std::size_t>(i) * n + j]; }
};

// The 20 standard amino acids, in the order the library's host passes them.
extern const char kAminoAcids[];

// The amino-acid block of the bundled matrix file `name` (BLOSUM62, PAM250,
// ...), in the order kAminoAcids; aborts the test program when the file
// cannot be read or lacks a letter.
Scores published(const std::string &name);

// The scores of the bundled file `name` over the letters `letters`, in that
// order (DNAFULL over "ACGT", say).
Scores published(const std::string &name, const std::string &letters);

// Every score multiplied by `factor`.
Scores scaled(Scores m, double factor);

// An n x n matrix with every score equal to `value`.
Scores filled(int n, double value);

// `m` with row `row` set to `value` throughout.
Scores with_row(Scores m, int row, double value);

// `m` with rows `copies` replaced by copies of row `source`.
Scores with_copied_row(Scores m, int source, const std::vector<int> &copies);

// `m` with one score replaced.
Scores with_score(Scores m, int i, int j, double value);

// Path of a bundled matrix file.
std::string matrix_path(const std::string &name);

}  // namespace hardening
