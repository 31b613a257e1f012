// Scaffolding of the lane-kernel tests: offset-indexed arrays of lanes, and
// matrices laid side by side in the lanes the kernels work on.
#pragma once

#include <cstddef>
#include <vector>

#include "kernels/lanes.hpp"

using Rows = std::vector<std::vector<double>>;  // 1-based both ways

// Elements 1..n of V in a block of doubles, aligned.
template <class V>
struct LaneArray {
  explicit LaneArray(int n) : cells(static_cast<std::size_t>(n) * Lanes<V>::kCount + kLaneSlack) {}
  V *get() { return lanes_at<V>(cells.data()); }
  std::vector<double> cells;
};

// Rows a[1..n] of n elements of V, lane l of a[i][j] holding
// matrices[l][i][j], and as many rows y[1..n] of scratch, as the kernels
// take them.
template <class V>
struct LaneMatrices {
  LaneMatrices(const std::vector<Rows> &matrices, int n) : a(n + 1, nullptr), y(n + 1, nullptr) {
    for (int i = 0; i <= n; i++) {
      a_rows.emplace_back(n);
      y_rows.emplace_back(n);
    }
    for (int i = 1; i <= n; i++) {
      a[i] = a_rows[i].get();
      y[i] = y_rows[i].get();
      for (int j = 1; j <= n; j++)
        for (int l = 0; l < Lanes<V>::kCount; l++) set_lane(a[i][j], l, matrices[l][i][j]);
    }
  }
  std::vector<LaneArray<V>> a_rows, y_rows;
  std::vector<V *> a, y;
};
