// A score matrix in the solver's layout: a 1-based table of row pointers
// whose rows are subscripted 1..n. Subscript 0 of the table and of every
// row exists and holds a sentinel, so the owner can check it was not used.
// Needs no test framework: the benchmark uses it too.
#pragma once

#include <array>
#include <initializer_list>
#include <vector>

namespace test_support {

class OneBased {
 public:
  // From rows given as lists, row-major.
  OneBased(std::initializer_list<std::initializer_list<double>> rows);
  // From an n x n row-major block.
  OneBased(const double *block, int n);
  template <std::size_t K>
  explicit OneBased(const std::array<double, K> &block, int n) : OneBased(block.data(), n) {}
  OneBased(const std::vector<double> &block, int n) : OneBased(block.data(), n) {}
  // A copy points at its own rows.
  OneBased(const OneBased &other) : n_(other.n_), rows_(other.rows_) { link(); }
  OneBased &operator=(const OneBased &other);
  OneBased(OneBased &&) = default;
  OneBased &operator=(OneBased &&) = default;

  const double **get() { return table_.data(); }
  int n() const { return n_; }
  double &at(int r, int c) { return rows_[r][c]; }  // 1-based

 private:
  void link();
  int n_;
  std::vector<std::vector<double>> rows_;  // rows_[0] unused
  std::vector<const double *> table_;
};

// A scratch or result matrix subscripted [1..n][1..n] with a guard cell
// around it on every side (subscripts 0 and n + 1), each holding kGuard.
class Guarded {
 public:
  static constexpr double kGuard = -7777.25;
  explicit Guarded(int n);
  Guarded(std::initializer_list<std::initializer_list<double>> rows);
  // A copy's table would point at the original's cells; a move keeps them.
  Guarded(const Guarded &) = delete;
  Guarded &operator=(const Guarded &) = delete;
  Guarded(Guarded &&) = default;
  Guarded &operator=(Guarded &&) = default;

  double **get() { return table_.data(); }
  double &at(int r, int c) { return cells_[r][c]; }
  // True while every guard cell still holds kGuard.
  bool guards_intact() const;

 private:
  int n_;
  std::vector<std::vector<double>> cells_;  // subscripts 0..n + 1 both ways
  std::vector<double *> table_;
};

}  // namespace test_support
