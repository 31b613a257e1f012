// The island bookkeeping of the local-alignment recurrence with affine gap
// costs (Smith and Waterman 1981, Gotoh 1982), after Olsen, Bundschuh and
// Hwa (ISMB 1999) and Altschul, Bundschuh, Olsen and Hwa (Nucleic Acids
// Res. 29:351, 2001).
//
// For a first sequence a (rows i = 1..L) and a second b (columns j = 1..L),
// with o = gap open + gap extend (the cost of a one-letter gap) and e = gap
// extend:
//   E(i,j) = max(H(i,j-1) - o, E(i,j-1) - e)      a gap in a (horizontal)
//   F(i,j) = max(H(i-1,j) - o, F(i-1,j) - e)      a gap in b (vertical)
//   D(i,j) = H(i-1,j-1) + s(a_i, b_j)
//   H(i,j) = max(0, D, E, F)
// with H = 0, E = F = -o on row and column 0. Each of H, E and F carries
// the origin of the path that gives it its value: a diagonal step out of a
// cell whose H is 0 starts a new island, whose origin is the cell reached
// (i,j); every other step passes the origin on. Cells are numbered
// i (L + 1) + j. Ties go to the first
// candidate in the order written (extension before opening only when the
// extension is strictly larger; D, then E, then F for H), and a cell with
// H = 0 carries origin 0 (no island). An island's peak is the largest H of
// the cells with its origin, so each island is counted once, however its
// paths branch and merge. Its peak cell is the first in that numbering of
// the cells where H reaches the peak: the alignment of the peak score runs
// from the origin to it.
//
// One batch is kLanes tables that share the second sequence: lane l
// compares first sequence l with b. The scalar kernel and the AVX2 kernel
// (eight 32-bit lanes, one per table) make the same integer operations, so
// they record the same islands.
#pragma once

#include <cstdint>
#include <vector>

namespace gapped {

constexpr int kLanes = 8;

// The tiles the AVX2 kernel sweeps a table in: bands of band_rows rows,
// each swept in strips of strip_columns columns. Any shape from 1 x 1 up
// gives the same islands. The default keeps a strip's saved cells (H, F
// and their origins, 128 bytes a column: 32 KiB) in a core's own caches
// for the rows of a band, whatever the table's side.
struct Tiles {
  int strip_columns = 256;
  int band_rows = 64;
};

// Integer scores of an n-letter alphabet (row-major: s[a * n + b]) and the
// gap costs as the recurrence uses them.
struct Scoring {
  int n = 0;
  std::vector<std::int32_t> s;
  std::int32_t open_extend = 0;  // o: open + extend
  std::int32_t extend = 0;       // e
};

// The tables' shape: side `length`; islands whose origin lies in the rows
// and columns margin+1 .. length-margin are counted; islands are recorded
// from a peak of `record_from` (>= 1) on.
struct Geometry {
  int length = 0;
  int margin = 0;
  int record_from = 1;
};

// Largest H of each island that reaches record_from, by origin, and the
// cell where H first reaches it (the least cell number, whatever order the
// cells come in): an open addressed table of (origin, peak, peak cell);
// origin 0 marks an empty slot.
class PeakMap {
 public:
  PeakMap();
  // Forgets every island.
  void clear();
  // Raises the peak of island `origin` (> 0) to at least `h`, met at
  // `cell`.
  void raise(std::uint32_t origin, std::int32_t h, std::uint32_t cell);
  // Calls f(origin, peak, peak cell) for every island recorded, in slot
  // order.
  template <class F>
  void for_each(F f) const {
    for (std::size_t k = 0; k < origins_.size(); k++)
      if (origins_[k] != 0) f(origins_[k], peaks_[k], cells_[k]);
  }

 private:
  void grow();
  std::vector<std::uint32_t> origins_;
  std::vector<std::int32_t> peaks_;
  std::vector<std::uint32_t> cells_;
  std::size_t used_ = 0;
  unsigned shift_ = 0;  // 64 - log2(slots)
};

// What one batch gives: the number of counted islands (origin inside the
// margins) by peak, counts[k] for peak record_from + k, the sum of their
// alignments' extents in both sequences (from the origin to the peak cell,
// rows plus columns) by peak, and the best score of each table.
struct BatchTally {
  std::vector<std::int64_t> counts;
  std::vector<std::int64_t> extents;
  std::int32_t table_max[kLanes] = {};
};

// The scratch memory of one thread: the saved cells of the recurrence (a
// row of them, and for the AVX2 kernel what each row of a band hands from
// one strip to the next), the profiles of the rows worked on and the
// islands of each lane.
struct Workspace {
  std::vector<std::int32_t> rows;
  std::vector<std::int32_t> profile;
  PeakMap islands[kLanes];
};

enum class Kernel { kScalar, kAvx2 };

// The fastest kernel this processor runs.
Kernel best_kernel();

// Runs the kLanes tables of one batch: `first` holds the kLanes first
// sequences one after the other (length letters each), `second` the shared
// second sequence; letters are below scoring.n. Fills *tally. Throws
// std::bad_alloc when the scratch memory cannot be had.
void run_batch(const Scoring &scoring, const Geometry &geometry, const std::uint8_t *first,
               const std::uint8_t *second, Kernel kernel, Workspace &workspace,
               BatchTally &tally);

// The kernels themselves: record every island of the tables in
// workspace.islands (cleared first) and the tables' best scores.
void tables_scalar(const Scoring &scoring, const Geometry &geometry, const std::uint8_t *first,
                   const std::uint8_t *second, Workspace &workspace, std::int32_t *table_max);
// The AVX2 kernel sweeps the table in `tiles` (the default unless a test
// or a measurement asks for another shape).
void tables_avx2(const Scoring &scoring, const Geometry &geometry, const std::uint8_t *first,
                 const std::uint8_t *second, Workspace &workspace, std::int32_t *table_max,
                 Tiles tiles = Tiles{});

}  // namespace gapped
