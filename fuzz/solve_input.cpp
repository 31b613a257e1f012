/*
 * Decodes fuzzer bytes into an alphabet size and a score matrix, and encodes the same layout for
 * seeds. Reading takes the size from byte 0 and two flags from byte 1, then decodes the rest and
 * repeats it to n * n scores; an out-of-range size returns early with none. Both writers set the
 * cross-check flag and store the payload as given, leaving any repetition to the reader.
 */
#include "solve_input.hpp"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace fuzzing {

namespace {

// Seeds refer to these 32 entries by position, so reordering or inserting changes what existing
// palette seeds mean; a changed count also remaps bytes through the modulo.
const double kPalette[] = {
    -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8,
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    DBL_MAX, -DBL_MAX, 1e300, -1e300, 1e-300, -1e-300,
    4.9e-324,  // the smallest subnormal
    -0.0, 0.5, -0.5, 1e-7, 1000,
};
const int kPaletteSize = sizeof kPalette / sizeof kPalette[0];

// Bytes 240..255 cover these eight twice: 244 and 252 both give INT_MAX.
const int kOutOfRangeSizes[] = {0, -1, 65, 100, INT_MAX, INT_MIN, -65, 1 << 16};
const int kOutOfRangeCount = sizeof kOutOfRangeSizes / sizeof kOutOfRangeSizes[0];

// Layout bytes that the seed writers use: compare with process_array.
const std::uint8_t kRawLayoutCrossChecked = 2;
const std::uint8_t kPaletteLayoutCrossChecked = 3;

}  // namespace

double palette_score(std::uint8_t byte) { return kPalette[byte % kPaletteSize]; }

bool read_solve_input(const std::uint8_t *data, std::size_t size, SolveInput *out) {
  if (size < 2) return false;
  std::uint8_t size_byte = data[0];
  bool raw = (data[1] & 1) == 0;
  out->cross_check = (data[1] & 2) != 0;
  const std::uint8_t *payload = data + 2;
  std::size_t payload_size = size - 2;

  out->n = fuzzed_size(size_byte, kOutOfRangeSizes, kOutOfRangeCount);
  out->size_in_range = size_in_range(size_byte);
  // Leaves before n * n is formed, since n may be negative or INT_MAX here.
  if (!out->size_in_range) {
    out->scores.clear();
    return true;
  }
  out->scores = repeated(given_values(payload, payload_size, raw, kPalette, kPaletteSize),
                         static_cast<std::size_t>(out->n) * out->n);
  return true;
}

std::vector<std::uint8_t> write_solve_input(int n, const std::vector<double> &scores) {
  // The reader adds the 1 back: n = 20 is stored as 19 and read as 1 + 19 % 24 = 20.
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(n - 1), kRawLayoutCrossChecked};
  for (double value : scores) {
    std::uint8_t raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.insert(bytes.end(), raw, raw + sizeof value);
  }
  return bytes;
}

std::vector<std::uint8_t> write_palette_input(int n, const std::vector<std::uint8_t> &indices) {
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(n - 1), kPaletteLayoutCrossChecked};
  bytes.insert(bytes.end(), indices.begin(), indices.end());
  return bytes;
}

}  // namespace fuzzing
