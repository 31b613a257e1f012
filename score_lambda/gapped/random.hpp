// The simulation's random letters: a counter-based generator, so that each
// sequence has a stream of its own derived from (seed, stream number) and
// the letters of a stream do not depend on which thread draws them or when.
#pragma once

#include <cstdint>
#include <vector>

namespace gapped {

// The 64-bit finaliser of the SplitMix generator (Steele, Lea and Flood,
// OOPSLA 2014): a bijection of 64-bit words that mixes every bit.
inline std::uint64_t mix64(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Word `counter` of stream `stream` under `seed`: mix64 of the stream's key
// plus the counter times the golden-ratio increment.
class RandomStream {
 public:
  RandomStream(std::uint64_t seed, std::uint64_t stream) : key_(mix64(seed ^ mix64(stream))) {}

  // The next 64-bit word.
  std::uint64_t next() { return mix64(key_ + 0x9e3779b97f4a7c15ULL * counter_++); }

  // A double uniform on [0, 1), from the top 53 bits of the next word.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }

 private:
  std::uint64_t key_;
  std::uint64_t counter_ = 0;
};

// Draws letters 0..n-1 with the given frequencies: letter x when the uniform
// u falls below the cumulative frequency of letters 0..x and not below that
// of 0..x-1. The last letter of positive frequency takes everything above
// the rounded total, and a letter of frequency 0 is never drawn.
class LetterSampler {
 public:
  // `frequency` holds n non-negative values summing to about 1, one of them
  // positive.
  LetterSampler(const double *frequency, int n) : bounds_(n) {
    double total = 0;
    for (int x = 0; x < n; x++) total += frequency[x];
    double sum = 0;
    int last = 0;
    for (int x = 0; x < n; x++) {
      sum += frequency[x];
      bounds_[x] = sum / total;
      if (frequency[x] > 0) last = x;
    }
    for (int x = last; x < n; x++) bounds_[x] = x == last ? 2.0 : -1.0;
    // guide_[g]: the first letter whose bound exceeds g / kGuide, where the
    // search of a u in [g / kGuide, (g + 1) / kGuide) may start (Chen and
    // Asau 1974): every letter before it is passed over by the plain
    // search too, so the letter found is the same.
    for (int g = 0, x = 0; g < kGuide; g++) {
      while (x < last && !(static_cast<double>(g) / kGuide < bounds_[x])) x++;
      guide_[g] = static_cast<std::uint8_t>(x);
    }
  }

  // Fills letters[0..length-1] from `stream`.
  void draw(RandomStream &stream, std::uint8_t *letters, int length) const {
    const int n = static_cast<int>(bounds_.size());
    for (int k = 0; k < length; k++) {
      double u = stream.uniform();
      int x = guide_[static_cast<int>(u * kGuide)];
      while (x < n - 1 && !(u < bounds_[x])) x++;
      letters[k] = static_cast<std::uint8_t>(x);
    }
  }

 private:
  static constexpr int kGuide = 256;  // a power of 2: g / kGuide and u * kGuide are exact
  std::vector<double> bounds_;  // cumulative frequencies; 2 at the last drawn letter
  std::uint8_t guide_[kGuide] = {};
};

}  // namespace gapped
