/*
 * Hands out a solve's scratch arrays, allocating each on first request and returning the same
 * storage afterwards, so two users of one array overwrite each other. Matrices are kept as
 * pointers shifted for subscripts from 1, plain blocks unshifted, which is why the destructor
 * frees them differently.
 */
#include "kernels/workspace.hpp"

#include <cstdlib>

#include "solver/evaluations.hpp"
#include "kernels/lanes.hpp"
#include "interface/nrutil.hpp"
#include "solver/solve_stop.hpp"

namespace {

// `count` elements of `width` bytes (one at least), or the solve stops with
// `failure`.
void *block(int count, std::size_t width, const char *failure) {
  void *p = allocate_block(count, width);
  if (p == nullptr) stop_for_memory(failure);
  return p;
}

}  // namespace

Workspace::~Workspace() {
  for (double **m : matrices_) {
    if (m == nullptr) continue;
    // Rows are made in ascending order, so the first null one ends those to free.
    for (int i = 1; i <= n_ && m[i] != nullptr; i++) std::free(offset_block(m[i], 1));
    std::free(offset_block(m, 1));
  }
  for (void *b : blocks_) std::free(b);
}

int Workspace::lane_entries() const { return n_ * kMaxLanes; }
int Workspace::lane_columns() const { return kMaxLanes * n_ + kLaneSlack; }
// n + 1 elements of 4 doubles, and 3 more to align the first.
int Workspace::lane_array_doubles() const { return (n_ + 1) * kMaxLanes + kLaneSlack; }

double **Workspace::matrix(Matrix which) {
  if (matrices_[which] != nullptr) return matrices_[which];
  const int columns = which == kPairMatrix ? n_ : lane_columns();
  auto table = static_cast<double **>(block(n_, sizeof(double *), kDmatrixTableFailureText));
  double **m = offset_index(table, 1);
  // Nulled before the table is stored: if a row is refused and the solve unwinds, the destructor
  // must not read unset pointers.
  for (int i = 1; i <= n_; i++) m[i] = nullptr;
  matrices_[which] = m;  // released from here on, however far it got
  for (int i = 1; i <= n_; i++)
    m[i] = offset_index(
        static_cast<double *>(block(columns, sizeof(double), kDmatrixRowFailureText)), 1);
  return m;
}

int *Workspace::ints(Block which, int last) {
  // The size counts only on the first call; a later, larger `last` would not grow the block.
  if (blocks_[which] == nullptr)
    blocks_[which] = block(last, sizeof(int), kIvectorFailureText);
  return offset_index(static_cast<int *>(blocks_[which]), 1);
}

double *Workspace::doubles(Block which, int last) {
  if (blocks_[which] == nullptr)
    blocks_[which] = block(last, sizeof(double), kDvectorFailureText);
  return offset_index(static_cast<double *>(blocks_[which]), 1);
}

double *Workspace::letters(int k) {
  double *all = doubles(kLetterBlock, kLetterVectors * n_);
  // With n_ = 20, vector 2 has its subscripts 1..20 at all[41..60].
  return all + k * n_;  // subscripts 1..n of vector k
}

double *Workspace::spread_letters(int k) {
  double *all = doubles(kSpreadLetterBlock, kSpreadLetterVectors * n_);
  return all + k * n_;
}
