// The processor's own scaling over threads, the reference beside the
// benchmarks' thread columns: loops on registers alone, which share
// nothing between threads but the chip (its clock and power and, where
// the machine's cores are hardware threads of fewer physical ones, their
// vector units). No memory, no library, no hand-off.
#pragma once

#include <immintrin.h>

#include <chrono>
#include <thread>
#include <vector>

namespace register_loops {

// Iterations of each loop per thread: a few tenths of a second.
constexpr long kLoops = 50000000;

// Twelve independent chains of subtract and max on eight 32-bit integers,
// the island kernel's commonest operations, as many as the vector units
// take at once.
__attribute__((target("avx2"))) inline void integer_loop(long loops, int *sink) {
  __m256i v[12];
  for (int k = 0; k < 12; k++) v[k] = _mm256_set1_epi32(k);
  const __m256i step = _mm256_set1_epi32(7), floor = _mm256_set1_epi32(3);
  for (long n = 0; n < loops; n++) {
    for (int k = 0; k < 12; k++) v[k] = _mm256_max_epi32(_mm256_sub_epi32(v[k], step), floor);
    // Keeps the chains in registers and the loop from being folded away.
    asm volatile("" : "+x"(v[0]), "+x"(v[1]), "+x"(v[2]), "+x"(v[3]), "+x"(v[4]), "+x"(v[5]),
                 "+x"(v[6]), "+x"(v[7]), "+x"(v[8]), "+x"(v[9]), "+x"(v[10]), "+x"(v[11]));
  }
  *sink = _mm256_extract_epi32(v[0], 0);
}

// Twelve independent chains of multiply and add on four doubles, the
// operations of the LU factorisation's inner loop, as many as the vector
// units take at once.
__attribute__((target("avx2"))) inline void double_loop(long loops, int *sink) {
  __m256d v[12];
  for (int k = 0; k < 12; k++) v[k] = _mm256_set1_pd(1.0 + k);
  const __m256d scale = _mm256_set1_pd(0.999999), shift = _mm256_set1_pd(1e-6);
  for (long n = 0; n < loops; n++) {
    for (int k = 0; k < 12; k++) v[k] = _mm256_add_pd(_mm256_mul_pd(v[k], scale), shift);
    asm volatile("" : "+x"(v[0]), "+x"(v[1]), "+x"(v[2]), "+x"(v[3]), "+x"(v[4]), "+x"(v[5]),
                 "+x"(v[6]), "+x"(v[7]), "+x"(v[8]), "+x"(v[9]), "+x"(v[10]), "+x"(v[11]));
  }
  *sink = static_cast<int>(_mm256_cvtsd_f64(v[0]));
}

// Iterations per second per thread of `loop` (integer_loop or double_loop)
// on `threads` threads at once; the processor must have AVX2.
inline double rate(void (*loop)(long, int *), int threads) {
  std::vector<int> sinks(static_cast<std::size_t>(threads));
  std::vector<std::thread> running;
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < threads; t++) running.emplace_back(loop, kLoops, &sinks[t]);
  for (std::thread &t : running) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(kLoops) / seconds;
}

}  // namespace register_loops
