// The matrices the benchmark table times: BLOSUM62 (bundled), synthetic
// log-odds matrices of alphabet 20, 24, 32, 48 and 64 scaled to a search
// bound of 1, and a codon-sized case: a 64 x 64 codon matrix file read as
// the tool's parser (all its letters, in file order) when one is given
// (--codon-file), else a synthetic 61 x 61 matrix (the sense codons). Also
// the batch the throughput rows solve.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/matrix_file.hpp"
#include "synthetic_matrix.hpp"

namespace score_lambda_bench {

struct BenchCase {
  std::string name;
  int n;
  std::vector<double> scores;  // row-major n x n
};

const int kRandomSizes[] = {20, 24, 32, 48, 64};
const double kRandomBound = 1;
// Seed 1, except where its matrix has no acceptable root (n = 48): the
// table times solves that find a lambda.
inline int random_seed(int n) { return n == 48 ? 2 : 1; }
// The synthetic stand-in for a codon matrix: 61 sense codons.
const int kCodonLikeSize = 61;
const int kCodonLikeSeed = 2;
// The batch: integer log-odds matrices of this alphabet, seeds 1, 2, ...
const int kBatchAlphabet = 20;

inline std::string random_name(int n) { return "random/n" + std::to_string(n); }

// The table's cases in order. A bundled matrix that cannot be read is left
// out; a codon file that cannot be read, or holds a single score, gives way
// to the synthetic case, and what was wrong goes to stderr.
inline std::vector<BenchCase> bench_cases(const std::string &matrix_dir,
                                          const std::string &codon_file = "") {
  std::vector<BenchCase> cases;
  std::vector<double> scores;
  if (test_support::read_matrix_scores(matrix_dir + "/BLOSUM62", test_support::kAminoOrder,
                                       scores)
          .empty())
    cases.push_back({"BLOSUM62", test_support::kAmino, scores});
  for (int n : kRandomSizes)
    cases.push_back({random_name(n), n, scores_with_bound(n, kRandomBound, random_seed(n))});
  int n = 0;
  if (!codon_file.empty()) {
    std::string error = test_support::read_all_scores(codon_file, scores, n);
    if (error.empty() && n < 2) error = codon_file + ": a single score is no codon matrix";
    if (!error.empty()) {
      std::fprintf(stderr, "codon file: %s; timing the synthetic codon-like case instead\n",
                   error.c_str());
      n = 0;
    }
  }
  if (n > 1)
    cases.push_back({"codon-file/n" + std::to_string(n), n, scores});
  else
    cases.push_back({"codon-like/n" + std::to_string(kCodonLikeSize), kCodonLikeSize,
                     scores_with_bound(kCodonLikeSize, kRandomBound, kCodonLikeSeed)});
  return cases;
}

// `count` matrices for the batch rows: integer log-odds scores of
// kBatchAlphabet letters, seeds 1..count.
inline std::vector<std::vector<double>> batch_matrices(int count) {
  std::vector<std::vector<double>> all;
  for (int k = 1; k <= count; k++)
    all.push_back(log_odds_scores(kBatchAlphabet, static_cast<std::uint64_t>(k)));
  return all;
}

}  // namespace score_lambda_bench
