// Writes the reference values that the bit-identity test compares with.
//
//   perf_record_reference data/matrices tests/perf/data/reference_bits.txt
//
// Run it on a build of the straightforward library whose results are to be
// kept; the file it writes is committed.
#include <chrono>
#include <cstdio>

#include "reference_cases.hpp"

// Solves every case before it opens the output, so an unreadable matrix leaves an earlier
// reference file untouched; returns 2 for wrong usage, 1 for a failure.
int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MATRIX_DIR OUTPUT_FILE\n", argv[0]);
    return 2;
  }
  std::vector<score_lambda_perf::ReferenceCase> cases = score_lambda_perf::reference_cases(argv[1]);
  std::vector<std::string> all;
  for (auto &c : cases) {
    // reference_cases ignores the reader's error, so empty scores are what shows a failed read
    // here.
    if (c.scores.empty()) {
      std::fprintf(stderr, "%s: not readable\n", c.name.c_str());
      return 1;
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> lines = score_lambda_perf::reference_lines(c);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%-36s %8.3f s\n", c.name.c_str(), seconds);
    // A bundled case adds 6 lines, a synthetic one 5: 8 * 6 + 20 * 5 = 148. Their order matters,
    // as the test compares by position and takes a case's first line for its lambda.
    all.insert(all.end(), lines.begin(), lines.end());
  }
  std::FILE *out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  // The test's recorded_lines skips lines that start with '#'.
  std::fprintf(out,
               "# Reference values of the straightforward library (before the speed work),\n"
               "# written from the repository root by\n"
               "#   perf_record_reference data/matrices tests/perf/data/reference_bits.txt\n"
               "# Bundled matrices of data/matrices through process_array, synthetic ones\n"
               "# (bench/synthetic_matrix.hpp) through calculate_lambda.\n"
               "# The bundled matrices' stage values at lambda 0.25 (the \"at\" lines) were\n"
               "# recorded with them and carried over.\n");
  for (const std::string &line : all) std::fprintf(out, "%s\n", line.c_str());
  // Buffered text may reach the disk only at fclose, so a full disk can first show here.
  return std::fclose(out) == 0 ? 0 : 1;
}
