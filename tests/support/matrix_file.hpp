// Reading substitution-matrix files for the tests and the benchmark,
// through the library's reader (score_lambda_read_matrix_file), so that all
// of them read a file as the tool and the Python package do. Nothing here
// needs the test framework.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The 20 amino acids in the order the library's rows and columns take.
inline constexpr char kAminoOrder[] = "ARNDCQEGHILKMFPSTWYV";
inline constexpr int kAmino = 20;

using ScoreBlock = std::array<double, kAmino * kAmino>;  // row-major

// Directory of the bundled matrices (data/matrices), as the build passed it in.
std::string matrix_dir();

// Reads the matrix file at `path` and puts into `out` the scores of
// `letters` (single letters, matched exactly), rows and columns in that
// order, row-major (letters.size() squared). Returns an empty string on success; else what went wrong, with
// the path and line, and `out` is left empty.
std::string read_matrix_scores(const std::string &path, std::string_view letters,
                               std::vector<double> &out);

// Reads the matrix file at `path`, in either layout, and puts its size into
// `n` and all its scores into `out`, rows and columns in file order,
// row-major. Returns an empty string on success; else what went wrong,
// with the path and line, and `out` is left empty and `n` 0.
std::string read_all_scores(const std::string &path, std::vector<double> &out, int &n);

// Reads the 20 x 20 amino-acid block of the file `name` in matrix_dir()
// into `out`, row-major in kAminoOrder. Returns an empty string on success,
// else what went wrong (and `out` is left as it was).
std::string read_amino_matrix(const std::string &name, ScoreBlock &out);

}  // namespace test_support
