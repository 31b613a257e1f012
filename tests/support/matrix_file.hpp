// Reader for the bundled substitution-matrix files (data/matrices/): '#'
// comment lines, a header row of letters, then one row per letter.
#pragma once

#include <array>
#include <string>

namespace test_support {

// The 20 amino acids in the order the library's rows and columns take.
inline constexpr char kAminoOrder[] = "ARNDCQEGHILKMFPSTWYV";
inline constexpr int kAmino = 20;

using ScoreBlock = std::array<double, kAmino * kAmino>;  // row-major

// Directory of the bundled matrices, as the build passed it in.
std::string matrix_dir();

// Reads the 20 x 20 amino-acid block of the file `name` in matrix_dir()
// into `out`, row-major in kAminoOrder. Returns an empty string on success,
// else what went wrong.
std::string read_amino_matrix(const std::string &name, ScoreBlock &out);

}  // namespace test_support
