// The scalar kernel, the island table and the count of a batch's islands.
#include "gapped/island_kernel.hpp"

#include <algorithm>

namespace gapped {

namespace {

// Slots of a fresh island table (a power of two), and the fill beyond
// which it doubles.
constexpr unsigned kInitialSlotBits = 12;
constexpr double kMaxLoad = 0.5;

// The slot where the search for `origin` begins: Fibonacci hashing.
inline std::size_t home_slot(std::uint32_t origin, unsigned shift) {
  return static_cast<std::size_t>((origin * 0x9e3779b97f4a7c15ULL) >> shift);
}

}  // namespace

PeakMap::PeakMap()
    : origins_(std::size_t{1} << kInitialSlotBits, 0),
      peaks_(std::size_t{1} << kInitialSlotBits, 0),
      cells_(std::size_t{1} << kInitialSlotBits, 0),
      shift_(64 - kInitialSlotBits) {}

void PeakMap::clear() {
  std::fill(origins_.begin(), origins_.end(), 0u);
  used_ = 0;
}

void PeakMap::raise(std::uint32_t origin, std::int32_t h, std::uint32_t cell) {
  const std::size_t mask = origins_.size() - 1;
  for (std::size_t k = home_slot(origin, shift_);; k = (k + 1) & mask) {
    if (origins_[k] == origin) {
      if (h > peaks_[k] || (h == peaks_[k] && cell < cells_[k])) {
        peaks_[k] = h;
        cells_[k] = cell;
      }
      return;
    }
    if (origins_[k] == 0) {
      origins_[k] = origin;
      peaks_[k] = h;
      cells_[k] = cell;
      if (++used_ > kMaxLoad * static_cast<double>(origins_.size())) grow();
      return;
    }
  }
}

void PeakMap::grow() {
  std::vector<std::uint32_t> old_origins(origins_.size() * 2, 0);
  std::vector<std::int32_t> old_peaks(peaks_.size() * 2, 0);
  std::vector<std::uint32_t> old_cells(cells_.size() * 2, 0);
  old_origins.swap(origins_);  // now the old slots; origins_ twice as many, empty
  old_peaks.swap(peaks_);
  old_cells.swap(cells_);
  shift_--;
  used_ = 0;
  const std::size_t mask = origins_.size() - 1;
  for (std::size_t k = 0; k < old_origins.size(); k++) {
    if (old_origins[k] == 0) continue;
    std::size_t slot = home_slot(old_origins[k], shift_);
    while (origins_[slot] != 0) slot = (slot + 1) & mask;
    origins_[slot] = old_origins[k];
    peaks_[slot] = old_peaks[k];
    cells_[slot] = old_cells[k];
    used_++;
  }
}

Kernel best_kernel() {
  return __builtin_cpu_supports("avx2") ? Kernel::kAvx2 : Kernel::kScalar;
}

// One table at a time, one cell at a time: the recurrence as written above.
void tables_scalar(const Scoring &scoring, const Geometry &geometry, const std::uint8_t *first,
                   const std::uint8_t *second, Workspace &workspace, std::int32_t *table_max) {
  const int length = geometry.length;
  const std::int32_t o = scoring.open_extend, e = scoring.extend;
  const std::int32_t record_from = geometry.record_from;
  const std::uint32_t row_stride = static_cast<std::uint32_t>(length) + 1;
  // Row i-1 of H, F and their origins, by column.
  std::vector<std::int32_t> &rows = workspace.rows;
  rows.assign(4 * static_cast<std::size_t>(length + 1), 0);
  std::int32_t *h_up = rows.data();
  std::int32_t *f_up = h_up + (length + 1);
  std::int32_t *oh_up = f_up + (length + 1);
  std::int32_t *of_up = oh_up + (length + 1);
  for (int lane = 0; lane < kLanes; lane++) {
    PeakMap &islands = workspace.islands[lane];
    islands.clear();
    const std::uint8_t *a = first + static_cast<std::size_t>(lane) * length;
    std::fill(h_up, h_up + length + 1, 0);
    std::fill(f_up, f_up + length + 1, -o);
    std::fill(oh_up, oh_up + length + 1, 0);
    std::fill(of_up, of_up + length + 1, 0);
    std::int32_t best_score = 0;
    for (int i = 1; i <= length; i++) {
      const std::int32_t *s_row = scoring.s.data() + static_cast<std::size_t>(a[i - 1]) * scoring.n;
      std::int32_t h_diag = 0, o_diag = 0;  // H(i-1,j-1) and its origin
      std::int32_t h_left = 0, o_left = 0;  // H(i,j-1) and its origin
      std::int32_t e_left = -o, oe_left = 0;
      std::uint32_t cell = static_cast<std::uint32_t>(i) * row_stride;
      for (int j = 1; j <= length; j++) {
        cell++;
        const std::int32_t h_above = h_up[j], oh_above = oh_up[j];
        // F: a gap in b, from the cell above.
        std::int32_t f_open = h_above - o, f_extend = f_up[j] - e;
        std::int32_t f = f_extend, of = of_up[j];
        if (f_open > f_extend) {
          f = f_open;
          of = oh_above;
        }
        // E: a gap in a, from the cell to the left.
        std::int32_t e_open = h_left - o, e_extend = e_left - e;
        if (e_open > e_extend) {
          e_left = e_open;
          oe_left = o_left;
        } else {
          e_left = e_extend;
        }
        // D: the diagonal step; out of a zero it starts an island here.
        std::int32_t best = h_diag + s_row[second[j - 1]];
        std::int32_t origin = h_diag == 0 ? static_cast<std::int32_t>(cell) : o_diag;
        if (e_left > best) {
          best = e_left;
          origin = oe_left;
        }
        if (f > best) {
          best = f;
          origin = of;
        }
        if (!(best > 0)) best = origin = 0;
        h_diag = h_above;
        o_diag = oh_above;
        h_up[j] = best;
        oh_up[j] = origin;
        f_up[j] = f;
        of_up[j] = of;
        h_left = best;
        o_left = origin;
        if (best > best_score) best_score = best;
        if (best >= record_from) islands.raise(static_cast<std::uint32_t>(origin), best, cell);
      }
    }
    table_max[lane] = best_score;
  }
}

void run_batch(const Scoring &scoring, const Geometry &geometry, const std::uint8_t *first,
               const std::uint8_t *second, Kernel kernel, Workspace &workspace,
               BatchTally &tally) {
  if (kernel == Kernel::kAvx2)
    tables_avx2(scoring, geometry, first, second, workspace, tally.table_max);
  else
    tables_scalar(scoring, geometry, first, second, workspace, tally.table_max);
  // Count the islands whose origin lies inside the margins, by peak, with
  // the extents of their alignments.
  const std::uint32_t row_stride = static_cast<std::uint32_t>(geometry.length) + 1;
  const std::uint32_t low = static_cast<std::uint32_t>(geometry.margin);
  const std::uint32_t high = static_cast<std::uint32_t>(geometry.length - geometry.margin);
  tally.counts.clear();
  tally.extents.clear();
  for (const PeakMap &islands : workspace.islands)
    islands.for_each([&](std::uint32_t origin, std::int32_t peak, std::uint32_t cell) {
      std::uint32_t i = origin / row_stride, j = origin % row_stride;
      if (i <= low || i > high || j <= low || j > high) return;
      std::size_t k = static_cast<std::size_t>(peak - geometry.record_from);
      if (k >= tally.counts.size()) {
        tally.counts.resize(k + 1, 0);
        tally.extents.resize(k + 1, 0);
      }
      tally.counts[k]++;
      tally.extents[k] += static_cast<std::int64_t>(cell / row_stride - i + 1) +
                          static_cast<std::int64_t>(cell % row_stride) - j + 1;
    });
}

}  // namespace gapped
