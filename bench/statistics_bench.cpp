// One table from one run: per case the time of one score_lambda_statistics
// call (lambda, H and K for a background) and of the plain series of
// plain_sigma.hpp on the same input, their ratio, the terms each summed,
// and how far apart their K are. It reports figures only; nothing here
// passes or fails.
//
//   statistics_bench [benchmark flags] [--matrix-dir=DIR] [--no-plain]
//
// --no-plain leaves the plain series out (PAM500's takes seconds).
// With --driver=NAME[,plain] CALLS it instead calls one case CALLS times
// and prints nothing, for bench/statistics_callgrind.sh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plain_sigma.hpp"
#include "score_lambda/score_lambda.h"
#include "support/matrix_file.hpp"

namespace {

// Least time spent timing one column of a case.
const double kMinSeconds = 0.3;

struct StatisticsCase {
  const char *name;        // the bundled file
  const char *background;  // "robinson" (20 amino acids) or "uniform" (every letter)
  double delta;            // span of the scores, for the plain series
  std::vector<double> scores, f;
  int n = 0;
};

std::string g_matrix_dir = SCORE_LAMBDA_MATRIX_DIR;

// Robinson and Robinson's frequencies in kAminoOrder, from the library's
// named table; ends the program when they cannot be had.
std::vector<double> robinson() {
  score_lambda_background b;
  score_lambda_background_init(&b);
  const std::string order(test_support::kAminoOrder);
  std::vector<std::string> names;
  for (int i = 0; i < test_support::kAmino; i++) names.push_back(order.substr(i, 1));
  const char *letters[test_support::kAmino];
  for (int i = 0; i < test_support::kAmino; i++) letters[i] = names[i].c_str();
  score_lambda_frequencies f;
  score_lambda_frequencies_init(&f);
  bool read = score_lambda_read_background("robinson", &b) == SCORE_LAMBDA_READ_OK &&
              score_lambda_background_fit(&b, letters, test_support::kAmino, &f) ==
                  SCORE_LAMBDA_READ_OK;
  score_lambda_background_free(&b);
  if (!read) {
    std::fprintf(stderr, "statistics_bench: the robinson table: %s\n", f.message);
    std::exit(2);
  }
  return std::vector<double>(f.frequencies, f.frequencies + test_support::kAmino);
}

// Reads the case's matrix and background; ends the program when it cannot.
void prepare(StatisticsCase &c) {
  std::string path = g_matrix_dir + "/" + c.name, error;
  if (std::strcmp(c.background, "robinson") == 0) {
    error = test_support::read_matrix_scores(path, test_support::kAminoOrder, c.scores);
    c.n = test_support::kAmino;
    c.f = robinson();
  } else {
    error = test_support::read_all_scores(path, c.scores, c.n);
    c.f.assign(static_cast<std::size_t>(c.n), 1.0 / c.n);
  }
  if (!error.empty()) {
    std::fprintf(stderr, "statistics_bench: %s\n", error.c_str());
    std::exit(2);
  }
}

std::vector<StatisticsCase> cases() {
  std::vector<StatisticsCase> all = {
      {"BLOSUM62", "robinson", 1, {}, {}},
      {"BLOSUM30", "robinson", 1, {}, {}},
      {"PAM500", "robinson", 1, {}, {}},
      {"SCHNEIDER", "uniform", 0.1, {}, {}},
  };
  for (StatisticsCase &c : all) prepare(c);
  return all;
}

score_lambda_statistics_result library_figures(const StatisticsCase &c) {
  score_lambda_statistics_result r;
  score_lambda_statistics_result_init(&r);
  score_lambda_statistics(c.scores.data(), c.n, c.f.data(), c.f.data(), nullptr, &r);
  return r;
}

score_lambda_bench::PlainFigures plain(const StatisticsCase &c) {
  return score_lambda_bench::plain_figures(c.scores.data(), c.n, c.f.data(), c.f.data(), c.delta);
}

void library_call(benchmark::State &state, const StatisticsCase *c) {
  for (auto _ : state) benchmark::DoNotOptimize(library_figures(*c).k);
}

void plain_call(benchmark::State &state, const StatisticsCase *c) {
  for (auto _ : state) benchmark::DoNotOptimize(plain(*c).k);
}

// Seconds per call of each benchmark, by name, as the runs report them.
class collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context &) override { return true; }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / 1e9;  // time unit: ns
  }
  std::map<std::string, double> seconds;
};

int driver(const std::string &request, int calls) {
  std::string name = request.substr(0, request.find(','));
  bool use_plain = request.find(",plain") != std::string::npos;
  for (StatisticsCase &c : cases()) {
    if (name != c.name) continue;
    double sink = 0;
    for (int k = 0; k < calls; k++) sink += use_plain ? plain(c).k : library_figures(c).k;
    return sink > 0 ? 0 : 1;
  }
  std::fprintf(stderr, "statistics_bench: no case %s\n", name.c_str());
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  bool with_plain = true;
  std::vector<char *> rest;
  for (int i = 0; i < argc; i++) {
    std::string a = argv[i];
    if (a.rfind("--matrix-dir=", 0) == 0) {
      g_matrix_dir = a.substr(13);
    } else if (a == "--no-plain") {
      with_plain = false;
    } else if (a.rfind("--driver=", 0) == 0) {
      return driver(a.substr(9), i + 1 < argc ? std::atoi(argv[i + 1]) : 1);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());

  std::vector<StatisticsCase> all = cases();
  for (const StatisticsCase &c : all) {
    benchmark::RegisterBenchmark((std::string("library/") + c.name).c_str(), library_call, &c)
        ->MinTime(kMinSeconds);
    if (with_plain)
      benchmark::RegisterBenchmark((std::string("plain/") + c.name).c_str(), plain_call, &c)
          ->MinTime(kMinSeconds);
  }
  collector times;
  benchmark::RunSpecifiedBenchmarks(&times);

  std::printf(
      "\nK for a background: score_lambda_statistics against the plain series (one call)\n");
  std::printf("%-10s %-9s %12s %7s %12s %7s %8s %10s\n", "matrix", "backgr.", "library", "terms",
              "plain", "terms", "ratio", "K differ");
  for (const StatisticsCase &c : all) {
    if (times.seconds.count("library/" + std::string(c.name)) == 0) continue;  // filtered out
    score_lambda_statistics_result r = library_figures(c);
    double lib = times.seconds["library/" + std::string(c.name)];
    if (with_plain && times.seconds.count("plain/" + std::string(c.name)) != 0) {
      score_lambda_bench::PlainFigures f = plain(c);
      double pl = times.seconds["plain/" + std::string(c.name)];
      std::printf("%-10s %-9s %10.3f ms %7d %10.3f ms %7d %8.3f %10.2g\n", c.name, c.background,
                  lib * 1e3, r.sigma_terms, pl * 1e3, f.terms, lib / pl,
                  std::fabs(r.k - f.k) / f.k);
    } else {
      std::printf("%-10s %-9s %10.3f ms %7d\n", c.name, c.background, lib * 1e3, r.sigma_terms);
    }
  }
  benchmark::Shutdown();
  return 0;
}
