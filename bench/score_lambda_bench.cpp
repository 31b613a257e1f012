// One run prints two tables. First, per case (bench_cases.hpp) the time of
// one score_lambda_solve_with call with 1, 4 and 8 threads (config->threads;
// 4 and 8 only where this process has that many cores, timed by Google
// Benchmark one column after another), the time of the NumPy/SciPy script
// bench/peer.py on the same matrix, their ratios, the evaluations of one
// solve, and the arithmetic rate against the floor the evaluations imply.
// Then the library against the two-solve peer (two_solve_peer.hpp) at 1, 4
// and 8 threads and against the script, in interleaved rounds (medians),
// with the library's speed-ups on threads, and the throughput of
// score_lambda_solve_many over a batch of matrices with 1, 2, 4 and 8
// threads, also in interleaved rounds. It reports figures only; nothing
// here passes or fails.
//
//   score_lambda_bench [benchmark flags] [--matrix-dir=DIR] [--count-tool=PATH]
//                      [--peer-python=PYTHON] [--peer-script=PATH]
//                      [--codon-file=PATH] [--batch=COUNT]
//   score_lambda_bench [--batch=COUNT] --batch-seconds=THREADS
//
// The defaults are the build's own (see bench/CMakeLists.txt); an empty
// --peer-python skips the peer. --codon-file names a 64 x 64 codon matrix
// file, read as the tool reads it (all its letters); without one, or when it
// cannot be read (the reason goes to stderr), the codon-sized case is
// synthetic. With --batch-seconds it prints only the seconds of one batch
// call on THREADS threads (the second of two).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_cases.hpp"
#include "register_loops.hpp"
#include "solver/plan.hpp"
#include "score_lambda/score_lambda.h"
#include "two_solve_peer.hpp"

namespace {

using score_lambda_bench::BenchCase;

// Peer cases whose stacked grid of matrices would need more than this many
// bytes are left to the library alone.
const double kPeerGridBytesLimit = 256.0 * 1024 * 1024;
// Threads of the per-case columns and of the batch rows.
const int kCaseThreads[] = {1, 4, 8};
const int kBatchThreads[] = {1, 2, 4, 8};
const int kDefaultBatch = 1000;
// Least time spent timing one per-case column.
const double kMinSecondsPerColumn = 0.3;
// The comparison table: rounds, each timing every case with the library
// and the two-solve peer at every thread count in turn (and the batch
// with every thread count), and the least time one cell of a round takes;
// a figure is the median of its rounds.
const int kRounds = 5;
const int kBatchRounds = 7;
const double kMinSecondsPerCell = 0.05;

// The arithmetic floor of a solve: every evaluation fills exp(lambda * S)
// and factors it (LU, 2n^3/3 flops to leading order); an inverse evaluation
// also forms the inverse from the factors (4n^3/3 more, the unit right-hand
// sides' zeros skipped) and sums it. Lower-order terms are left out. The
// rate is what an AVX2 core without fused multiply-add sustains on
// independent vector adds and multiplies, as measured on the development
// machine; the floor is the time the flops would take at that rate.
const double kFactorFlopsPerCube = 2.0 / 3.0;
const double kInverseFlopsPerCube = 4.0 / 3.0;
const double kFloorFlopsPerCycle = 13;

struct Counts {
  long long det = 0;
  long long inverse = 0;
  long long total() const { return det + inverse; }
};

// Flops of the floor for one solve with these counts at alphabet n.
double floor_flops(const Counts &c, int n) {
  double cube = static_cast<double>(n) * n * n;
  return static_cast<double>(c.total()) * kFactorFlopsPerCube * cube +
         static_cast<double>(c.inverse) * kInverseFlopsPerCube * cube;
}

struct PeerResult {
  double lambda = 0;
  double seconds = 0;  // per call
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

std::string shell_quoted(const std::string &word) {
  std::string out = "'";
  for (char ch : word) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

struct Settings {
  std::string matrix_dir, count_tool, peer_python, peer_script, codon_file;
  int batch = kDefaultBatch;
};
Settings g_settings;

// Evaluations of one solve of the case `name`, from the counting build.
Counts evaluation_counts(const std::string &name) {
  std::string command = shell_quoted(g_settings.count_tool) + " " + shell_quoted(g_settings.matrix_dir);
  if (!g_settings.codon_file.empty()) command += " " + shell_quoted("--codon-file=" + g_settings.codon_file);
  for (const std::string &line : command_lines(command + " " + shell_quoted(name))) {
    char found[128];
    Counts c;
    if (std::sscanf(line.c_str(), "%127s %lld %lld", found, &c.det, &c.inverse) == 3 &&
        name == found)
      return c;
  }
  return Counts{};
}

bool peer_affordable(const BenchCase &c) {
  double grid = grid_points(score_lambda_bench::search_bound(c.scores, c.n));
  return grid * c.n * c.n * sizeof(double) <= kPeerGridBytesLimit;
}

// Runs peer.py on one case when it is affordable; false when it gave nothing.
bool peer_result(const BenchCase &c, PeerResult *out) {
  if (g_settings.peer_python.empty() || !peer_affordable(c)) return false;
  std::string name_template =
      (std::filesystem::temp_directory_path() / "score_lambda_peer_XXXXXX").string();
  std::vector<char> path(name_template.begin(), name_template.end());
  path.push_back('\0');
  int fd = mkstemp(path.data());
  if (fd < 0) return false;
  std::FILE *file = fdopen(fd, "w");
  std::fprintf(file, "%s %d\n", c.name.c_str(), c.n);
  for (int i = 0; i < c.n; i++)
    for (int j = 0; j < c.n; j++)
      std::fprintf(file, "%.17g%c", c.scores[i * c.n + j], j + 1 < c.n ? ' ' : '\n');
  std::fclose(file);
  bool found = false;
  for (const std::string &line : command_lines(shell_quoted(g_settings.peer_python) + " " +
                                               shell_quoted(g_settings.peer_script) + " " +
                                               shell_quoted(path.data()))) {
    char name[128];
    PeerResult r;
    if (std::sscanf(line.c_str(), "%127s %lf %lf", name, &r.lambda, &r.seconds) == 3 &&
        c.name == name) {
      *out = r;
      found = true;
    }
  }
  std::remove(path.data());
  return found;
}

// Cores this process may run on (its affinity mask), else the hardware's.
int available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

struct CaseFigures {
  Counts counts;
  bool peer = false;
  PeerResult peer_result;
  double lambda = 0;
  std::map<int, double> seconds;  // by threads
};
std::map<std::string, CaseFigures> g_cases;

// Counts and peer time of a case, taken before its first column is timed.
void prepare_case(const BenchCase &c) {
  if (g_cases.count(c.name) != 0) return;
  CaseFigures &f = g_cases[c.name];
  f.counts = evaluation_counts(c.name);
  f.peer = peer_result(c, &f.peer_result);
}

void solve_case(benchmark::State &state, const BenchCase *c, int threads) {
  prepare_case(*c);
  score_lambda_config config;
  score_lambda_config_init(&config);
  config.threads = threads;
  score_lambda_result result;
  for (auto _ : state) {
    // A call into the library's objects (linked statically, compiled
    // apart), which the compiler cannot see through nor drop.
    score_lambda_solve_with(c->scores.data(), c->n, &config, &result);
  }
  g_cases[c->name].lambda = result.lambda;
  state.SetLabel("lambda " + std::to_string(result.lambda));
}

struct Batch {
  std::vector<std::vector<double>> matrices;
  std::vector<const double *> pointers;
  std::vector<int> sizes;
  std::vector<score_lambda_result> results;
  int ok = 0;
};
Batch g_batch;

// Keeps the mean real time per iteration (seconds) of every benchmark run.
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

std::string case_benchmark(const BenchCase &c, int threads) {
  return c.name + "/threads:" + std::to_string(threads);
}

// "12.345" or "-" for a figure not measured.
std::string ms(double seconds) {
  if (!(seconds > 0)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds * 1e3);
  return text;
}
std::string ratio(double x) {
  if (!(x > 0) || !std::isfinite(x)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", x);
  return text;
}

// Seconds per call of f, calling it until kMinSecondsPerCell have passed.
template <class F>
double seconds_per_call(F f) {
  using clock = std::chrono::steady_clock;
  int calls = 0;
  auto start = clock::now();
  double elapsed = 0;
  do {
    f();
    calls++;
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  } while (elapsed < kMinSecondsPerCell);
  return elapsed / calls;
}

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Comparison {
  std::map<int, std::vector<double>> library, peer;  // by threads, a time per round
  double peer_lambda = NAN, library_lambda = NAN;
};

// Seconds of one score_lambda_solve_many call over the batch on `threads`
// threads (the batch made on first use).
double time_batch(int threads) {
  if (g_batch.pointers.empty()) {
    g_batch.matrices = score_lambda_bench::batch_matrices(g_settings.batch);
    for (const std::vector<double> &m : g_batch.matrices) {
      g_batch.pointers.push_back(m.data());
      g_batch.sizes.push_back(score_lambda_bench::kBatchAlphabet);
    }
    g_batch.results.resize(g_batch.pointers.size());
  }
  score_lambda_config config;
  score_lambda_config_init(&config);
  config.threads = threads;
  auto start = std::chrono::steady_clock::now();
  score_lambda_solve_many(g_batch.pointers.data(), g_batch.sizes.data(),
                          static_cast<int>(g_batch.pointers.size()), &config,
                          g_batch.results.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The library against the two-solve peer in interleaved rounds, then the
// batch with each thread count in interleaved rounds, and the table.
void compare(const std::vector<BenchCase> &cases, int cores, bool batch) {
  std::vector<int> threads;
  for (int t : kCaseThreads)
    if (t == 1 || t <= cores) threads.push_back(t);
  std::map<std::string, Comparison> figures;
  for (int round = 0; round < kRounds; round++)
    for (const BenchCase &c : cases) {
      Comparison &f = figures[c.name];
      for (int t : threads) {
        score_lambda_config config;
        score_lambda_config_init(&config);
        config.threads = t;
        score_lambda_result result;
        f.library[t].push_back(seconds_per_call(
            [&] { score_lambda_solve_with(c.scores.data(), c.n, &config, &result); }));
        f.library_lambda = result.lambda;
        // The peer's threads exist only while it is timed: they spin.
        score_lambda_bench::PeerTeam team(t);
        score_lambda_bench::PeerSolve peer;
        f.peer[t].push_back(seconds_per_call(
            [&] { peer = score_lambda_bench::two_solve_peer(c.scores, c.n, team); }));
        f.peer_lambda = peer.lambda;
      }
    }

  std::printf("\nThe library against its peers: median of %d interleaved rounds (each round times "
              "every case\nwith the library and the two-solve peer at 1, 4 and 8 threads in turn). "
              "Machine: %d cores\navailable to this process, %u hardware threads. numpy: "
              "bench/peer.py as it runs (numpy's\nlinear algebra on the threads it uses), "
              "timed once above. 2-solve: bench/two_solve_peer.cpp.\n",
              kRounds, cores, std::thread::hardware_concurrency());
  std::printf("\n%-16s %3s %8s %8s %8s %9s %9s %9s %8s | %7s %7s %7s %7s %7s | %6s %6s\n", "case",
              "n", "lib 1", "lib 4", "lib 8", "2-solve 1", "2-solve 4", "2-solve 8", "numpy",
              "2s/lib1", "2s/lib4", "2s/lib8", "np/lib1", "np/lib8", "x4", "x8");
  for (const BenchCase &c : cases) {
    const Comparison &f = figures[c.name];
    auto lib = [&](int t) { return f.library.count(t) ? median(f.library.at(t)) : NAN; };
    auto two = [&](int t) { return f.peer.count(t) ? median(f.peer.at(t)) : NAN; };
    auto it = g_cases.find(c.name);
    double numpy = it != g_cases.end() && it->second.peer ? it->second.peer_result.seconds : NAN;
    std::printf("%-16s %3d %8s %8s %8s %9s %9s %9s %8s | %7s %7s %7s %7s %7s | %6s %6s\n",
                c.name.c_str(), c.n, ms(lib(1)).c_str(), ms(lib(4)).c_str(), ms(lib(8)).c_str(),
                ms(two(1)).c_str(), ms(two(4)).c_str(), ms(two(8)).c_str(), ms(numpy).c_str(),
                ratio(two(1) / lib(1)).c_str(), ratio(two(4) / lib(4)).c_str(),
                ratio(two(8) / lib(8)).c_str(), ratio(numpy / lib(1)).c_str(),
                ratio(numpy / lib(8)).c_str(), ratio(lib(1) / lib(4)).c_str(),
                ratio(lib(1) / lib(8)).c_str());
  }
  std::printf("(milliseconds per solve; 2s/libT, np/libT: the peer's time over the library's "
              "with T threads,\nthe peer on as many threads (numpy: as it runs), above 1 the "
              "library is faster; x4, x8: the\nlibrary's time on 1 thread over 4 and 8. Lambda "
              "of the two-solve peer against the library's:");
  double worst = 0;
  for (const BenchCase &c : cases) {
    const Comparison &f = figures[c.name];
    if (f.library_lambda > 0)
      worst = std::max(worst, std::fabs(f.peer_lambda - f.library_lambda) / f.library_lambda);
  }
  std::printf(" relative\ndifference at most %.1e.)\n", worst);

  if (!batch) return;
  std::map<int, std::vector<double>> batch_seconds, loop_rates;
  const bool avx2 = __builtin_cpu_supports("avx2");
  for (int round = 0; round < kBatchRounds; round++)
    for (int t : kBatchThreads) {
      if (t > 1 && t > cores) continue;
      batch_seconds[t].push_back(time_batch(t));
      if (avx2) loop_rates[t].push_back(register_loops::rate(register_loops::double_loop, t));
    }
  g_batch.ok = 0;
  for (const score_lambda_result &r : g_batch.results) g_batch.ok += r.status == SCORE_LAMBDA_OK;
  std::printf("\nBatch: score_lambda_solve_many over %d integer log-odds matrices of %d letters "
              "(%d solved),\nmedian of %d interleaved rounds (1, 2, 4, 8 threads in turn)\n",
              g_settings.batch, score_lambda_bench::kBatchAlphabet, g_batch.ok, kBatchRounds);
  std::printf("%7s %10s %12s %9s %11s %13s\n", "threads", "s", "matrices/s", "speed-up",
              "per thread", "register loop");
  double base = batch_seconds.count(1) ? median(batch_seconds[1]) : NAN;
  for (int t : kBatchThreads) {
    if (batch_seconds.count(t) == 0) {
      std::printf("%7d   not measured: %d cores available\n", t, cores);
      continue;
    }
    double sec = median(batch_seconds[t]);
    double loop = avx2 ? median(loop_rates[t]) / median(loop_rates[1]) : NAN;
    std::printf("%7d %10.3f %12.1f %9.2f %11.2f %13s\n", t, sec, g_settings.batch / sec,
                base / sec, base / sec / t, ratio(loop).c_str());
  }
  std::printf("(register loop: a loop of AVX2 double multiplies and adds on registers alone,\n"
              "nothing shared but the chip, per thread against one thread, in the same rounds:\n"
              "what the chip gives threads that share nothing, beside the per-thread column)\n");
  // On a shared machine one round can differ from the next by a tenth or
  // more; each round's own figures show how far.
  const int widest = kBatchThreads[std::size(kBatchThreads) - 1];
  if (batch_seconds.count(1) && batch_seconds.count(widest)) {
    std::printf("per thread on %d threads round by round (against the same round's 1 thread):",
                widest);
    for (int round = 0; round < kBatchRounds; round++)
      std::printf(" %.2f", batch_seconds[1][round] / batch_seconds[widest][round] / widest);
    std::printf("\n");
  }
}

void print_table(const std::vector<BenchCase> &cases, int cores) {
  const double hz = benchmark::CPUInfo::Get().cycles_per_second;
  std::printf("\nMachine: %d cores available to this process (%u hardware threads);\n"
              "clock %.2f GHz as the benchmark library reads it.\n",
              cores, std::thread::hardware_concurrency(), hz / 1e9);
  std::printf("Cycles: wall time x that clock (no hardware counter read). 4 and 8 threads:\n"
              "score_lambda_solve_with with config->threads (grids and bisection batches on\n"
              "the threads). Floor: %.3g n^3 flops per\n"
              "evaluation, %.3g n^3 more per inverse, at %.0f flop/cycle.\n",
              kFactorFlopsPerCube, kInverseFlopsPerCube, kFloorFlopsPerCycle);
  if (g_settings.peer_python.empty())
    std::printf("Peer: not run (no python3 with numpy and scipy).\n");
  else
    std::printf("Peer: bench/peer.py on %s.\n", g_settings.peer_python.c_str());

  std::printf("\n%-18s %3s %9s %7s %7s %10s %10s %10s %10s %8s %8s %9s %9s %7s\n", "case", "n",
              "lambda", "det", "inverse", "1 thr ms", "4 thr ms", "8 thr ms", "peer ms",
              "peer/1", "peer/8", "Mflop", "flop/cyc", "x floor");
  for (const BenchCase &c : cases) {
    auto it = g_cases.find(c.name);
    if (it == g_cases.end()) continue;
    const CaseFigures &f = it->second;
    auto seconds = [&](int threads) {
      auto s = f.seconds.find(threads);
      return s == f.seconds.end() ? NAN : s->second;
    };
    double one = seconds(1), eight = seconds(8);
    double peer = f.peer ? f.peer_result.seconds : NAN;
    double flops = floor_flops(f.counts, c.n);
    double cycles = one * hz;
    std::printf("%-18s %3d %9.6f %7lld %7lld %10s %10s %10s %10s %8s %8s %9.2f %9s %7s\n",
                c.name.c_str(), c.n, f.lambda, f.counts.det, f.counts.inverse, ms(one).c_str(),
                ms(seconds(4)).c_str(), ms(eight).c_str(), ms(peer).c_str(),
                ratio(peer / one).c_str(), ratio(peer / eight).c_str(), flops / 1e6,
                ratio(flops / cycles).c_str(),
                ratio(cycles / (flops / kFloorFlopsPerCycle)).c_str());
  }
  std::printf("(peer/1, peer/8: the peer's time over the library's with 1 and 8 threads; "
              "above 1 the library is faster. '-': not measured.)\n");

}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  g_settings.matrix_dir = flag_value(argc, argv, "matrix-dir", SCORE_LAMBDA_MATRIX_DIR);
  g_settings.count_tool = flag_value(argc, argv, "count-tool", SCORE_LAMBDA_COUNT_TOOL);
  g_settings.peer_python = flag_value(argc, argv, "peer-python", SCORE_LAMBDA_PEER_PYTHON);
  g_settings.peer_script = flag_value(argc, argv, "peer-script", SCORE_LAMBDA_PEER_SCRIPT);
  g_settings.codon_file = flag_value(argc, argv, "codon-file", "");
  g_settings.batch = std::atoi(flag_value(argc, argv, "batch", std::to_string(kDefaultBatch)).c_str());
  if (g_settings.batch < 1) g_settings.batch = kDefaultBatch;
  // --batch-seconds=THREADS: the seconds of one batch call alone (for
  // bench/batch_processes.sh), nothing else; the second of two, as the
  // batch rows time a process that has already run (the first pays for
  // the process's first pages and its pool's threads).
  const int batch_only = std::atoi(flag_value(argc, argv, "batch-seconds", "0").c_str());
  if (batch_only > 0) {
    time_batch(batch_only);
    std::printf("%.4f\n", time_batch(batch_only));
    return 0;
  }
  const int cores = available_cores();

  std::vector<BenchCase> cases = score_lambda_bench::bench_cases(g_settings.matrix_dir,
                                                                 g_settings.codon_file);
  for (const BenchCase &c : cases)
    for (int threads : kCaseThreads)
      if (threads == 1 || threads <= cores)
        benchmark::RegisterBenchmark(case_benchmark(c, threads).c_str(), solve_case, &c, threads)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(kMinSecondsPerColumn)
            ->UseRealTime();

  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const BenchCase &c : cases)
    for (int threads : kCaseThreads) {
      auto it = reporter.seconds.find(case_benchmark(c, threads));
      if (it != reporter.seconds.end()) g_cases[c.name].seconds[threads] = it->second;
    }
  print_table(cases, cores);
  // The comparison covers the cases Google Benchmark timed (all by default).
  std::vector<BenchCase> timed;
  for (const BenchCase &c : cases)
    if (g_cases.count(c.name) != 0) timed.push_back(c);
  compare(timed, cores, timed.size() == cases.size());
  benchmark::Shutdown();
  return 0;
}
