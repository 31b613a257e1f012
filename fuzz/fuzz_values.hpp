// The byte decoding the solve and statistics fuzz targets share: a size
// byte, and values given as raw doubles or through a target's own palette,
// repeated to as many as the target needs.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzing {

// In-range sizes stop here so that every input solves quickly; sizes up to
// the library's maximum are exercised by the validation alone.
const int kMaxFuzzedAlphabet = 24;
// First size byte that selects an out-of-range size.
const int kOutOfRangeSizeByte = 240;

// True when `size_byte` gives an in-range size.
inline bool size_in_range(std::uint8_t size_byte) { return size_byte < kOutOfRangeSizeByte; }

// The alphabet size `size_byte` gives: 1 + byte % kMaxFuzzedAlphabet when in
// range, else out_of_range[(byte - kOutOfRangeSizeByte) % count].
inline int fuzzed_size(std::uint8_t size_byte, const int *out_of_range, int count) {
  if (size_in_range(size_byte)) return 1 + size_byte % kMaxFuzzedAlphabet;
  return out_of_range[(size_byte - kOutOfRangeSizeByte) % count];
}

// The values of `payload`: little-endian doubles, 8 bytes each (a shorter
// tail is dropped), when `raw`; else one per byte, palette[byte %
// palette_size].
inline std::vector<double> given_values(const std::uint8_t *payload, std::size_t payload_size,
                                        bool raw, const double *palette, int palette_size) {
  std::vector<double> given;
  if (raw) {
    for (std::size_t k = 0; k + sizeof(double) <= payload_size; k += sizeof(double)) {
      double value;
      std::memcpy(&value, payload + k, sizeof value);
      given.push_back(value);
    }
  } else {
    for (std::size_t k = 0; k < payload_size; k++) given.push_back(palette[payload[k] % palette_size]);
  }
  return given;
}

// `count` values: `given` repeated from its start, all zero when it is
// empty.
inline std::vector<double> repeated(const std::vector<double> &given, std::size_t count) {
  std::vector<double> values(count, 0.0);
  for (std::size_t k = 0; k < count && !given.empty(); k++) values[k] = given[k % given.size()];
  return values;
}

// Makes `f` a frequency vector: each value its magnitude (1 for one not
// finite), divided by their sum; uniform when the sum is 0 or not finite.
inline void normalise_frequencies(std::vector<double> &f) {
  double sum = 0;
  for (double &x : f) {
    x = std::isfinite(x) ? std::fabs(x) : 1;
    sum += x;
  }
  for (double &x : f) x = sum > 0 && std::isfinite(sum) ? x / sum : 1.0 / f.size();
}

}  // namespace fuzzing
