// The byte layout that the solve fuzz target reads as a score matrix and
// an alphabet size, and its inverse for writing seeds.
//
//   byte 0   size: 0..239 give n = 1 + byte % kMaxFuzzedAlphabet; 240..255
//            pick an out-of-range size (0, -1, 65, INT_MAX, ...)
//   byte 1   bit 0, layout: 0 raw little-endian doubles (8 bytes per
//            score), 1 one byte per score through the palette below;
//            bit 1: compare with process_array (20 x 20 only)
//   rest     scores, row-major; when fewer than n * n are given, the given
//            ones repeat (all zero when none is given)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_values.hpp"

namespace fuzzing {

struct SolveInput {
  int n;                      // alphabet size handed to the entry
  bool size_in_range;         // 1 <= n <= kMaxFuzzedAlphabet
  bool cross_check;           // compare with process_array
  std::vector<double> scores; // n * n scores when size_in_range, else empty
};

// Reads `data` in the layout above; needs at least 2 bytes (else false).
bool read_solve_input(const std::uint8_t *data, std::size_t size, SolveInput *out);

// Raw-double layout for an n x n matrix (1 <= n <= kMaxFuzzedAlphabet),
// compared with process_array.
std::vector<std::uint8_t> write_solve_input(int n, const std::vector<double> &scores);

// Palette layout: one byte per score, each the palette index of the score;
// compared with process_array.
std::vector<std::uint8_t> write_palette_input(int n, const std::vector<std::uint8_t> &indices);

// The palette: small integers -8..8, then the extremes of double.
double palette_score(std::uint8_t byte);

}  // namespace fuzzing
