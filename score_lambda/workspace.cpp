/*
 * Gives a solve its working memory on demand: each matrix or block is allocated at its first
 * request, and later requests return the same memory with its old contents. Pointers are handed
 * out shifted so that subscripts start at 1, and the destructor undoes the shift where it was
 * stored before freeing.
 */
#include "workspace.hpp"

#include <cstdlib>

#include "evaluations.hpp"
#include "lanes.hpp"
#include "nrutil.hpp"
#include "solve_stop.hpp"

namespace {

// Columns of each matrix (1-based, last subscript).
int matrix_columns(int which, int n, int lane_columns) { return which == 2 ? n : lane_columns; }

// `count` elements of `width` bytes, or the solve stops with `failure`.
void *block(int count, std::size_t width, const char *failure) {
  // malloc(0) may return null, which would be taken for a failed allocation.
  if (count < 1) count = 1;
  void *p = std::malloc(static_cast<std::size_t>(count) * width);
  if (p == nullptr) stop_fatally(failure);
  return p;
}

}  // namespace

Workspace::~Workspace() {
  for (double **m : matrices_) {
    if (m == nullptr) continue;
    // Rows are filled in order, so the first null one ends what a matrix cut short had obtained.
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
  const int columns = matrix_columns(which, n_, lane_columns());
  auto table = static_cast<double **>(
      block(n_, sizeof(double *), "allocation failure 1 in dmatrix()"));
  double **m = offset_index(table, 1);
  // malloc leaves the table unset; the destructor relies on these nulls if a row allocation fails.
  for (int i = 1; i <= n_; i++) m[i] = nullptr;
  matrices_[which] = m;  // released from here on, however far it got
  for (int i = 1; i <= n_; i++)
    m[i] = offset_index(static_cast<double *>(block(columns, sizeof(double),
                                                    "allocation failure 2 in dmatrix()")),
                        1);
  return m;
}

int *Workspace::ints(Block which, int last) {
  // The first request fixes the size: a larger `last` later does not grow the block.
  if (blocks_[which] == nullptr)
    blocks_[which] = block(last, sizeof(int), "allocation failure in ivector()");
  return offset_index(static_cast<int *>(blocks_[which]), 1);
}

double *Workspace::doubles(Block which, int last) {
  if (blocks_[which] == nullptr)
    blocks_[which] = block(last, sizeof(double), "allocation failure in dvector()");
  return offset_index(static_cast<double *>(blocks_[which]), 1);
}

double *Workspace::letters(int k) {
  double *all = doubles(kLetterBlock, kLetterVectors * n_);
  // With n = 20, vector 2 starts at all + 40, so its subscripts 1..20 are elements 41..60; k runs
  // from 0 to kLetterVectors - 1.
  return all + k * n_;  // subscripts 1..n of vector k
}
