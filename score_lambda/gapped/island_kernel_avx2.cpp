// The AVX2 kernel: the kLanes tables of a batch side by side, one 32-bit
// lane each, cell (i,j) of all of them at once. The same integer operations
// as tables_scalar, in the same order of candidates and ties, so the same
// islands and peaks. Compiled for AVX2 function by function; run only where
// best_kernel() found it.
#include <immintrin.h>

#include <algorithm>

#include "gapped/island_kernel.hpp"

namespace gapped {

namespace {

// Per column j of the row above: H, F and their origins, kLanes each.
constexpr int kColumnWords = 4 * kLanes;

}  // namespace

__attribute__((target("avx2"))) void tables_avx2(const Scoring &scoring, const Geometry &geometry,
                                                 const std::uint8_t *first,
                                                 const std::uint8_t *second,
                                                 Workspace &workspace, std::int32_t *table_max) {
  const int length = geometry.length;
  const int n = scoring.n;
  const std::int32_t o = scoring.open_extend;
  const std::uint32_t row_stride = static_cast<std::uint32_t>(length) + 1;
  std::vector<std::int32_t> &rows = workspace.rows;
  rows.assign(static_cast<std::size_t>(kColumnWords) * (length + 1) + kLanes, 0);
  // 32-byte aligned start inside the vector (its data is at least 8-aligned
  // and the extra kLanes words leave room to move up).
  std::int32_t *base = rows.data();
  while (reinterpret_cast<std::uintptr_t>(base) % 32 != 0) base++;
  for (int j = 0; j <= length; j++)
    std::fill(base + j * kColumnWords + kLanes, base + j * kColumnWords + 2 * kLanes, -o);
  workspace.profile.assign(static_cast<std::size_t>(n) * kLanes + kLanes, 0);
  std::int32_t *profile = workspace.profile.data();
  while (reinterpret_cast<std::uintptr_t>(profile) % 32 != 0) profile++;
  for (PeakMap &islands : workspace.islands) islands.clear();

  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i vo = _mm256_set1_epi32(o);
  const __m256i ve = _mm256_set1_epi32(scoring.extend);
  const __m256i below_record = _mm256_set1_epi32(geometry.record_from - 1);
  __m256i best_score = zero;
  for (int i = 1; i <= length; i++) {
    // The profile of row i: s(a_i of lane l, x) for every letter x.
    for (int x = 0; x < n; x++)
      for (int lane = 0; lane < kLanes; lane++)
        profile[x * kLanes + lane] =
            scoring.s[static_cast<std::size_t>(first[lane * length + i - 1]) * n + x];
    __m256i h_diag = zero, o_diag = zero;
    __m256i h_left = zero, o_left = zero;
    __m256i e_left = _mm256_set1_epi32(-o), oe_left = zero;
    __m256i cell = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * row_stride));
    std::int32_t *column = base + kColumnWords;
    for (int j = 1; j <= length; j++, column += kColumnWords) {
      cell = _mm256_add_epi32(cell, one);
      const __m256i h_above = _mm256_load_si256(reinterpret_cast<const __m256i *>(column));
      const __m256i f_above = _mm256_load_si256(reinterpret_cast<const __m256i *>(column + kLanes));
      const __m256i oh_above =
          _mm256_load_si256(reinterpret_cast<const __m256i *>(column + 2 * kLanes));
      const __m256i of_above =
          _mm256_load_si256(reinterpret_cast<const __m256i *>(column + 3 * kLanes));
      // F: a gap in b, from the cell above.
      const __m256i f_open = _mm256_sub_epi32(h_above, vo);
      const __m256i f_extend = _mm256_sub_epi32(f_above, ve);
      const __m256i f_opens = _mm256_cmpgt_epi32(f_open, f_extend);
      const __m256i f = _mm256_max_epi32(f_open, f_extend);
      const __m256i of = _mm256_blendv_epi8(of_above, oh_above, f_opens);
      // E: a gap in a, from the cell to the left.
      const __m256i e_open = _mm256_sub_epi32(h_left, vo);
      const __m256i e_extend = _mm256_sub_epi32(e_left, ve);
      const __m256i e_opens = _mm256_cmpgt_epi32(e_open, e_extend);
      e_left = _mm256_max_epi32(e_open, e_extend);
      oe_left = _mm256_blendv_epi8(oe_left, o_left, e_opens);
      // D: the diagonal step; out of a zero it starts an island here.
      const __m256i score = _mm256_load_si256(
          reinterpret_cast<const __m256i *>(profile + static_cast<int>(second[j - 1]) * kLanes));
      __m256i best = _mm256_add_epi32(h_diag, score);
      __m256i origin = _mm256_blendv_epi8(o_diag, cell, _mm256_cmpeq_epi32(h_diag, zero));
      origin = _mm256_blendv_epi8(origin, oe_left, _mm256_cmpgt_epi32(e_left, best));
      best = _mm256_max_epi32(best, e_left);
      origin = _mm256_blendv_epi8(origin, of, _mm256_cmpgt_epi32(f, best));
      best = _mm256_max_epi32(best, f);
      const __m256i positive = _mm256_cmpgt_epi32(best, zero);
      best = _mm256_and_si256(best, positive);
      origin = _mm256_and_si256(origin, positive);
      h_diag = h_above;
      o_diag = oh_above;
      _mm256_store_si256(reinterpret_cast<__m256i *>(column), best);
      _mm256_store_si256(reinterpret_cast<__m256i *>(column + kLanes), f);
      _mm256_store_si256(reinterpret_cast<__m256i *>(column + 2 * kLanes), origin);
      _mm256_store_si256(reinterpret_cast<__m256i *>(column + 3 * kLanes), of);
      h_left = best;
      o_left = origin;
      best_score = _mm256_max_epi32(best_score, best);
      int record = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(best, below_record)));
      while (record != 0) {
        int lane = __builtin_ctz(static_cast<unsigned>(record));
        record &= record - 1;
        workspace.islands[lane].raise(static_cast<std::uint32_t>(column[2 * kLanes + lane]),
                                      column[lane]);
      }
    }
  }
  alignas(32) std::int32_t maxima[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i *>(maxima), best_score);
  for (int lane = 0; lane < kLanes; lane++) table_max[lane] = maxima[lane];
}

}  // namespace gapped
