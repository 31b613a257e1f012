// The matrices the benchmark times: bundled real ones (solved through
// process_array, as a host would) and synthetic ones of alphabet 4, 20, 24
// and 64 scaled to search bounds of 1, 10 and 100 (through calculate_lambda).
#pragma once

#include <string>
#include <vector>

#include "score_matrix_file.hpp"
#include "synthetic_matrix.hpp"

namespace score_lambda_bench {

struct BenchCase {
  std::string name;
  int n;
  double bound;                // search bound the synthetic scores were scaled to; 0 for real
  std::vector<double> scores;  // row-major n x n
  bool real;                   // a bundled matrix, solved through process_array
};

const int kSyntheticSizes[] = {4, 20, 24, 64};
const double kSyntheticBounds[] = {1, 10, 100};
const int kSyntheticSeed = 1;

inline std::string synthetic_name(int n, double bound) {
  return "n" + std::to_string(n) + "/bound" + std::to_string(static_cast<int>(bound));
}

// Real matrices first, then the synthetic ones by size, then by bound. A
// real matrix that cannot be read is left out.
inline std::vector<BenchCase> bench_cases(const std::string &matrix_dir) {
  std::vector<BenchCase> cases;
  for (const char *name : {"BLOSUM62", "PAM250", "PAM30"}) {
    std::vector<double> scores = read_amino_acid_matrix(matrix_dir + "/" + name);
    if (!scores.empty()) cases.push_back({name, kAminoAcids, 0, scores, true});
  }
  for (int n : kSyntheticSizes)
    for (double bound : kSyntheticBounds)
      cases.push_back({synthetic_name(n, bound), n, bound,
                       scores_with_bound(n, bound, kSyntheticSeed), false});
  return cases;
}

}  // namespace score_lambda_bench
