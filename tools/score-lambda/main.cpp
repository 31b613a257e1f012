// score-lambda: the scale factor lambda of substitution score matrices.
//
//   score-lambda [options] [FILE...]     files, or - for standard input
//   score-lambda --matrix BLOSUM62       a built-in matrix (--list names them)
//   score-lambda                         BLOSUM62
//
// Exit status: 0 when every matrix has a lambda, 1 when some has none, 2
// when some input could not be read or the options are wrong.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "background.hpp"
#include "builtin_matrices.hpp"
#include "matrix_file.hpp"
#include "plot.hpp"
#include "read_input.hpp"
#include "report.hpp"
#include "statistics_report.hpp"
#include "score_lambda/score_lambda.h"

namespace {

using namespace score_lambda_cli;

constexpr int kExitAllSolved = 0;
constexpr int kExitSomeWithoutLambda = 1;
constexpr int kExitBadInput = 2;

constexpr const char *kDefaultMatrix = "BLOSUM62";
constexpr const char *kStdinName = "<stdin>";

struct Options {
  std::vector<std::string> files;
  std::vector<std::string> matrices;
  bool list = false;
  std::string letters;
  bool letters_given = false;
  bool all_letters = false;
  bool details = false;
  bool json = false;
  std::string plot;
  long long max_evaluations = 0;
  std::string background;
};

// One thing to solve: a built-in matrix, a path ("-" for standard input),
// or a --matrix name that matches no built-in matrix.
struct Source {
  std::string name;
  const BuiltinMatrix *builtin = nullptr;
  std::string path;
  bool unknown_builtin = false;
};

class Run {
 public:
  Run(const Options &options, const Background *background)
      : options_(options), background_(background) {}

  // Solves one source and reports it; failures are noted in the exit status.
  void process(const Source &source) {
    std::string error;
    std::string text;
    if (source.unknown_builtin) {
      return input_error(source.name, "--matrix " + source.name +
                                          ": no built-in matrix of that name (--list names them)");
    } else if (source.builtin != nullptr) {
      text = std::string(source.builtin->text);
    } else if (auto read = read_input(source.path, &error)) {
      text = std::move(*read);
    } else {
      return input_error(source.name, source.name + ": " + error);
    }

    MatrixParse parsed = parse_matrix_text(text);
    if (!parsed.matrix) return input_error(source.name, format_matrix_error(source.name, parsed.error));
    LetterChoice choice = options_.letters_given ? LetterChoice::given
                          : options_.all_letters    ? LetterChoice::all
                                                    : LetterChoice::standard_or_all;
    MatrixParse selected = select_letters(*parsed.matrix, choice, options_.letters);
    if (!selected.matrix)
      return input_error(source.name, format_matrix_error(source.name, selected.error));
    const ScoreMatrix &m = *selected.matrix;

    score_lambda_options solve_options{options_.max_evaluations};
    score_lambda_result result;
    score_lambda_solve(m.scores.data(), m.n, &solve_options, &result);
    note(result.status == SCORE_LAMBDA_OK ? kExitAllSolved : kExitSomeWithoutLambda);
    std::optional<BackgroundStatistics> stats;
    if (background_ != nullptr) stats = background_statistics(*background_, m, result);

    if (options_.json) {
      json_results_.push_back(result_json(source.name, m, result));
      if (stats) json_results_.back()["statistics"] = statistics_json(*stats);
    } else {
      std::cout << summary_line(source.name, m, result) << "\n";
      if (options_.details) std::cout << details_block(m, result);
      if (stats) std::cout << statistics_lines(*stats, options_.details);
    }
    if (stats && stats->input_error)
      std::cerr << "score-lambda: " << source.name << ": background " << stats->background << ": "
                << stats->unavailable << "\n";
    if (stats) note(statistics_exit_status(*stats));
    if (!options_.plot.empty()) write_plot(source.name, m, result);
  }

  // Prints the collected JSON (with --json) and returns the exit status.
  int finish() {
    if (options_.json) std::cout << nlohmann::ordered_json{{"results", json_results_}}.dump(2) << "\n";
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "score-lambda: cannot write standard output\n";
      note(kExitBadInput);
    }
    return exit_status_;
  }

 private:
  // Raises the exit status to `status` (2 outranks 1 outranks 0).
  void note(int status) { exit_status_ = std::max(exit_status_, status); }

  // Reports an input that gave no matrix; the run goes on with the next.
  void input_error(const std::string &name, const std::string &message) {
    std::cerr << "score-lambda: " << message << "\n";
    if (options_.json)
      json_results_.push_back({{"name", name}, {"status", "input_error"}, {"error", message}});
    note(kExitBadInput);
  }

  // Writes the --plot file for one solve; a failure is reported and noted.
  void write_plot(const std::string &name, const ScoreMatrix &m, const score_lambda_result &result) {
    std::string error;
    std::optional<std::string> svg = plot_svg(name, m, result, &error);
    if (!svg) {
      std::cerr << "score-lambda: " << name << ": cannot plot: " << error << "\n";
      return note(kExitBadInput);
    }
    std::FILE *f = std::fopen(options_.plot.c_str(), "w");
    bool ok = f != nullptr && std::fwrite(svg->data(), 1, svg->size(), f) == svg->size();
    const int write_errno = errno;
    if (f != nullptr) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      std::cerr << "score-lambda: " << options_.plot << ": cannot write: "
                << std::strerror(write_errno) << "\n";
      note(kExitBadInput);
    }
  }

  const Options &options_;
  const Background *background_;
  int exit_status_ = kExitAllSolved;
  nlohmann::ordered_json json_results_ = nlohmann::ordered_json::array();
};

// Parses the options, solves every input in turn, returns the exit status.
int run(int argc, char **argv) {
  Options options;
  CLI::App app{
      "Scale factor lambda of substitution score matrices. Reads matrix files (a header row of "
      "letters, then one row per letter; or n lines of n numbers), - for standard input, or "
      "built-in matrices; with no input, BLOSUM62.\n\n"
      "Exit status: 0 every matrix has a lambda, 1 some has none, 2 an input could not be read "
      "or the options are wrong.",
      "score-lambda"};
  app.add_option("FILE", options.files, "Matrix files; - reads standard input");
  app.add_option("-m,--matrix", options.matrices,
                 "Built-in matrix; repeat the option for several, solved before the files")
      ->allow_extra_args(false);
  app.add_flag("--list", options.list, "Name the built-in matrices and stop");
  auto *letters = app.add_option(
      "--letters", options.letters,
      "Letters to use, in this order (default: ARNDCQEGHILKMFPSTWYV when the file has them all, "
      "else every letter)");
  app.add_flag("--all-letters", options.all_letters, "Use every letter of the file")->excludes(letters);
  app.add_flag("-d,--details", options.details, "Also print letter probabilities, relative entropy, expected score");
  app.add_flag("--json", options.json, "Print the results, with all details, as JSON");
  app.add_option("--plot", options.plot, "Write an SVG of the inverse sum and determinant sign (one matrix)");
  app.add_option("--max-evaluations", options.max_evaluations,
                 "Cap on determinant and inverse evaluations per solve (default " +
                     std::to_string(SCORE_LAMBDA_DEFAULT_MAX_EVALUATIONS) + ")");
  app.add_option("--background", options.background,
                 "Also give lambda, K and H for letter frequencies: uniform, implied (the matrix's "
                 "own), " + builtin_background_names() + ", or a file of \"letter frequency\" lines");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    return app.exit(e) == 0 ? kExitAllSolved : kExitBadInput;
  }
  options.letters_given = letters->count() > 0;
  if (app.count("--max-evaluations") > 0 && options.max_evaluations < 1) {
    std::cerr << "score-lambda: --max-evaluations must be at least 1, not "
              << options.max_evaluations << "\n";
    return kExitBadInput;
  }

  if (options.list) {
    for (int k = 0; k < kBuiltinMatrixCount; k++) std::cout << kBuiltinMatrices[k].name << "\n";
    return kExitAllSolved;
  }

  std::vector<Source> sources;
  for (const std::string &name : options.matrices) {
    const BuiltinMatrix *builtin = find_builtin_matrix(name);
    if (builtin != nullptr)
      sources.push_back({builtin->name, builtin, "", false});
    else
      sources.push_back({name, nullptr, "", true});
  }
  for (const std::string &path : options.files)
    sources.push_back({path == "-" ? kStdinName : path, nullptr, path, false});
  if (sources.empty())
    sources.push_back({kDefaultMatrix, find_builtin_matrix(kDefaultMatrix), "", false});

  if (!options.plot.empty() && sources.size() != 1) {
    std::cerr << "score-lambda: --plot draws one matrix; " << sources.size() << " were given\n";
    return kExitBadInput;
  }
  std::optional<Background> background;
  if (app.count("--background") > 0) {
    std::string error;
    background = choose_background(options.background, read_input, &error);
    if (!background) {
      std::cerr << "score-lambda: --background " << error << "\n";
      return kExitBadInput;
    }
  }
  Run run(options, background ? &*background : nullptr);
  for (const Source &source : sources) run.process(source);
  return run.finish();
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception &e) {
    std::cerr << "score-lambda: " << e.what() << "\n";
    return kExitBadInput;
  }
}
