// Calls process_array on one matrix file a given number of times, for
// instruction counts under callgrind (bench/callgrind.sh).
//
//   callgrind_driver MATRIX_FILE [CALLS]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "support/matrix_file.hpp"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s MATRIX_FILE [CALLS]\n", argv[0]);
    return 2;
  }
  std::vector<double> scores;
  std::string error = test_support::read_matrix_scores(argv[1], test_support::kAminoOrder, scores);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  int calls = argc == 3 ? std::atoi(argv[2]) : 1;
  for (int k = 0; k < calls; k++) process_array(scores.data(), 400);
  return 0;
}
