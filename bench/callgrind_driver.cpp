// Calls process_array on one matrix file a given number of times, for
// instruction counts under callgrind (bench/callgrind.sh).
//
//   callgrind_driver MATRIX_FILE [CALLS]
#include <cstdio>
#include <cstdlib>

#include "score_lambda/score_lambda.h"
#include "score_matrix_file.hpp"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s MATRIX_FILE [CALLS]\n", argv[0]);
    return 2;
  }
  std::vector<double> scores = score_lambda_bench::read_amino_acid_matrix(argv[1]);
  if (scores.empty()) {
    std::fprintf(stderr, "%s: not a matrix with the 20 amino acids\n", argv[1]);
    return 2;
  }
  int calls = argc == 3 ? std::atoi(argv[2]) : 1;
  for (int k = 0; k < calls; k++) process_array(scores.data(), 400);
  return 0;
}
