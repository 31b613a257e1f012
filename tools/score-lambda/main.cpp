// score-lambda: the scale factor lambda of substitution score matrices.
//
//   score-lambda [options] [FILE...]     files, or - for standard input
//   score-lambda --matrix BLOSUM62       a built-in matrix (--list names them)
//   score-lambda < FILE                  standard input, when it is a pipe or a file
//   score-lambda                         BLOSUM62
//
// Exit status: 0 when every figure asked for was found: without
// --background every matrix's lambda, with it every matrix's lambda, K and
// H under the background (whether or not the matrix has a lambda of its
// own); 1 when some is missing (an undetermined lambda counts as none, and
// the default background's figures shown for a matrix without a lambda
// are not an answer); 2 when some input could not be read, the background
// does not fit a matrix, the options are wrong, or standard output or the
// --plot file could not be written.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "alphabet.hpp"
#include "background.hpp"
#include "builtin_text.hpp"
#include "completion.hpp"
#include "evalue_report.hpp"
#include "exit_status.hpp"
#include "letter_hint.hpp"
#include "gapped_report.hpp"
#include "number_text.hpp"
#include "matrix_file.hpp"
#include "plot.hpp"
#include "plot_file.hpp"
#include "progress.hpp"
#include "report.hpp"
#include "statistics_report.hpp"
#include "score_lambda/score_lambda.h"
#include "standard_output.hpp"

namespace {

using namespace score_lambda_cli;

// Turns the command line into a list of matrices to solve, solves them all, then prints the
// results in input order and returns one exit status for the lot. run() parses and checks the
// options, lists the sources and reads the backgrounds, then hands everything to a Run, which is
// driven as add() for each source, solve() once and report() once. Run keeps one record per
// source, failed ones included, so a bad input does not stop the others. The worst status met
// along the way is what the process returns, and main() can still raise it when standard output
// was lost.
constexpr const char *kDefaultMatrix = "BLOSUM62";
constexpr const char *kStdinName = "<stdin>";
// Standard input as a file the library's reader opens.
constexpr const char *kStdinPath = "/dev/stdin";

// Filled by CLI11 through references bound in run(); a default here stands when its option is
// absent. Two fields, letters_given and gapped, are not bound to an option but set from option
// counts after parsing.
struct Options {
  std::vector<std::string> files;
  std::vector<std::string> matrices;
  bool list = false;
  bool version = false;
  bool bash_completion = false;
  std::string letters;
  bool letters_given = false;
  bool all_letters = false;
  bool details = false;
  bool joint = false;
  bool json = false;
  bool tsv = false;
  bool quiet = false;
  std::string plot;
  // Stays 0 unless the option is given, and 0 then goes to the library as it is, for its own
  // default limit. A 0 typed by the user is refused in run().
  long long max_evaluations = 0;
  std::string background;
  std::string subject_background;
  // Used only through parse_search_space, which pairs it with the M,N lengths.
  double score = 0;
  std::string search_space;
  // --threads divides the work of one solve, --jobs spreads several solves; the parser refuses the
  // two together, so at least one of them is 1.
  int threads = 1;
  int jobs = 1;
  double gap_open = 0;
  double gap_extend = 0;
  bool gapped = false;  // --gap-open and --gap-extend given
  unsigned long long seed = 1;
  double precision = SCORE_LAMBDA_GAPPED_DEFAULT_PRECISION_LAMBDA;
  // Like max_evaluations, 0 means the option was absent and the library's default limit holds.
  long long max_cells = 0;
  double max_seconds = 0;  // the gapped time limit; 0: none
  std::string gapped_estimator = "count";  // --gapped-estimator: count or fit
};

// One thing to solve: a built-in matrix, a path ("-" for standard input),
// or a --matrix name that matches no built-in matrix.
struct Source {
  // The name shown in results and messages: the table's own spelling for a built-in matrix,
  // kStdinName for "-", else the path or name as typed.
  std::string name;
  // Null for files and standard input, and also for an unknown --matrix name.
  const BuiltinText *builtin = nullptr;
  // Empty for anything that came from --matrix.
  std::string path;
  // Carried along instead of ending the program at once, so that the fault is reported in its turn
  // and the other sources are still solved.
  bool unknown_builtin = false;
};

// A source read and its letters chosen, or the error that stopped it.
struct Input {
  // Set exactly when `error` is empty once Run::add has finished; solve() and report() test this
  // one to tell a usable input from a failed one.
  std::optional<Solved> solved;
  // Filled only together with `solved`, since letter_hint may propose letters that the selection
  // left out.
  ScoreMatrix file;  // every letter of the input, for the letter hint
  std::string name;
  std::string error;
  // May be set on an input that solves normally; it goes to standard error and does not touch the
  // exit status.
  std::string note;  // rows of a rectangular file left out
};

// True when standard input holds data to read: a pipe or a regular file
// (never a terminal, nor a device such as /dev/null).
bool stdin_has_input() {
  // Only the type of the descriptor is looked at, nothing is read or waited for. If fstat fails,
  // for instance because standard input is closed, the answer is no and run() falls back to the
  // default matrix.
  struct stat st;
  if (fstat(STDIN_FILENO, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode);
}

// The calls must come in the order add() for each source, solve(), report(): solve() works on the
// records add() left, and report() reads the results and hints solve() stored in them.
class Run {
 public:
  // Only the reference and the pointers are kept, nothing is copied, so the options, backgrounds
  // and search must outlive the Run; in run() they are locals declared before it. Progress needs a
  // terminal on standard error, so redirected logs do not fill with progress text.
  Run(const Options &options, const Background *background, const Background *subject_background,
      const ScoreSearch *search)
      : options_(options),
        background_(background),
        subject_background_(subject_background),
        search_(search),
        progress_(!options.quiet && isatty(STDERR_FILENO) == 1) {}

  // Reads `source` and chooses its letters; errors are kept for the report.
  void add(const Source &source) {
    // Each path below ends with either `error` or `solved` set, and the record is stored either
    // way.
    Input input;
    input.name = source.name;
    MatrixParse parsed;
    if (source.unknown_builtin) {
      input.error = "--matrix " + source.name + ": no built-in matrix of that name (--list names them)";
    } else if (source.builtin != nullptr) {
      parsed = parse_matrix_text(source.builtin->text);
    } else {
      // "-" is swapped for a device path so that standard input goes through the same reader as a
      // file.
      parsed = read_matrix_file(source.path == "-" ? kStdinPath : source.path);
      // Someone who types a built-in matrix's name as a file, as in "score-lambda BLOSUM62", is
      // pointed to --matrix. The hint is added only when the file does not exist and the name has
      // no slash; a file of that name that exists but cannot be parsed keeps its own error.
      const BuiltinText *namesake = find_builtin(kBuiltinMatrices, source.path);
      if (!parsed.matrix && parsed.error.error_number == ENOENT && namesake != nullptr &&
          source.path.find('/') == std::string::npos)
        parsed.error.what += " (a built-in matrix has this name: --matrix " +
                             std::string(namesake->name) + ")";
    }
    // An unknown --matrix name has already set the error and left `parsed` empty, so it must not
    // reach the matrix checks below.
    if (input.error.empty()) {
      if (!parsed.matrix) {
        input.error = format_matrix_error(source.name, parsed.error);
      } else {
        input.note = parsed.note;
        // Given letters win over --all-letters, though the parser already refuses the two
        // together; with neither, the preferred set is chosen.
        LetterChoice choice = options_.letters_given ? LetterChoice::given
                              : options_.all_letters ? LetterChoice::all
                                                     : LetterChoice::preferred;
        MatrixParse selected = select_letters(*parsed.matrix, choice, options_.letters);
        if (!selected.matrix) {
          input.error = format_matrix_error(source.name, selected.error);
        } else {
          Solved s;
          s.name = source.name;
          s.matrix = std::move(*selected.matrix);
          // The size before letters were chosen: a file of 24 letters reduced to the 20 amino
          // acids keeps 24 here while s.matrix.n is 20.
          s.file_letters = parsed.matrix->n;
          s.letters_given = options_.letters_given;
          input.solved = std::move(s);
          // Done last, because the selection and file_letters above still read the parsed matrix;
          // after this line it has been moved from.
          input.file = std::move(*parsed.matrix);
        }
      }
    }
    // Failed inputs are stored as well, which keeps the report in input order and gives each
    // source its own row or JSON entry.
    inputs_.push_back(std::move(input));
  }

  // Solves every input read: one at a time, or --jobs at once.
  void solve() {
    // With --jobs above 1 the results arrive through solve_batches, else one input is solved after
    // the other; both fill Solved::result in place.
    if (options_.jobs > 1)
      solve_batches();
    else
      for (Input &input : inputs_)
        if (input.solved) solve_one(*input.solved);
    // A separate pass, because a hint depends on the finished result and both ways of solving need
    // it. letter_hint returns at once for outcomes other letters cannot change; otherwise it runs
    // further solves here, one input at a time even with --jobs, under the same --max-evaluations
    // limit.
    for (Input &input : inputs_)
      if (input.solved)
        input.solved->hint =
            letter_hint(input.file, input.solved->matrix, input.solved->result, base_config());
  }

  // Prints every input's result in input order; returns the exit status.
  int report() {
    // JSON is collected and printed as one document after the loop, while text and TSV are written
    // matrix by matrix.
    nlohmann::ordered_json json_results = nlohmann::ordered_json::array();
    // The column groups must keep the order statistics, gapped, score, gapped score in the header,
    // in the rows and in the blank fields of error rows. A group added or moved in one place only
    // would shift values under the wrong heading.
    if (options_.tsv)
      std::cout << tsv_header(joined(
          joined(statistics_tsv_columns(), options_.gapped ? gapped_tsv_columns() : ""),
          joined(search_ != nullptr ? score_tsv_columns() : "",
                 search_ != nullptr && options_.gapped ? gapped_score_tsv_columns() : "")));
    for (const Input &input : inputs_) {
      // Notes and errors go to standard error, so standard output holds only results that scripts
      // can parse.
      if (!input.note.empty()) std::cerr << "score-lambda: " << input.name << ": " << input.note << "\n";
      if (!input.solved) {
        std::cerr << "score-lambda: " << input.error << "\n";
        note(kExitBadInput);
        // The failed input still gets an entry, so the results array has one element per source,
        // in order.
        if (options_.json)
          json_results.push_back(
              {{"name", input.name}, {"status", "input_error"}, {"error", input.error}});
        // The same groups as the header, left blank under the same conditions, so an error row has
        // as many fields as a solved one.
        if (options_.tsv)
          std::cout << tsv_error_row(input.name, input.error,
                                     statistics_tsv_blanks() +
                                         (options_.gapped ? gapped_tsv_blanks() : "") +
                                         (search_ != nullptr ? score_tsv_blanks() : "") +
                                         (search_ != nullptr && options_.gapped
                                              ? gapped_score_tsv_blanks()
                                              : ""));
        continue;
      }
      const Solved &s = *input.solved;
      // With --background its figures are the ones asked for; without it
      // the implied lambda, and the default background's figures shown for
      // a matrix without one (and without a letter hint, the better way on)
      // are a way on, not an answer.
      std::optional<BackgroundStatistics> stats;
      if (background_ != nullptr) {
        // Computed whatever the matrix's own outcome was: here the exit status rests on these
        // figures and not on has_lambda.
        stats = background_statistics(*background_, subject_background_, s.matrix, s.result);
        note(statistics_exit_status(*stats));
      } else {
        // Without --background the status follows the matrix's own lambda alone. The default
        // figures computed below are deliberately not noted, so showing them cannot turn a 1 into
        // a 0, nor their failure a 0 into a 1.
        note(has_lambda(s.result) ? kExitAllSolved : kExitSomeWithoutLambda);
        // --score needs a lambda and K: the default background's for every
        // matrix.
        if (search_ != nullptr || (!has_lambda(s.result) && letters_might_help(s.result) && !s.hint))
          stats = default_statistics(s);
      }
      // The simulation runs inside the report loop, so gapped figures are computed one matrix
      // after another even with --jobs. As --jobs excludes --threads, each simulation then has one
      // thread.
      std::optional<GappedStatistics> gapped;
      if (options_.gapped) {
        gapped = gapped_one(s);
        note(gapped_exit_status(*gapped));
      }
      if (options_.json) {
        json_results.push_back(result_json(s));
        if (stats) json_results.back()["statistics"] = statistics_json(*stats);
        if (gapped) json_results.back()["gapped"] = gapped_json(*gapped);
        // `stats` is set in both branches above whenever search_ is, so this test only guards the
        // dereference.
        if (stats && search_) json_results.back()["score"] = score_json(*search_, *stats);
        if (gapped && search_) json_results.back()["gapped_score"] = gapped_score_json(*search_, *gapped);
      } else if (options_.tsv) {
        // *stats may be read for the score fields without a test: a search always brings
        // statistics, from --background or from the default background.
        std::cout << tsv_row(
            s, joined(joined(stats ? statistics_tsv_fields(*stats) : statistics_tsv_empty(),
                             gapped ? gapped_tsv_fields(*gapped) : ""),
                      joined(search_ != nullptr ? score_tsv_fields(*search_, *stats) : "",
                             gapped && search_ ? gapped_score_tsv_fields(*search_, *gapped) : "")));
      } else {
        std::cout << summary_block(s);
        if (options_.details) std::cout << details_block(s);
        if (stats) std::cout << statistics_lines(*stats, options_.details);
        if (stats && search_) std::cout << score_line(*search_, *stats);
        // Shown only for figures under a background the user did not choose; default_statistics is
        // what sets by_default.
        if (stats && stats->by_default)
          std::cout << "  another background: --background uniform, robinson or a file of "
                       "\"letter frequency\" lines\n";
        if (gapped) std::cout << gapped_lines(*gapped);
        if (gapped && search_) std::cout << gapped_score_line(*search_, *gapped);
        if (options_.joint) std::cout << joint_block(s);
      }
      // Reached only for a background given by option, because default_statistics clears
      // input_error. The message goes to standard error in all three output formats.
      if (stats && stats->input_error)
        std::cerr << "score-lambda: " << s.name << ": background " << stats->background << ": "
                  << stats->unavailable << "\n";
      // In text output this is the only trace of the fault, since gapped_lines returns nothing for
      // an input error.
      if (gapped && gapped->input_error)
        std::cerr << "score-lambda: " << s.name << ": gapped " << gapped->background << ": "
                  << gapped->unavailable << "\n";
      // At most one matrix gets here with --plot, since run() refuses more than one source;
      // otherwise each would replace the file of the one before.
      if (!options_.plot.empty()) write_plot(s);
    }
    // The replace handler puts a substitution character in place of bytes that are not valid
    // UTF-8. Names come from paths and labels, which can hold any bytes, and the library's default
    // handler would throw and lose the whole document.
    if (options_.json) std::cout << nlohmann::ordered_json{{"results", json_results}}.dump(
                             2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                      << "\n";
    return exit_status_;
  }

 private:
  // Lambda, K and H under the default background of the matrix's letters
  // (alphabet.hpp); a fault is shown in place of the figures, as nothing
  // the user asked for.
  BackgroundStatistics default_statistics(const Solved &s) const {
    const std::string name = default_background_name(s.matrix.letters);
    std::string error;
    std::optional<Background> b = Background::read(name, &error);
    // On a failed read the error text takes the place of the figures, and the name is filled in by
    // hand because background_statistics, which was not run, would have given it.
    BackgroundStatistics stats;
    if (b) {
      stats = background_statistics(*b, nullptr, s.matrix, s.result);
    } else {
      stats.background = name;
      stats.unavailable = error;
    }
    stats.by_default = true;
    // Cleared even when background_statistics set it: the user did not ask for this background, so
    // its misfit must not be reported as their mistake.
    stats.input_error = false;
    return stats;
  }

  // Raises the exit status to `status` (2 outranks 1 outranks 0).
  void note(int status) { exit_status_ = std::max(exit_status_, status); }

  score_lambda_config base_config() const {
    // The library's init call must come first, since it sets the fields that are not assigned
    // here; callers then add threads, letters and progress as they need them.
    score_lambda_config config;
    score_lambda_config_init(&config);
    config.max_evaluations = options_.max_evaluations;
    return config;
  }

  // A progress line on standard error naming `what` and counting `unit`.
  static ProgressLine stderr_progress(const std::string &what, const char *unit) {
    // The callback writes to standard error, so redirecting standard output captures results only.
    return ProgressLine([](const std::string &text) { std::fputs(text.c_str(), stderr); },
                        steady_seconds, what, unit);
  }

  // Points `config` at `letters` for the library's messages and, when the
  // progress line is shown, at `line`, which it starts; both must outlive
  // the solve.
  void prepare(score_lambda_config *config, const LetterNames &letters, ProgressLine *line) const {
    // The letters are set before the progress test, because the library's messages need them even
    // when no progress is shown.
    config->letters = letters.pointers();
    if (!progress_) return;
    config->progress = ProgressLine::callback;
    // The library gets a bare pointer to the caller's local ProgressLine, so `line` must not be
    // moved or destroyed before the solve returns.
    config->progress_data = line;
    line->start();
  }

  // Two groups of --tsv columns or fields, tab-separated; either may be empty.
  static std::string joined(const std::string &a, const std::string &b) {
    // An empty group adds no tab: joined("a", "") is "a" and not "a" followed by a tab, which
    // would count as one more empty column.
    return a.empty() ? b : b.empty() ? a : a + "\t" + b;
  }

  // The gapped figures of one matrix, with a progress line counting cells.
  GappedStatistics gapped_one(const Solved &s) const {
    score_lambda_gapped_config config;
    score_lambda_gapped_config_init(&config);
    config.seed = options_.seed;
    config.threads = options_.threads;
    config.precision_lambda = options_.precision;
    // K is allowed ten times the relative error of lambda: --precision 0.002 asks for 0.002 on
    // lambda and 0.02 on K.
    config.precision_k = 10 * options_.precision;
    config.max_cells = options_.max_cells;
    config.max_seconds = options_.max_seconds;
    // Any name other than "fit" and "split" means the cutoff count, which is also the default; the
    // parser has already refused names outside its list.
    config.estimator = options_.gapped_estimator == "fit"     ? SCORE_LAMBDA_GAPPED_DRIFT_FIT
                       : options_.gapped_estimator == "split" ? SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING
                                                              : SCORE_LAMBDA_GAPPED_CUTOFF_COUNT;
    ProgressLine line = stderr_progress(s.name + " gapped", "cells");
    // The same wiring as prepare(), repeated because the gapped configuration is a different type.
    if (progress_) {
      config.progress = ProgressLine::callback;
      config.progress_data = &line;
      line.start();
    }
    GappedStatistics g;
    std::string error;
    std::optional<Background> fallback;
    // The fallback is read only when no --background was given, for every such matrix, whether or
    // not it has a lambda of its own.
    if (background_ == nullptr) fallback = default_gapped_background(s.matrix, &error);
    if (background_ == nullptr && !fallback) {
      // The gap costs are copied by hand on this path, as gapped_statistics, which is given them
      // on the other, is not called.
      g.gap_open = options_.gap_open;
      g.gap_extend = options_.gap_extend;
      g.unavailable = error;
      g.input_error = true;
    } else {
      // A second background is passed only together with an explicit first one; null makes the
      // first serve both letters. s.result goes along because the implied background is derived
      // from the matrix's own solve.
      g = gapped_statistics(background_ != nullptr ? *background_ : *fallback,
                            background_ != nullptr ? subject_background_ : nullptr, s.matrix,
                            s.result, options_.gap_open, options_.gap_extend, config);
    }
    // Called on both paths, also when no progress line was started.
    line.finish();
    return g;
  }

  void solve_one(Solved &s) {
    score_lambda_config config = base_config();
    config.threads = options_.threads;
    // Must stay alive until the solve returns, as the configuration holds pointers into it; the
    // same goes for `line`.
    const LetterNames letters(s.matrix);
    ProgressLine line = stderr_progress(s.name, "evaluations");
    prepare(&config, letters, &line);
    score_lambda_solve_with(s.matrix.scores.data(), s.matrix.n, &config, &s.result);
    line.finish();
  }

  // --jobs: the inputs solved in batches of equal letters (the letters of a
  // batch name the letters in all its messages; a batch without letters,
  // whose matrices may differ in size, is named "1", "2", ... up to its
  // largest).
  void solve_batches() {
    // Keyed by the ordered letter list, so two matrices with the same letters in another order
    // fall into different batches: one array of names could not describe both.
    std::map<std::vector<std::string>, std::vector<Solved *>> batches;
    // The map sorts its keys; this list keeps the order in which letter sets first appear. Inputs
    // lettered ACGT, the 20 amino acids and ACGT again give two batches, the first and third input
    // together, then the second.
    std::vector<std::vector<std::string>> order;
    for (Input &input : inputs_) {
      if (!input.solved) continue;
      auto &batch = batches[input.solved->matrix.letters];
      if (batch.empty()) order.push_back(input.solved->matrix.letters);
      // The pointers lead into inputs_, so nothing may be added to that vector until the results
      // have been copied back.
      batch.push_back(&*input.solved);
    }
    for (const std::vector<std::string> &letters : order) {
      std::vector<Solved *> &batch = batches[letters];
      std::vector<const double *> matrices;
      std::vector<int> sizes;
      // The library fills one contiguous array, while the results belong in scattered Solved
      // records; the loop after the call copies them over by position. All three arrays must
      // therefore follow the order of `batch`.
      std::vector<score_lambda_result> results(batch.size());
      for (Solved *s : batch) {
        matrices.push_back(s->matrix.scores.data());
        sizes.push_back(s->matrix.n);
      }
      score_lambda_config config = base_config();
      // Here the threads are shared out over the matrices of the batch; solve_one instead gives
      // them to a single solve.
      config.threads = options_.jobs;
      // Matters for a batch without letters: with a 4 by 4 and a 20 by 20 matrix in it, names up
      // to "20" are needed, whichever comes first.
      int largest = 0;
      for (const Solved *s : batch) largest = std::max(largest, s->matrix.n);
      const LetterNames names(batch.front()->matrix, largest);
      ProgressLine line = stderr_progress(std::to_string(batch.size()) + " matrices", "matrices");
      prepare(&config, names, &line);
      score_lambda_solve_many(matrices.data(), sizes.data(), static_cast<int>(batch.size()),
                              &config, results.data());
      line.finish();
      for (std::size_t k = 0; k < batch.size(); k++) batch[k]->result = results[k];
    }
  }

  // Writes the --plot file for one solve; a failure is reported and noted.
  void write_plot(const Solved &s) {
    std::string error;
    // The picture is built completely in memory first, so a matrix that cannot be drawn leaves an
    // existing file untouched.
    std::optional<std::string> svg = plot_svg(s.name, s.matrix, s.result, &error);
    if (!svg) {
      std::cerr << "score-lambda: " << s.name << ": cannot plot: " << error << "\n";
      return note(kExitBadInput);
    }
    // plot_format is dereferenced without a test because run() has refused, before any solve,
    // names for which it returns nothing.
    if (!write_plot_file(*svg, *plot_format(options_.plot), options_.plot, &error)) {
      std::cerr << "score-lambda: " << options_.plot << ": " << error << "\n";
      note(kExitBadInput);
    }
  }

  const Options &options_;
  // Null without --background, which is how report() and gapped_one() know to use a default one.
  const Background *background_;
  const Background *subject_background_;  // null: background_ for both letters
  const ScoreSearch *search_;  // --score and --search-space, or null
  // Fixed at construction, so every solve and simulation of a run agrees on whether to show
  // progress.
  const bool progress_;
  // One record per source in the order of the add() calls; it must not grow once solve() has
  // begun.
  std::vector<Input> inputs_;
  // Only note() changes it, and only upwards.
  int exit_status_ = kExitAllSolved;
};

// Parses the options, solves every input, returns the exit status.
int run(int argc, char **argv) {
  // The stages below run from cheap to costly: parse, print-and-stop options, value checks,
  // sources, backgrounds, and only then the solves. A mistake in the options is thus reported
  // before any solving starts.
  Options options;
  CLI::App app{
      "Scale factor lambda of substitution score matrices. Reads matrix files (a header row of "
      "letters or longer labels such as codons, then one row per label; or n lines of n "
      "numbers), - for standard input, or built-in matrices; with no input, standard input when "
      "it is a pipe or a file, else BLOSUM62.\n\n"
      "A matrix without a lambda gets the lambda, K and H of its alphabet's default background "
      "(robinson for the 20 amino acids, else uniform), labelled as such, unless a --letters "
      "hint (solved by the tool) is shown.\n\n"
      "Exit status: 0 every figure asked for was found: without --background every matrix's "
      "lambda; with --background every matrix's lambda, K and H under it, whether or not the "
      "matrix has a lambda of its own. 1 some is missing (an undetermined lambda counts as none; "
      "the default background's figures do not count). 2 an input could not be read, the "
      "background does not fit a matrix (a letter the table lacks, frequencies that sum neither "
      "to 1 nor to 100 nor are counts, a named table on other letters), the options are wrong, or standard output or the --plot file could not be "
      "written.",
      "score-lambda"};
  app.add_option("FILE", options.files, "Matrix files; - reads standard input");
  // Without allow_extra_args(false) the option would go on taking values, and in "-m BLOSUM62
  // my.txt" the file name would be read as a second matrix name.
  app.add_option("-m,--matrix", options.matrices,
                 "Built-in matrix; repeat the option for several, solved before the files")
      ->allow_extra_args(false);
  app.add_flag("--list", options.list, "Name the built-in matrices and stop");
  // The pointer is kept for two later uses: the exclusion with --all-letters and the test of
  // whether the option was given at all.
  auto *letters = app.add_option(
      "--letters", options.letters,
      "Letters to use, in this order: a string of single letters (ACGT) or a comma-separated "
      "list of labels (AAA,AAC); letter case is ignored. Default: the 20 amino acids "
      "ARNDCQEGHILKMFPSTWYV when the file has them all, else ACGT (or ACGU) when it has "
      "those, else every letter");
  app.add_flag("--all-letters", options.all_letters, "Use every letter of the file")->excludes(letters);
  app.add_flag("-d,--details", options.details,
               "Also print letter probabilities, search range and determinant zeros, and one "
               "line per refused candidate");
  auto *joint = app.add_flag("--joint", options.joint, "Also print the joint pair probabilities");
  auto *json = app.add_flag("--json", options.json,
                            "Print the results as JSON, with p, q and the joint probabilities "
                            "keyed by letter");
  // A row has one line per matrix, with no place for the table of joint probabilities, and only
  // one machine-readable format can own standard output.
  app.add_flag("--tsv", options.tsv,
               "Print one tab-separated row per matrix under a header row: name, letters, "
               "status, lambda, bits_per_unit, H (nats), expected_score, reason, then background, "
               "background_status, background_lambda, K, background_H, background_source "
               "(option, default, or empty)")
      ->excludes(json)
      ->excludes(joint);
  app.add_option("--plot", options.plot,
                 "Draw the inverse sum and determinant sign (one matrix) as SVG, PNG or PDF, "
                 "by the name's ending .svg, .png or .pdf (PNG and PDF through rsvg-convert); "
                 "the file is replaced only once the picture is complete");
  app.add_option("--max-evaluations", options.max_evaluations,
                 "Cap on determinant and inverse evaluations per solve (default " +
                     std::to_string(SCORE_LAMBDA_DEFAULT_MAX_EVALUATIONS) + ")");
  auto *background_option = app.add_option(
      "--background", options.background,
      "Also give lambda, K and H for letter frequencies: uniform, implied (the matrix's own), "
      "robinson (the 20 amino acids), or a file of \"letter frequency\" lines (fractions, "
      "percent or counts); letters match the matrix's regardless of case");
  app.add_option("--subject-background", options.subject_background,
                 "Frequencies of the second letter of a pair (q) when they differ from those "
                 "of the first (p): the same forms as --background")
      ->needs(background_option);
  // A raw score has no E-value without a search space, so the two options require each other. The
  // second half of that link has to wait until --search-space exists.
  auto *score = app.add_option("--score", options.score,
                               "Also give the bit score and E-value of this raw score under the "
                               "lambda and K of --background (without it: the default background, "
                               "robinson for the 20 amino acids, else uniform)");
  auto *search_space =
      app.add_option("--search-space", options.search_space,
                     "Lengths M,N in letters of the two sequences searched, for --score "
                     "(300,1000000)")
          ->needs(score);
  score->needs(search_space);
  auto *threads = app.add_option("--threads", options.threads,
                                 "Threads one solve (and the gapped simulation) may use (default "
                                 "1); the result is the same");
  auto *gap_open = app.add_option(
      "--gap-open", options.gap_open,
      "Also estimate gapped lambda and K (with standard errors) for gaps costing OPEN + EXTEND * "
      "k for length k (some tools write OPEN + EXTEND as the opening cost), by simulation under "
      "--background (default: robinson for the 20 amino acids, else uniform); whole numbers");
  auto *gap_extend =
      app.add_option("--gap-extend", options.gap_extend, "Gap extension cost EXTEND, given with --gap-open");
  // Both directions are declared, so giving either cost alone is a parse error; later code can
  // test --gap-open alone and know that both are set.
  gap_open->needs(gap_extend);
  gap_extend->needs(gap_open);
  app.add_option("--seed", options.seed,
                 "Seed of the gapped simulation (default 1); a seed gives the same figures on any "
                 "number of threads");
  app.add_option("--precision", options.precision,
                 "Relative standard error the gapped lambda must reach (default " +
                     significant(SCORE_LAMBDA_GAPPED_DEFAULT_PRECISION_LAMBDA, 3) +
                     "); K's is 10 times this");
  app.add_option("--max-cells", options.max_cells,
                 "Work limit of the gapped simulation in table cells (default " +
                     significant(static_cast<double>(SCORE_LAMBDA_GAPPED_DEFAULT_MAX_CELLS), 3) +
                     ")");
  app.add_option("--gapped-estimator", options.gapped_estimator,
                 "How the gapped lambda and K come from the island peaks: count (default: the "
                 "islands above one cutoff, lambda c about 11) or fit (the islands above each "
                 "cutoff from lambda c = 6 to 10, the drift with the cutoff fitted and "
                 "extrapolated) or split (lambda from alignments grown from one start, the "
                 "rare high ones reached by level splitting; K from the islands above lambda c "
                 "= 8.5 (at the default precision) with that lambda: the fastest for a given "
                 "precision)")
      ->check(CLI::IsMember({"count", "fit", "split"}));
  app.add_option("--max-seconds", options.max_seconds,
                 "Time limit of the gapped simulation in seconds (default none); the figures of "
                 "a run it stops depend on the machine's speed");
  // Excluding --threads keeps the meaning of each plain: N jobs are N threads, never N times the
  // threads of a solve.
  app.add_option("--jobs", options.jobs,
                 "Solve this many inputs at once, one thread each (default 1); results are "
                 "printed in input order")
      ->excludes(threads);
  app.add_flag("-q,--quiet", options.quiet,
               "No progress line (it is shown on a terminal for a solve expected to take over a "
               "second)");
  app.add_flag("--version", options.version, "Print the version and stop");
  // Hidden (no group): the build writes the installed completion with it.
  app.add_flag("--bash-completion", options.bash_completion,
               "Print the bash completion script and stop")
      ->group("");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // CLI11 signals --help with an exception too; exit() prints the help or the error and returns
    // 0 only for the former. Its other codes are all mapped to kExitBadInput, so callers see only
    // the documented statuses.
    return app.exit(e) == 0 ? kExitAllSolved : kExitBadInput;
  }
  // Counts uses of the option and does not look at the text, which cannot tell an absent option
  // from one given without letters.
  options.letters_given = letters->count() > 0;
  // Handled after parsing, because the script is generated from the fully declared `app`, and
  // before the value checks, which it does not need.
  if (options.bash_completion) {
    std::vector<std::string> matrices, backgrounds;
    for (const BuiltinText &t : kBuiltinMatrices) matrices.push_back(t.name);
    // "uniform, implied, robinson"
    std::istringstream names(background_names());
    // Splits at commas, with std::ws dropping the blank that follows each: "uniform, implied"
    // yields "uniform" and "implied". Without it the second name would start with a blank and
    // never match what is typed.
    for (std::string name; std::getline(names >> std::ws, name, ',');) backgrounds.push_back(name);
    std::cout << bash_completion(app, "score-lambda",
                                 {{"--matrix", matrices, false},
                                  {"--background", backgrounds, true},
                                  {"--subject-background", backgrounds, true},
                                  {"--plot", {}, true}});
    return kExitAllSolved;
  }
  // --gap-open alone decides, as the parser lets neither gap cost through without the other.
  options.gapped = gap_open->count() > 0;
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // along with negative values. Without gap costs the limit is unused and not checked.
  if (options.gapped && !(options.max_seconds >= 0)) {
    std::cerr << "score-lambda: --max-seconds must be 0 or more, not " << options.max_seconds
              << "\n";
    return kExitBadInput;
  }
  // Negated for the same reason: NaN must not pass as a target. Zero is refused too, since no
  // simulation reaches a zero error.
  if (options.gapped && !(options.precision > 0)) {
    std::cerr << "score-lambda: --precision must be positive, not " << options.precision << "\n";
    return kExitBadInput;
  }
  if (options.version) {
    // The first number is fixed when the tool is compiled, the second is asked of the library at
    // run time, so a mismatch between the two shows.
    std::cout << "score-lambda " << SCORE_LAMBDA_VERSION_STRING << " (library "
              << score_lambda_version() << ")\n";
    return kExitAllSolved;
  }
  // All three values are widened to long long so that one loop can check them. Only options
  // actually given are tested, or the 0 that marks an absent --max-evaluations would be refused.
  const struct {
    const char *name;
    long long value;
  } counts[] = {{"--max-evaluations", options.max_evaluations},
                {"--threads", options.threads},
                {"--jobs", options.jobs}};
  for (const auto &c : counts)
    if (app.count(c.name) > 0 && c.value < 1) {
      std::cerr << "score-lambda: " << c.name << " must be at least 1, not " << c.value << "\n";
      return kExitBadInput;
    }

  if (options.list) {
    for (const BuiltinText &t : kBuiltinMatrices) std::cout << t.name << "\n";
    return kExitAllSolved;
  }

  // Matrices from --matrix come first, then files, whatever their order on the command line;
  // results are printed in this order.
  std::vector<Source> sources;
  for (const std::string &name : options.matrices) {
    const BuiltinText *builtin = find_builtin(kBuiltinMatrices, name);
    if (builtin != nullptr)
      sources.push_back({builtin->name, builtin, "", false});
    else
      sources.push_back({name, nullptr, "", true});
  }
  for (const std::string &path : options.files)
    sources.push_back({path == "-" ? kStdinName : path, nullptr, path, false});
  // The default matrix is used only when nothing was named and standard input has no data, so
  // "score-lambda < FILE" reads the file.
  if (sources.empty()) {
    if (stdin_has_input())
      sources.push_back({kStdinName, nullptr, "-", false});
    else
      sources.push_back({kDefaultMatrix, find_builtin(kBuiltinMatrices, kDefaultMatrix), "", false});
  }

  // Checked before anything is solved, so a wrong ending does not cost a long run first;
  // write_plot relies on it.
  if (!options.plot.empty() && !plot_format(options.plot)) {
    std::cerr << "score-lambda: --plot " << options.plot
              << ": the name must end in .svg, .png or .pdf, the format to write\n";
    return kExitBadInput;
  }
  // Counts sources and not solved matrices, so two inputs are refused even if one of them would
  // turn out unreadable.
  if (!options.plot.empty() && sources.size() != 1) {
    std::cerr << "score-lambda: --plot draws one matrix; " << sources.size() << " were given\n";
    return kExitBadInput;
  }
  std::optional<ScoreSearch> search;
  // The parser has ensured that --search-space came along, so both values are there to be parsed.
  if (app.count("--score") > 0) {
    std::string error;
    search = parse_search_space(options.search_space, options.score, &error);
    if (!search) {
      std::cerr << "score-lambda: " << error << "\n";
      return kExitBadInput;
    }
  }
  std::optional<Background> background, subject_background;
  // The entries hold references, so assigning c.read through a const entry fills the two optionals
  // declared above, and one loop serves both options.
  const struct {
    const char *option;
    const std::string &given;
    std::optional<Background> &read;
  } chosen[] = {{"--background", options.background, background},
                {"--subject-background", options.subject_background, subject_background}};
  for (const auto &c : chosen) {
    if (app.count(c.option) == 0) continue;
    std::string error;
    // Each background is read once and shared by all matrices. Whether it fits a particular matrix
    // shows only later, in report(), and then concerns that matrix alone.
    c.read = Background::read(c.given, &error);
    if (!c.read) {
      std::cerr << "score-lambda: " << c.option << " " << error << "\n";
      return kExitBadInput;
    }
  }
  // The pointers lead to locals of this function, which outlive `run`; null stands for an option
  // not given.
  Run run(options, background ? &*background : nullptr,
          subject_background ? &*subject_background : nullptr, search ? &*search : nullptr);
  for (const Source &source : sources) run.add(source);
  run.solve();
  return run.report();
}

// `status`, or kExitBadInput, said on standard error, when anything
// written to `out` (standard output) was lost.
int finish_output(StandardOutput &out, int status) {
  // Flushing first hands everything still held by the stream to `out`, so that finish() can
  // account for all of it. It returns 0 or an errno value, the form strerror takes.
  std::cout.flush();
  const int failure = out.finish();
  if (failure == 0) return status;
  std::cerr << "score-lambda: cannot write standard output: " << std::strerror(failure) << "\n";
  // Lost output outranks whatever the solves found: a script must not read a status of 0 next to a
  // truncated result.
  return kExitBadInput;
}

}  // namespace

// Routes std::cout through a StandardOutput for the whole run, so that failed writes, such as on a
// full disk, are noticed and change the exit status.
int main(int argc, char **argv) {
  StandardOutput out;
  std::cout.rdbuf(&out);
  // Starts as the failure value, so an exception that leaves run() before it returns ends in
  // status 2.
  int status = kExitBadInput;
  try {
    status = run(argc, argv);
  } catch (const std::exception &e) {
    std::cerr << "score-lambda: " << e.what() << "\n";
  }
  // Runs after an exception as well, so results printed before it still reach standard output.
  status = finish_output(out, status);
  // `out` is destroyed when main returns, but std::cout lives on and is flushed at exit; detaching
  // the buffer keeps that flush from using a dead object. It must come after finish_output, which
  // still needs it.
  std::cout.rdbuf(nullptr);
  return status;
}
