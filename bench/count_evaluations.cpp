// Determinant and inverse evaluations of one solve of each benchmark case
// named (all when none is), counted by the benchmark's counting build of the
// library. One line per case: NAME DETERMINANTS INVERSES LAMBDA, then the
// bisections' batches, the later points of a batch they used (predictions
// that held) and the batches that ended on a prediction that did not, then
// the root-scan grid points whose sign the sign kernel was asked for and
// those whose sign it proved without the inverse.
//
//   score_lambda_count MATRIX_DIR [--codon-file=PATH] [NAME...]
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "bench_cases.hpp"
#include "kernels/evaluation_count.hpp"
#include "interface/nrutil.hpp"
#include "support/one_based.hpp"
#include "interface/stages.hpp"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MATRIX_DIR [--codon-file=PATH] [NAME...]\n", argv[0]);
    return 2;
  }
  const char kCodonFlag[] = "--codon-file=";
  std::string codon_file;
  std::set<std::string> wanted;
  for (int k = 2; k < argc; k++) {
    if (std::strncmp(argv[k], kCodonFlag, sizeof kCodonFlag - 1) == 0)
      codon_file = argv[k] + sizeof kCodonFlag - 1;
    else
      wanted.insert(argv[k]);
  }
  for (score_lambda_bench::BenchCase &c : score_lambda_bench::bench_cases(argv[1], codon_file)) {
    if (!wanted.empty() && wanted.count(c.name) == 0) continue;
    test_support::OneBased m(c.scores, c.n);
    std::vector<double> p(c.n), q(c.n);
    det_evaluations = 0;
    inverse_evaluations = 0;
    bisection_batches = predictions_hit = predictions_missed = 0;
    sign_asked = sign_proven = 0;
    double lambda =
        calculate_lambda(m.get(), c.n, offset_index(p.data(), 1), offset_index(q.data(), 1));
    std::printf("%s %lld %lld %.17g %lld %lld %lld %lld %lld\n", c.name.c_str(),
                det_evaluations, inverse_evaluations, lambda, bisection_batches, predictions_hit,
                predictions_missed, sign_asked, sign_proven);
    std::fflush(stdout);
  }
  return 0;
}
