// Time per call of the lambda solver on real and synthetic matrices, the
// work per call (determinant and inverse evaluations) and the time per
// evaluation, how these grow with the alphabet and with the search bound,
// and the time of the NumPy/SciPy script bench/peer.py on the same matrices
// in the same run. It reports figures only; nothing here passes or fails.
//
//   score_lambda_bench [benchmark flags] [--matrix-dir=DIR] [--count-tool=PATH]
//                      [--peer-python=PYTHON] [--peer-script=PATH]
//
// The defaults are the build's own (see bench/CMakeLists.txt); an empty
// --peer-python skips the peer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_cases.hpp"
#include "nrutil.hpp"
#include "one_based_matrix.hpp"
#include "plan.hpp"
#include "stages.hpp"
#include "score_lambda/score_lambda.h"

namespace {

using score_lambda_bench::BenchCase;

// Peer cases whose stacked grid of matrices would need more than this many
// bytes are left to the library alone.
const double kPeerGridBytesLimit = 256.0 * 1024 * 1024;

struct Counts {
  long long det = 0;
  long long inverse = 0;
  long long total() const { return det + inverse; }
};

struct PeerResult {
  double lambda = 0;
  double seconds = 0;  // per call
};

// Standard output goes to /dev/null while it lives: process_array prints
// its result line on every call.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  QuietStdout(const QuietStdout &) = delete;
  QuietStdout &operator=(const QuietStdout &) = delete;

 private:
  int saved_;
};

// Lines of a command's standard output.
std::vector<std::string> command_lines(const std::string &command) {
  std::vector<std::string> lines;
  std::FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  pclose(pipe);
  return lines;
}

std::string quoted(const std::string &word) {
  std::string out = "'";
  for (char ch : word) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// Evaluations of one solve of the case `name`, from the counting build.
std::map<std::string, Counts> evaluation_counts(const std::string &tool,
                                                const std::string &matrix_dir,
                                                const std::string &name) {
  std::map<std::string, Counts> counts;
  for (const std::string &line :
       command_lines(quoted(tool) + " " + quoted(matrix_dir) + " " + quoted(name))) {
    char name[128];
    Counts c;
    if (std::sscanf(line.c_str(), "%127s %lld %lld", name, &c.det, &c.inverse) == 3)
      counts[name] = c;
  }
  return counts;
}

bool peer_affordable(const BenchCase &c) {
  double bound = c.real ? 1.0 : c.bound;  // real matrices have bounds below 3
  double grid = grid_points(bound);
  return grid * c.n * c.n * sizeof(double) <= kPeerGridBytesLimit;
}

// Runs peer.py over the cases that are affordable.
std::map<std::string, PeerResult> peer_results(const std::string &python,
                                               const std::string &script,
                                               const std::vector<const BenchCase *> &cases) {
  std::map<std::string, PeerResult> results;
  if (python.empty()) return results;
  std::string name_template =
      (std::filesystem::temp_directory_path() / "score_lambda_peer_XXXXXX").string();
  std::vector<char> path_buffer(name_template.begin(), name_template.end());
  path_buffer.push_back('\0');
  char *path = path_buffer.data();
  int fd = mkstemp(path);
  if (fd < 0) return results;
  std::FILE *out = fdopen(fd, "w");
  for (const BenchCase *c : cases) {
    if (!peer_affordable(*c)) continue;
    std::fprintf(out, "%s %d\n", c->name.c_str(), c->n);
    for (int i = 0; i < c->n; i++)
      for (int j = 0; j < c->n; j++)
        std::fprintf(out, "%.17g%c", c->scores[i * c->n + j], j + 1 < c->n ? ' ' : '\n');
  }
  std::fclose(out);
  for (const std::string &line : command_lines(quoted(python) + " " + quoted(script) + " " + path)) {
    char name[128];
    PeerResult r;
    if (std::sscanf(line.c_str(), "%127s %lf %lf", name, &r.lambda, &r.seconds) == 3)
      results[name] = r;
  }
  std::remove(path);
  return results;
}

struct Settings {
  std::string matrix_dir, count_tool, peer_python, peer_script;
};
Settings g_settings;
std::map<std::string, Counts> g_counts;
std::map<std::string, PeerResult> g_peer;
std::map<std::string, double> g_lambda;

// Counts and peer time of a case, taken the first time it is benchmarked
// (so that a filter limits them too), before the library is timed.
void prepare_case(const BenchCase *c) {
  if (g_counts.count(c->name) != 0) return;
  g_counts[c->name] = evaluation_counts(g_settings.count_tool, g_settings.matrix_dir,
                                        c->name)[c->name];
  std::map<std::string, PeerResult> peer =
      peer_results(g_settings.peer_python, g_settings.peer_script, {c});
  if (peer.count(c->name) != 0) g_peer[c->name] = peer[c->name];
}

void solve_case(benchmark::State &state, const BenchCase *c) {
  prepare_case(c);
  score_lambda_bench::OneBasedMatrix m(c->scores, c->n);
  std::vector<double> p(c->n), q(c->n);
  double lambda = 0;
  {
    QuietStdout quiet;
    for (auto _ : state) {
      lambda = c->real ? process_array(c->scores.data(), c->n * c->n)
                       : calculate_lambda(m.rows(), c->n, offset_index(p.data(), 1),
                                          offset_index(q.data(), 1));
      benchmark::DoNotOptimize(lambda);
    }
  }
  g_lambda[c->name] = lambda;
  const Counts &counts = g_counts[c->name];
  state.counters["det"] = static_cast<double>(counts.det);
  state.counters["inv"] = static_cast<double>(counts.inverse);
  state.counters["per_eval"] = benchmark::Counter(
      static_cast<double>(counts.total()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel("lambda " + std::to_string(lambda));
}

// Keeps the mean real time per call (seconds) of every benchmark it shows.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        seconds[run.run_name.function_name] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
  }
  std::map<std::string, double> seconds;
};

std::string flag_value(int argc, char **argv, const std::string &flag, const std::string &fallback) {
  std::string prefix = "--" + flag + "=";
  for (int k = 1; k < argc; k++)
    if (std::strncmp(argv[k], prefix.c_str(), prefix.size()) == 0) return argv[k] + prefix.size();
  return fallback;
}

void print_tables(const std::vector<BenchCase> &cases, const std::map<std::string, double> &seconds,
                  const std::map<std::string, PeerResult> &peer, const std::string &peer_python) {
  auto time_of = [&](const std::string &name) {
    auto it = seconds.find(name);
    return it == seconds.end() ? NAN : it->second;
  };
  std::printf("\nPer call (library)\n");
  std::printf("%-14s %4s %7s %10s %8s %8s %12s %12s\n", "case", "n", "bound", "lambda", "det",
              "inverse", "ms/call", "us/eval");
  for (const BenchCase &c : cases) {
    if (seconds.count(c.name) == 0) continue;
    const Counts &k = g_counts[c.name];
    double t = time_of(c.name);
    std::printf("%-14s %4d %7.3g %10.6f %8lld %8lld %12.3f %12.3f\n", c.name.c_str(), c.n,
                c.real ? NAN : c.bound, g_lambda[c.name], k.det, k.inverse, t * 1e3,
                t * 1e6 / static_cast<double>(k.total()));
  }

  std::printf("\nGrowth with the alphabet (bound 1): time per evaluation against n^3\n");
  std::printf("%4s %12s %8s %12s %16s\n", "n", "ms/call", "evals", "us/eval", "ns/eval / n^3");
  for (int n : score_lambda_bench::kSyntheticSizes) {
    std::string name = score_lambda_bench::synthetic_name(n, 1);
    if (seconds.count(name) == 0) continue;
    double t = time_of(name);
    double evals = static_cast<double>(g_counts[name].total());
    std::printf("%4d %12.3f %8.0f %12.3f %16.5f\n", n, t * 1e3, evals, t * 1e6 / evals,
                t * 1e9 / evals / (static_cast<double>(n) * n * n));
  }

  std::printf("\nGrowth with the bound: evaluations and time against bound 1\n");
  std::printf("%4s %7s %8s %10s %12s %10s\n", "n", "bound", "evals", "x evals", "ms/call",
              "x time");
  for (int n : score_lambda_bench::kSyntheticSizes) {
    std::string base = score_lambda_bench::synthetic_name(n, 1);
    for (double bound : score_lambda_bench::kSyntheticBounds) {
      std::string name = score_lambda_bench::synthetic_name(n, bound);
      if (seconds.count(name) == 0) continue;
      double evals = static_cast<double>(g_counts[name].total());
      double t = time_of(name);
      std::printf("%4d %7.0f %8.0f %10.2f %12.3f %10.2f\n", n, bound, evals,
                  evals / static_cast<double>(g_counts[base].total()), t * 1e3,
                  t / time_of(base));
    }
  }

  if (peer.empty()) {
    std::printf("\nPeer: not run (%s)\n",
                peer_python.empty() ? "no python3 with numpy and scipy" : "no case affordable");
    return;
  }
  std::printf("\nLibrary against the NumPy/SciPy script (bench/peer.py, %s), same run\n",
              peer_python.c_str());
  std::printf("%-14s %12s %12s %10s %20s %20s\n", "case", "library ms", "peer ms", "peer/lib",
              "lambda library", "lambda peer");
  for (const BenchCase &c : cases) {
    auto it = peer.find(c.name);
    if (it == peer.end()) continue;
    double t = time_of(c.name);
    std::printf("%-14s %12.3f %12.3f %10.2f %20.15g %20.15g\n", c.name.c_str(), t * 1e3,
                it->second.seconds * 1e3, it->second.seconds / t, g_lambda[c.name],
                it->second.lambda);
  }
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  g_settings.matrix_dir = flag_value(argc, argv, "matrix-dir", SCORE_LAMBDA_MATRIX_DIR);
  g_settings.count_tool = flag_value(argc, argv, "count-tool", SCORE_LAMBDA_COUNT_TOOL);
  g_settings.peer_python = flag_value(argc, argv, "peer-python", SCORE_LAMBDA_PEER_PYTHON);
  g_settings.peer_script = flag_value(argc, argv, "peer-script", SCORE_LAMBDA_PEER_SCRIPT);

  std::vector<BenchCase> cases = score_lambda_bench::bench_cases(g_settings.matrix_dir);

  for (const BenchCase &c : cases)
    benchmark::RegisterBenchmark(c.name.c_str(), solve_case, &c)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.3);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_tables(cases, reporter.seconds, g_peer, g_settings.peer_python);
  benchmark::Shutdown();
  return 0;
}
