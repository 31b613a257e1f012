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

// One cell of every lane, from the cell above (H, F and their origins),
// the cell before it on the diagonal and the running E of its row; the
// scalar kernel's operations in the same order.
struct RowState {
  __m256i h_diag, o_diag;  // H(i-1,j-1) and its origin
  __m256i h_left, o_left;  // H(i,j-1) and its origin
  __m256i e_left, oe_left; // E(i,j-1) and its origin
};

struct Cell {
  __m256i h, origin, f, of;
};

// A column's saved cell: H, F, then the origins of H and F, each one
// register of lanes, as the row above left them.
__attribute__((target("avx2"), always_inline)) inline Cell load_column(const std::int32_t *column) {
  return Cell{_mm256_load_si256(reinterpret_cast<const __m256i *>(column)),
              _mm256_load_si256(reinterpret_cast<const __m256i *>(column + 2 * kLanes)),
              _mm256_load_si256(reinterpret_cast<const __m256i *>(column + kLanes)),
              _mm256_load_si256(reinterpret_cast<const __m256i *>(column + 3 * kLanes))};
}

__attribute__((target("avx2"), always_inline)) inline void store_column(std::int32_t *column,
                                                                        const Cell &c) {
  _mm256_store_si256(reinterpret_cast<__m256i *>(column), c.h);
  _mm256_store_si256(reinterpret_cast<__m256i *>(column + kLanes), c.f);
  _mm256_store_si256(reinterpret_cast<__m256i *>(column + 2 * kLanes), c.origin);
  _mm256_store_si256(reinterpret_cast<__m256i *>(column + 3 * kLanes), c.of);
}

__attribute__((target("avx2"), always_inline)) inline Cell step(RowState &row, const Cell &above,
                                                               __m256i score, __m256i cell,
                                                               __m256i vo, __m256i ve) {
  const __m256i zero = _mm256_setzero_si256();
  Cell c;
  // F: a gap in b, from the cell above.
  const __m256i f_open = _mm256_sub_epi32(above.h, vo);
  const __m256i f_extend = _mm256_sub_epi32(above.f, ve);
  c.f = _mm256_max_epi32(f_open, f_extend);
  c.of = _mm256_blendv_epi8(above.of, above.origin, _mm256_cmpgt_epi32(f_open, f_extend));
  // E: a gap in a, from the cell to the left.
  const __m256i e_open = _mm256_sub_epi32(row.h_left, vo);
  const __m256i e_extend = _mm256_sub_epi32(row.e_left, ve);
  row.oe_left = _mm256_blendv_epi8(row.oe_left, row.o_left, _mm256_cmpgt_epi32(e_open, e_extend));
  row.e_left = _mm256_max_epi32(e_open, e_extend);
  // D: the diagonal step; out of a zero it starts an island here.
  __m256i best = _mm256_add_epi32(row.h_diag, score);
  __m256i origin = _mm256_blendv_epi8(row.o_diag, cell, _mm256_cmpeq_epi32(row.h_diag, zero));
  origin = _mm256_blendv_epi8(origin, row.oe_left, _mm256_cmpgt_epi32(row.e_left, best));
  best = _mm256_max_epi32(best, row.e_left);
  origin = _mm256_blendv_epi8(origin, c.of, _mm256_cmpgt_epi32(c.f, best));
  best = _mm256_max_epi32(best, c.f);
  const __m256i positive = _mm256_cmpgt_epi32(best, zero);
  c.h = _mm256_and_si256(best, positive);
  c.origin = _mm256_and_si256(origin, positive);
  row.h_diag = above.h;
  row.o_diag = above.origin;
  row.h_left = c.h;
  row.o_left = c.origin;
  return c;
}

// Records the lanes of `c`, the cell numbered `cell`, whose H reaches the
// threshold.
__attribute__((target("avx2"), always_inline)) inline void record(const Cell &c,
                                                                 std::uint32_t cell,
                                                                 __m256i below_record,
                                                                 Workspace &workspace) {
  int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(c.h, below_record)));
  if (lanes == 0) return;
  alignas(32) std::int32_t h[kLanes], origin[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i *>(h), c.h);
  _mm256_store_si256(reinterpret_cast<__m256i *>(origin), c.origin);
  while (lanes != 0) {
    int lane = __builtin_ctz(static_cast<unsigned>(lanes));
    lanes &= lanes - 1;
    workspace.islands[lane].raise(static_cast<std::uint32_t>(origin[lane]), h[lane], cell);
  }
}

// The profile of row i (1-based): s(a_i of lane l, x) for every letter x.
void fill_profile(const Scoring &scoring, const std::uint8_t *first, int length, int i,
                  std::int32_t *profile) {
  const int n = scoring.n;
  for (int x = 0; x < n; x++)
    for (int lane = 0; lane < kLanes; lane++)
      profile[x * kLanes + lane] =
          scoring.s[static_cast<std::size_t>(first[lane * length + i - 1]) * n + x];
}

// A 32-byte aligned pointer into `words`, which has kLanes words to spare.
std::int32_t *aligned(std::vector<std::int32_t> &words) {
  std::int32_t *p = words.data();
  while (reinterpret_cast<std::uintptr_t>(p) % 32 != 0) p++;
  return p;
}

// Row i of a strip, `width` cells of every lane, from the saved cells of
// row i-1 in `column` (from the strip's first column on) and the row state
// left by the column before the strip; records the islands and returns the
// largest H. Two rows at a time (pair_rows): cell (i,j) and then (i+1,j),
// which takes its cell above from registers, so each column's words are
// loaded and stored once for the pair and the two rows' chains of E
// overlap.
template <bool pair_rows>
__attribute__((target("avx2"), always_inline)) inline __m256i strip_rows(
    RowState &row_a, RowState &row_b, std::int32_t *column, int width, const std::uint8_t *second,
    const std::int32_t *profile_a, const std::int32_t *profile_b, __m256i cell, __m256i next_row,
    __m256i vo, __m256i ve, __m256i below_record, Workspace &workspace) {
  const __m256i one = _mm256_set1_epi32(1);
  __m256i best_score = _mm256_setzero_si256();
  for (int j = 0; j < width; j++, column += kColumnWords) {
    cell = _mm256_add_epi32(cell, one);
    const Cell above = load_column(column);
    const int letter = static_cast<int>(second[j]) * kLanes;
    const Cell a = step(row_a, above,
                        _mm256_load_si256(reinterpret_cast<const __m256i *>(profile_a + letter)),
                        cell, vo, ve);
    if (pair_rows) {
      const Cell b = step(row_b, a,
                          _mm256_load_si256(reinterpret_cast<const __m256i *>(profile_b + letter)),
                          _mm256_add_epi32(cell, next_row), vo, ve);
      store_column(column, b);
      // One test for the pair: islands are recorded rarely.
      const __m256i pair = _mm256_max_epi32(a.h, b.h);
      best_score = _mm256_max_epi32(best_score, pair);
      if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(pair, below_record))) != 0) {
        const auto number = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(cell));
        record(a, number, below_record, workspace);
        record(b, number + static_cast<std::uint32_t>(_mm256_cvtsi256_si32(next_row)),
               below_record, workspace);
      }
    } else {
      store_column(column, a);
      best_score = _mm256_max_epi32(best_score, a.h);
      record(a, static_cast<std::uint32_t>(_mm256_cvtsi256_si32(cell)), below_record, workspace);
    }
  }
  return best_score;
}

// What a strip leaves for the next one at each row: H and E of the row's
// last cell in the strip and their origins.
struct Boundary {
  __m256i h, o, e, oe;
};

// Words of one row's Boundary.
constexpr int kBoundaryWords = 4 * kLanes;

__attribute__((target("avx2"), always_inline)) inline void save_boundary(std::int32_t *words,
                                                                         const RowState &row) {
  _mm256_store_si256(reinterpret_cast<__m256i *>(words), row.h_left);
  _mm256_store_si256(reinterpret_cast<__m256i *>(words + kLanes), row.o_left);
  _mm256_store_si256(reinterpret_cast<__m256i *>(words + 2 * kLanes), row.e_left);
  _mm256_store_si256(reinterpret_cast<__m256i *>(words + 3 * kLanes), row.oe_left);
}

__attribute__((target("avx2"), always_inline)) inline Boundary load_boundary(
    const std::int32_t *words) {
  return Boundary{_mm256_load_si256(reinterpret_cast<const __m256i *>(words)),
                  _mm256_load_si256(reinterpret_cast<const __m256i *>(words + kLanes)),
                  _mm256_load_si256(reinterpret_cast<const __m256i *>(words + 2 * kLanes)),
                  _mm256_load_si256(reinterpret_cast<const __m256i *>(words + 3 * kLanes))};
}

}  // namespace

// The table in tiles: bands of band_rows rows, each swept strip by strip
// (strip_columns columns, the last ones narrower), each strip top to
// bottom, so the saved cells of a strip stay in the core's own cache for
// the band's rows and a whole row of them passes through the cache once a
// band rather than once every two rows. The profiles of a band's rows are
// made once. Row i of a strip starts from what the strip before it left at
// row i (H and E of its last column, with their origins) and takes its
// first diagonal from what that strip left at row i-1 (for the band's
// first row, the cell of the row above the band, saved before that strip
// overwrote it); the first strip starts from column 0. Every cell sees the
// same operands as in a sweep of whole rows, so the islands, peaks and best
// scores are the same for every shape of tile.
__attribute__((target("avx2"))) void tables_avx2(const Scoring &scoring, const Geometry &geometry,
                                                 const std::uint8_t *first,
                                                 const std::uint8_t *second,
                                                 Workspace &workspace, std::int32_t *table_max,
                                                 Tiles tiles) {
  const int length = geometry.length;
  const int n = scoring.n;
  const std::int32_t o = scoring.open_extend;
  const std::uint32_t row_stride = static_cast<std::uint32_t>(length) + 1;
  const int strip = std::max(1, std::min(tiles.strip_columns, length));
  const int band = std::max(1, std::min(tiles.band_rows, length));
  // Saved cells of columns 0..length (column 0 unused), then each band
  // row's boundary between strips.
  workspace.rows.assign(static_cast<std::size_t>(kColumnWords) * (length + 1) +
                            static_cast<std::size_t>(kBoundaryWords) * band + kLanes,
                        0);
  std::int32_t *columns = aligned(workspace.rows);
  std::int32_t *boundaries = columns + static_cast<std::size_t>(kColumnWords) * (length + 1);
  const std::size_t profile_words = static_cast<std::size_t>(n) * kLanes;
  workspace.profile.assign(profile_words * band + kLanes, 0);
  std::int32_t *profiles = aligned(workspace.profile);
  for (PeakMap &islands : workspace.islands) islands.clear();

  const __m256i zero = _mm256_setzero_si256();
  const __m256i vo = _mm256_set1_epi32(o);
  const __m256i ve = _mm256_set1_epi32(scoring.extend);
  const __m256i minus_o = _mm256_set1_epi32(-o);
  const __m256i below_record = _mm256_set1_epi32(geometry.record_from - 1);
  const __m256i next_row = _mm256_set1_epi32(static_cast<std::int32_t>(row_stride));
  // Row 0: H = 0, F = -o, no island.
  for (int j = 1; j <= length; j++)
    std::fill(columns + j * kColumnWords + kLanes, columns + j * kColumnWords + 2 * kLanes, -o);
  __m256i best_score = zero;
  for (int top = 1; top <= length; top += band) {
    const int rows = std::min(band, length - top + 1);
    for (int r = 0; r < rows; r++) {
      fill_profile(scoring, first, length, top + r, profiles + r * profile_words);
      // Column 0: H = 0, E = -o, no island.
      save_boundary(boundaries + r * kBoundaryWords,
                    RowState{zero, zero, zero, zero, minus_o, zero});
    }
    // H(top-1, begin-1) and its origin: column 0 for the first strip.
    Boundary corner{zero, zero, zero, zero};
    for (int begin = 1; begin <= length; begin += strip) {
      const int width = std::min(strip, length - begin + 1);
      std::int32_t *segment = columns + static_cast<std::size_t>(begin) * kColumnWords;
      const Cell above_last = load_column(segment + (width - 1) * kColumnWords);
      const std::uint8_t *letters = second + (begin - 1);
      Boundary diag = corner;  // H(i-1, begin-1) and its origin
      int r = 0;
      for (; r + 1 < rows; r += 2) {
        const int i = top + r;
        std::int32_t *words_a = boundaries + r * kBoundaryWords;
        std::int32_t *words_b = words_a + kBoundaryWords;
        const Boundary left_a = load_boundary(words_a), left_b = load_boundary(words_b);
        RowState row_a{diag.h, diag.o, left_a.h, left_a.o, left_a.e, left_a.oe};
        RowState row_b{left_a.h, left_a.o, left_b.h, left_b.o, left_b.e, left_b.oe};
        diag = left_b;
        const __m256i cell = _mm256_set1_epi32(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * row_stride +
                                      static_cast<std::uint32_t>(begin - 1)));
        const std::int32_t *profile_a = profiles + r * profile_words;
        best_score = _mm256_max_epi32(
            best_score,
            strip_rows<true>(row_a, row_b, segment, width, letters, profile_a,
                             profile_a + profile_words, cell, next_row, vo, ve, below_record,
                             workspace));
        save_boundary(words_a, row_a);
        save_boundary(words_b, row_b);
      }
      if (r < rows) {
        const int i = top + r;
        std::int32_t *words_a = boundaries + r * kBoundaryWords;
        const Boundary left_a = load_boundary(words_a);
        RowState row_a{diag.h, diag.o, left_a.h, left_a.o, left_a.e, left_a.oe};
        RowState unused = row_a;
        const __m256i cell = _mm256_set1_epi32(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * row_stride +
                                      static_cast<std::uint32_t>(begin - 1)));
        const std::int32_t *profile_a = profiles + r * profile_words;
        best_score = _mm256_max_epi32(
            best_score, strip_rows<false>(row_a, unused, segment, width, letters, profile_a,
                                          profile_a, cell, next_row, vo, ve, below_record,
                                          workspace));
        save_boundary(words_a, row_a);
      }
      corner = Boundary{above_last.h, above_last.origin, zero, zero};
    }
  }
  alignas(32) std::int32_t maxima[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i *>(maxima), best_score);
  for (int lane = 0; lane < kLanes; lane++) table_max[lane] = maxima[lane];
}

}  // namespace gapped
