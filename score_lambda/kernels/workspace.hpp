// The scratch storage of one solve, owned in one place and reused by every
// evaluation, scan and bisection of the solve. Each block is made on first
// use and released with the workspace, also when the solve unwinds.
// A refused block stops the solve fatally, with the text of the array
// allocator of its kind (solve_stop.hpp).
#pragma once

#include <cstddef>

#include "solver/evaluations.hpp"

class Workspace {
 public:
  explicit Workspace(int n) : n_(n) {}
  ~Workspace();
  Workspace(const Workspace &) = delete;
  Workspace &operator=(const Workspace &) = delete;

  int n() const { return n_; }

  // [1..n][1..lane_columns()]: room for the lanes' matrices side by side.
  double **lane_matrix() { return matrix(kLaneMatrix); }
  // The same shape: the inverses the inverse kernel writes.
  double **inverse_matrix() { return matrix(kInverseMatrix); }
  // [1..n][1..n].
  double **pair_matrix() { return matrix(kPairMatrix); }
  int lane_columns() const;

  // Interchange records and the inverse's start rows: [1..n * kMaxLanes].
  int *pivots() { return ints(kPivots, lane_entries()); }
  int *starts() { return ints(kStarts, lane_entries()); }
  // [1..n].
  int *holders() { return ints(kHolders, n_); }
  // Row scale factors of the lanes: [1..n * kMaxLanes + kLaneSlack].
  double *scales() { return doubles(kScales, lane_columns()); }
  // [1..kLaneArrayCount * lane_array_doubles()]: room for that many arrays
  // of n elements of the widest lane type, each aligned where it starts
  // (lanes_at on element 1 + k * lane_array_doubles()).
  double *lane_arrays() { return doubles(kLaneArrays, kLaneArrayCount * lane_array_doubles()); }
  int lane_array_doubles() const;
  // Letter vector k (k < kLetterVectors): [1..n].
  double *letters(int k);
  // Letter vector k of those only a solve on threads uses (k <
  // kSpreadLetterVectors): [1..n], made on first use.
  double *spread_letters(int k);

  static const int kLaneArrayCount = 4;
  // p and q, then p and q at each of the (at most kMaxBisectionDepth)
  // points of a bisection's batch.
  static const int kLetterVectors = 2 + 2 * kMaxBisectionDepth;
  // On threads: p and q at the batch's points past kMaxBisectionDepth (up
  // to kMaxSpreadDepth), then p and q of a root scan's last grid point
  // evaluated ahead of its turn (from kAheadLetters).
  static const int kSpreadLetterVectors = 2 * (kMaxSpreadDepth - kMaxBisectionDepth) + 2;
  static const int kAheadLetters = 2 * (kMaxSpreadDepth - kMaxBisectionDepth);

 private:
  enum Matrix { kLaneMatrix, kInverseMatrix, kPairMatrix, kMatrices };
  enum Block {
    kPivots,
    kStarts,
    kHolders,
    kScales,
    kLaneArrays,
    kLetterBlock,
    kSpreadLetterBlock,
    kBlocks
  };

  double **matrix(Matrix which);
  int *ints(Block which, int last);
  double *doubles(Block which, int last);
  int lane_entries() const;

  int n_;
  double **matrices_[kMatrices] = {};
  void *blocks_[kBlocks] = {};
};
