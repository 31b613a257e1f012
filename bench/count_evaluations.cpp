// Determinant and inverse evaluations of one solve of each benchmark case
// named (all when none is), counted by the benchmark's counting build of the
// library. One line per case: NAME DETERMINANTS INVERSES LAMBDA.
//
//   score_lambda_count MATRIX_DIR [NAME...]
#include <cstdio>
#include <set>
#include <string>

#include "bench_cases.hpp"
#include "evaluation_count.hpp"
#include "nrutil.hpp"
#include "one_based_matrix.hpp"
#include "stages.hpp"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MATRIX_DIR [NAME...]\n", argv[0]);
    return 2;
  }
  std::set<std::string> wanted(argv + 2, argv + argc);
  for (score_lambda_bench::BenchCase &c : score_lambda_bench::bench_cases(argv[1])) {
    if (!wanted.empty() && wanted.count(c.name) == 0) continue;
    score_lambda_bench::OneBasedMatrix m(c.scores, c.n);
    std::vector<double> p(c.n), q(c.n);
    det_evaluations = 0;
    inverse_evaluations = 0;
    double lambda =
        calculate_lambda(m.rows(), c.n, offset_index(p.data(), 1), offset_index(q.data(), 1));
    std::printf("%s %lld %lld %.17g\n", c.name.c_str(), det_evaluations, inverse_evaluations,
                lambda);
    std::fflush(stdout);
  }
  return 0;
}
