// The matrices the benchmark table times: BLOSUM62 (bundled), synthetic
// log-odds matrices of alphabet 20, 24, 32, 48 and 64 scaled to a search
// bound of 1, and a codon-sized case: a 64 x 64 codon matrix file read as
// plain numbers when one is given (--codon-file), else a synthetic 61 x 61
// matrix (the sense codons). Also the batch the throughput rows solve.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

// The square block of numbers in a text file, labels and comment lines
// ('#') aside: every line whose tokens are all numbers, once a label is
// dropped from its front, is a row. Returns the size (0 when the rows do
// not form a square) and fills `scores` row-major.
inline int read_plain_square(const std::string &path, std::vector<double> &scores) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::istringstream tokens(line);
    std::vector<double> row;
    std::string token;
    bool numeric = true, first = true;
    while (tokens >> token) {
      if (first && token[0] == '#') break;
      char *end = nullptr;
      double value = std::strtod(token.c_str(), &end);
      if (end == token.c_str() || *end != '\0') {
        if (!first) numeric = false;  // a label may lead the row
      } else {
        row.push_back(value);
      }
      first = false;
    }
    if (numeric && !row.empty()) rows.push_back(row);
  }
  int n = static_cast<int>(rows.size());
  scores.clear();
  for (const std::vector<double> &row : rows) {
    if (static_cast<int>(row.size()) != n) return 0;
    scores.insert(scores.end(), row.begin(), row.end());
  }
  return n;
}

// The table's cases in order. A bundled matrix that cannot be read is left
// out; a codon file that holds no square block gives way to the synthetic
// case.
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
  int n = codon_file.empty() ? 0 : read_plain_square(codon_file, scores);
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
