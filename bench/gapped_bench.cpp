// Gapped statistics figures, in the field's terms: dynamic-programming
// cells per second of the island kernels (the AVX2 kernel against the plain
// scalar recurrence with the same bookkeeping), their scaling over 1, 2, 4
// and 8 threads, and the precision of lambda and K that BLOSUM62 11/1 with
// the Robinson frequencies reaches in a given time, by the cutoff count, by
// the drift fit and by level splitting (and, for level splitting, how many
// of 20 seeds reach 0.5 % / 5 % in one second on one thread, with the
// spread of their estimates beside the errors they report). Beside the
// scaling it prints the processor's own: a
// loop of AVX2 integer operations on registers alone, with nothing to share
// but the chip's clock and power, on as many threads. It reports figures
// only; nothing here passes or fails.
//
//   gapped_bench [--long]      (--long adds a 5-minute run on 8 threads)
//   gapped_bench --rate scalar|avx2 THREADS BATCHES [LENGTH]
//                              one rate only: cells/s of BATCHES batches on
//                              THREADS threads, tables of LENGTH (default
//                              2808) a side; for running copies side by side
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gapped/batches.hpp"
#include "gapped/island_kernel.hpp"
#include "score_lambda/score_lambda.h"
#include "register_loops.hpp"
#include "support/matrix_file.hpp"

namespace {

// Robinson and Robinson (data/backgrounds/robinson), in the order
// ARNDCQEGHILKMFPSTWYV of the bundled 20 x 20 blocks.
const double kRobinson[20] = {0.07805, 0.05129, 0.04487, 0.05364, 0.01925, 0.04264, 0.06295,
                              0.07377, 0.02199, 0.05142, 0.09019, 0.05744, 0.02243, 0.03856,
                              0.05203, 0.07120, 0.05841, 0.01330, 0.03216, 0.06441};

// The table side and island threshold the entry chooses for 11/1.
constexpr int kLength = 2808;
constexpr int kRecordFrom = 25;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Cells per second of `batches` batches on `threads` threads.
double cells_per_second(const gapped::Scoring &scoring, gapped::Kernel kernel, int threads,
                        int batches, const gapped::LetterSampler &letters, int length = kLength) {
  gapped::BatchPlan plan;
  plan.scoring = &scoring;
  plan.geometry = {length, length / 18, kRecordFrom};
  plan.first = &letters;
  plan.second = &letters;
  plan.seed = 1;
  plan.kernel = kernel;
  plan.threads = threads;
  std::vector<gapped::BatchTally> tallies;
  double start = now();
  gapped::run_batches(plan, 0, batches, tallies);
  return static_cast<double>(batches) * gapped::batch_cells(plan.geometry) / (now() - start);
}

// Runs of each AVX2 figure, the best of which is printed.
constexpr int kRuns = 4;

// One run to the time limit, or to the precision `target` (of lambda; K's
// is 10 times it; 0: none) when that comes first; prints its row (unless
// `quiet`) and returns it.
score_lambda_gapped_result precision_in(double seconds, int threads, int estimator,
                                        const std::vector<double> &scores, double target = 0,
                                        unsigned long long seed = 1, bool quiet = false) {
  score_lambda_gapped_config config;
  score_lambda_gapped_config_init(&config);
  config.estimator = estimator;
  config.seed = seed;
  config.threads = threads;
  config.precision_lambda = target;
  config.precision_k = 10 * target;
  config.max_seconds = seconds;
  score_lambda_gapped_result r;
  score_lambda_gapped_result_init(&r);
  score_lambda_gapped_statistics(scores.data(), 20, kRobinson, kRobinson, 11, 1, &config, &r);
  if (quiet) return r;
  std::printf("| %s | %6.0f s | %2d | %7.2f s | %.3g | %7lld | %.4f +- %.4f (%.2f %%) | %.4f +- %.4f (%.1f %%) |\n",
              estimator == SCORE_LAMBDA_GAPPED_CUTOFF_COUNT       ? "count"
              : estimator == SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING ? "split"
              : r.fit_cutoff > 0                                 ? "fit"
                                                                 : "fit (counted)",
              seconds, threads, r.seconds, static_cast<double>(r.cells), r.islands, r.lambda,
              r.lambda_error, 100 * r.lambda_error / r.lambda, r.k, r.k_error,
              100 * r.k_error / r.k);
  std::fflush(stdout);
  return r;
}

// Level splitting in 1 s on one thread over seeds 1..kSplitSeeds: how many
// reach 0.5 % / 5 %, the median relative errors, and the spread of the
// estimates against the errors they report.
constexpr int kSplitSeeds = 20;
void split_in_one_second(const std::vector<double> &scores) {
  std::vector<double> lambda_errors, k_errors, lambdas, ks, lambda_reported, k_reported;
  int met = 0;
  double longest = 0;
  for (int seed = 1; seed <= kSplitSeeds; seed++) {
    score_lambda_gapped_result r =
        precision_in(1, 1, SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING, scores, 0.005, seed, true);
    lambda_errors.push_back(r.lambda_error / r.lambda);
    k_errors.push_back(r.k_error / r.k);
    lambdas.push_back(r.lambda);
    ks.push_back(r.k);
    if (r.lambda_error <= 0.005 * r.lambda && r.k_error <= 0.05 * r.k) met++;
    longest = std::max(longest, r.seconds);
  }
  auto median = [](std::vector<double> x) {
    std::sort(x.begin(), x.end());
    return 0.5 * (x[x.size() / 2] + x[(x.size() - 1) / 2]);
  };
  auto spread = [](const std::vector<double> &x) {
    double mean = 0, sum = 0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    for (double v : x) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(x.size() - 1)) / mean;
  };
  std::printf("\nsplit, 1 s on 1 thread, seeds 1-%d: %d reach 0.5 %% / 5 %%; median errors "
              "%.2f %% (lambda), %.1f %% (K); spread of the estimates %.2f %% and %.1f %%; "
              "longest run %.2f s\n",
              kSplitSeeds, met, 100 * median(lambda_errors), 100 * median(k_errors),
              100 * spread(lambdas), 100 * spread(ks), longest);
}

}  // namespace

int main(int argc, char **argv) {
  bool long_run = argc > 1 && std::strcmp(argv[1], "--long") == 0;
  bool rate_only = (argc == 5 || argc == 6) && std::strcmp(argv[1], "--rate") == 0;
  test_support::ScoreBlock block;
  std::string error = test_support::read_amino_matrix("BLOSUM62", block);
  if (!error.empty()) {
    std::fprintf(stderr, "gapped_bench: %s\n", error.c_str());
    return 1;
  }
  std::vector<double> scores(block.begin(), block.end());
  gapped::Scoring scoring;
  scoring.n = 20;
  for (double s : scores) scoring.s.push_back(static_cast<std::int32_t>(s));
  scoring.open_extend = 12;
  scoring.extend = 1;
  gapped::LetterSampler letters(kRobinson, 20);
  const bool avx2 = gapped::best_kernel() == gapped::Kernel::kAvx2;
  if (rate_only) {
    gapped::Kernel kernel =
        std::strcmp(argv[2], "avx2") == 0 && avx2 ? gapped::Kernel::kAvx2 : gapped::Kernel::kScalar;
    std::printf("%.4g\n", cells_per_second(scoring, kernel, std::atoi(argv[3]), std::atoi(argv[4]),
                                            letters, argc == 6 ? std::atoi(argv[5]) : kLength));
    return 0;
  }

  std::printf("Island kernels, BLOSUM62 11/1, Robinson letters, %d x %d tables, %u cores\n\n",
              kLength, kLength, std::thread::hardware_concurrency());
  std::printf("| threads | scalar recurrence (cells/s) | per thread | AVX2 kernel (cells/s) | per thread | scaling | register loop scaling |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
  double avx2_one = 0, registers_one = 0;
  for (int threads : {1, 2, 4, 8}) {
    double scalar = cells_per_second(scoring, gapped::Kernel::kScalar, threads, 2 * threads, letters);
    // The AVX2 figures are the best of a few runs, each started from a new
    // thread (which the system may place on another core): on a machine
    // shared with other work a core can lose half its speed for seconds.
    double fast = 0, registers = 0;
    for (int run = 0; avx2 && run < kRuns; run++) {
      std::thread([&] {
        fast = std::max(fast, cells_per_second(scoring, gapped::Kernel::kAvx2, threads,
                                               8 * threads, letters));
      }).join();
      registers = std::max(registers, register_loops::rate(register_loops::integer_loop, threads));
    }
    if (threads == 1) avx2_one = fast, registers_one = registers;
    std::printf("| %d | %.3g | %.3g | %.3g | %.3g | %.2f | %.2f |\n", threads, scalar,
                scalar / threads, fast, fast / threads,
                avx2_one > 0 ? fast / (threads * avx2_one) : 0.0,
                registers_one > 0 ? registers / registers_one : 0.0);
    std::fflush(stdout);
  }
  std::printf("\nPrecision reached, BLOSUM62 11/1 (published: lambda 0.267, K 0.041); "
              "count and fit run to the time limit, split to it or its target\n\n");
  std::printf("| estimator | time limit | threads | time | cells | islands | lambda | K |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---|---|\n");
  for (int estimator : {SCORE_LAMBDA_GAPPED_CUTOFF_COUNT, SCORE_LAMBDA_GAPPED_DRIFT_FIT}) {
    precision_in(1, 1, estimator, scores);
    precision_in(10, 1, estimator, scores);
    precision_in(10, 8, estimator, scores);
    if (long_run) precision_in(300, 8, estimator, scores);
  }
  // Level splitting places K's cutoff by the precision asked (higher for
  // finer ones), so its runs ask one: 0.5 % / 5 % in 1 s, 0.1 % / 1 % in
  // 10 s; each stops on reaching it.
  const int split = SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING;
  precision_in(1, 1, split, scores, 0.005);
  precision_in(10, 1, split, scores, 0.001);
  precision_in(10, 8, split, scores, 0.001);
  if (long_run) precision_in(300, 8, split, scores, 0.0005);
  split_in_one_second(scores);
  return 0;
}
