/*
 * Builds tables of row pointers so that m[r][c] works from subscript 1. The pointers aim into the
 * object's own row storage. Copying or reallocating rows therefore requires a rebuilt table, while
 * moving the vectors keeps it valid.
 */
#include "one_based.hpp"

#include <limits>

namespace test_support {

namespace {
// NaN spreads through arithmetic, so a stray read of column 0 taints the result.
const double kUnusedCell = std::numeric_limits<double>::quiet_NaN();
}

OneBased::OneBased(std::initializer_list<std::initializer_list<double>> rows)
    : n_(static_cast<int>(rows.size())), rows_(1) {
  for (const auto &r : rows) {
    std::vector<double> row{kUnusedCell};
    row.insert(row.end(), r.begin(), r.end());
    rows_.push_back(row);
  }
  link();
}

OneBased::OneBased(const double *block, int n) : n_(n), rows_(1) {
  for (int r = 0; r < n; r++) {
    std::vector<double> row{kUnusedCell};
    // With n = 3, r = 1 copies block[3] to block[5] into subscripts 1 to 3 of rows_[2].
    row.insert(row.end(), block + r * n, block + (r + 1) * n);
    rows_.push_back(row);
  }
  link();
}

OneBased &OneBased::operator=(const OneBased &other) {
  n_ = other.n_;
  rows_ = other.rows_;
  link();
  return *this;
}

void OneBased::link() {
  // Entry 0 stays null; rows_ must be complete first, since its buffers are recorded here.
  table_.assign(n_ + 1, nullptr);
  for (int r = 1; r <= n_; r++) table_[r] = rows_[r].data();
}

Guarded::Guarded(int n) : n_(n), cells_(n + 2, std::vector<double>(n + 2, kGuard)) {
  for (auto &row : cells_) table_.push_back(row.data());
}

Guarded::Guarded(std::initializer_list<std::initializer_list<double>> rows)
    : Guarded(static_cast<int>(rows.size())) {
  int r = 1;
  for (const auto &row : rows) {
    int c = 1;
    for (double v : row) cells_[r][c++] = v;
    r++;
  }
}

bool Guarded::guards_intact() const {
  for (int r = 0; r <= n_ + 1; r++)
    for (int c = 0; c <= n_ + 1; c++) {
      bool inside = r >= 1 && r <= n_ && c >= 1 && c <= n_;
      if (!inside && !(cells_[r][c] == kGuard)) return false;
    }
  return true;
}

}  // namespace test_support
