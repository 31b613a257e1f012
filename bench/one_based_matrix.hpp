// A row-major n x n block in the solver's layout: a table of n + 1 row
// addresses (entry 0 null) whose rows are subscripted 1..n.
#pragma once

#include <vector>

namespace score_lambda_bench {

class OneBasedMatrix {
 public:
  OneBasedMatrix(const std::vector<double> &row_major, int n)
      : cells_(static_cast<std::size_t>(n) * n + 1, 0.0), rows_(n + 1, nullptr) {
    for (int r = 1; r <= n; r++) {
      rows_[r] = &cells_[(r - 1) * n];  // rows_[r][c] = cells_[(r - 1) * n + c]
      for (int c = 1; c <= n; c++) cells_[(r - 1) * n + c] = row_major[(r - 1) * n + (c - 1)];
    }
  }
  const double **rows() { return rows_.data(); }

 private:
  std::vector<double> cells_;
  std::vector<const double *> rows_;
};

}  // namespace score_lambda_bench
