// Random score matrices of mixed sizes and outcomes, for the tests that
// compare one way of solving with another (threads, batches).
#pragma once

#include <random>
#include <string>
#include <vector>

namespace test_support {

struct RandomMatrix {
  std::string label;  // "random K (n = N)"
  int n;
  std::vector<double> scores;  // row-major n x n
};

// `count` matrices of sizes drawn from smallest..largest: the even-numbered
// ones log-odds matrices (bench/synthetic_matrix.hpp) at a scale of 0.25 to
// 2 (mostly a lambda), the odd-numbered ones integers in [-r, r] for r of 1
// to 4 (often rejected or without a root). The same seed gives the same
// matrices everywhere.
std::vector<RandomMatrix> random_matrices(int count, int smallest, int largest,
                                          std::mt19937_64::result_type seed);

}  // namespace test_support
