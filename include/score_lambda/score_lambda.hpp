// score_lambda for C++17: the C interface of <score_lambda/score_lambda.h>
// with standard types. Header-only; link the same library
// (score_lambda::score_lambda, or -lscore_lambda).
//
//   score_lambda::Solution s = score_lambda::solve(scores);   // n x n, row-major
//   if (s.ok()) std::cout << *s.lambda << "\n";
//
// Inputs are std::vector<double> (n * n scores, row-major) or a pointer and
// n; letter names go in Settings::letters. Results are value types: a figure
// the library did not produce is an empty std::optional, never -1 or 0.
// Input the library refuses (a matrix that is not square, a NaN score, a
// letter list of the wrong length, a lambda that is not positive) throws
// score_lambda::Error, which carries the library's status and message.
// Outcomes that belong to the matrix (rejected, no root, too expensive,
// cancelled, ...) are no error: they come back in Solution::status.
#ifndef SCORE_LAMBDA_SCORE_LAMBDA_HPP
#define SCORE_LAMBDA_SCORE_LAMBDA_HPP

#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "score_lambda/score_lambda.h"

namespace score_lambda {

// What a solve found; the values of score_lambda_status.
enum class Status : int {
  ok = SCORE_LAMBDA_OK,
  rejected = SCORE_LAMBDA_REJECTED,
  too_many_zeros = SCORE_LAMBDA_TOO_MANY_ZEROS,
  no_root = SCORE_LAMBDA_NO_ROOT,
  bad_input = SCORE_LAMBDA_BAD_INPUT,
  too_expensive = SCORE_LAMBDA_TOO_EXPENSIVE,
  fatal = SCORE_LAMBDA_FATAL,
  cancelled = SCORE_LAMBDA_CANCELLED,
  no_memory = SCORE_LAMBDA_NO_MEMORY,
};

// What the statistics for a background found; the values of
// score_lambda_statistics_status.
enum class StatisticsStatus : int {
  ok = SCORE_LAMBDA_STATISTICS_OK,
  ok_without_k = SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K,
  no_positive_score = SCORE_LAMBDA_STATISTICS_NO_POSITIVE_SCORE,
  non_negative_expected = SCORE_LAMBDA_STATISTICS_NON_NEGATIVE_EXPECTED,
  bad_input = SCORE_LAMBDA_STATISTICS_BAD_INPUT,
  no_memory = SCORE_LAMBDA_STATISTICS_NO_MEMORY,
};

// What the gapped statistics found; the values of
// score_lambda_gapped_status.
enum class GappedStatus : int {
  ok = SCORE_LAMBDA_GAPPED_OK,
  limit_reached = SCORE_LAMBDA_GAPPED_LIMIT_REACHED,
  not_local = SCORE_LAMBDA_GAPPED_NOT_LOCAL,
  no_positive_score = SCORE_LAMBDA_GAPPED_NO_POSITIVE_SCORE,
  bad_input = SCORE_LAMBDA_GAPPED_BAD_INPUT,
  no_memory = SCORE_LAMBDA_GAPPED_NO_MEMORY,
  cancelled = SCORE_LAMBDA_GAPPED_CANCELLED,
};

// The library's fixed text for a status ("lambda found", ...).
inline std::string to_string(Status status) {
  return score_lambda_status_message(static_cast<score_lambda_status>(status));
}
inline std::string to_string(StatisticsStatus status) {
  return score_lambda_statistics_status_message(
      static_cast<score_lambda_statistics_status>(status));
}
inline std::string to_string(GappedStatus status) {
  return score_lambda_gapped_status_message(static_cast<score_lambda_gapped_status>(status));
}

// The one exception of this header: input the library refuses (status
// bad_input), storage it was refused (status no_memory, which says nothing
// about the input), or a matrix that cannot be evaluated at a lambda
// (status fatal, from evaluate). what() is the library's sentence.
class Error : public std::runtime_error {
 public:
  Error(Status status, const std::string &message)
      : std::runtime_error(message), status_(status) {}
  Status status() const noexcept { return status_; }

 private:
  Status status_;
};

// Called as a solve makes evaluations (solve: evaluations done and an
// estimate of the total, which may grow; solve_many: matrices done and
// their count). Return false to stop: the solve ends with status
// cancelled. An exception thrown here stops the solve the same way, and is
// then thrown again from the call that ran it, once the library has
// returned.
using Progress = std::function<bool(long long done, long long estimated_total)>;

namespace detail {

// A Progress from any callable taking (done, estimated_total): one
// returning bool (false stops), or one returning nothing (never stops).
template <class F>
Progress as_progress(F callable) {
  using Returned = std::invoke_result_t<F &, long long, long long>;
  if constexpr (std::is_void_v<Returned>) {
    return [f = std::move(callable)](long long done, long long total) mutable {
      f(done, total);
      return true;
    };
  } else {
    return Progress(std::move(callable));
  }
}

}  // namespace detail

// Settings of solve and solve_many (score_lambda_config).
struct Settings {
  // Cap on the evaluations of one solve; 0: the library's default
  // (SCORE_LAMBDA_DEFAULT_MAX_EVALUATIONS).
  long long max_evaluations = 0;
  // solve: threads one solve may use; solve_many: matrices solved at once.
  // Results do not depend on it.
  int threads = 1;
  // Letter names for messages, one per letter (solve_many: at least as many
  // as the largest matrix has), or none: letters by 0-based index.
  std::vector<std::string> letters;
  // May be empty. solve calls it on the calling thread; solve_many with
  // threads > 1 from its worker threads, one call at a time.
  Progress progress;

  // Sets `progress` from any callable taking (done, estimated_total): one
  // returning bool (false stops), or one returning nothing (never stops).
  template <class F>
  Settings &on_progress(F callable) {
    progress = detail::as_progress(std::move(callable));
    return *this;
  }
};

// A refused candidate root (score_lambda_candidate).
struct Candidate {
  enum class Kind { negative_probability, pole, stalled };
  double lambda = 0;
  Kind kind = Kind::negative_probability;
  std::optional<int> letter;         // negative_probability: the letter (0-based)
  std::optional<int> side;           // negative_probability: 0 for p, 1 for q
  std::optional<double> probability; // negative_probability: the negative value
  double inverse_sum = 0;            // sum of E^-1 at lambda
  std::string description;           // the library's sentence, letters by name
};

// What a solve found (score_lambda_result).
struct Solution {
  Status status = Status::bad_input;
  std::string message;               // the library's sentence, letters by name
  int n = 0;                         // alphabet size
  std::vector<std::string> letters;  // Settings::letters, when given
  // Status ok: the lambda, also for an undetermined one (see ok()).
  std::optional<double> lambda;
  bool undetermined = false;         // an all-zero row or column: lambda from rounding
  std::optional<double> upper_bound; // once screened: the end of the search range
  int det_zeros = 0;                 // determinant zeros in the range
  std::vector<double> zeros;         // the first SCORE_LAMBDA_MAX_ZEROS_LISTED of them
  std::optional<int> rejected_letter; // rejected: the first failing letter (0-based)
  long long evaluations = 0;
  std::vector<double> p, q;          // ok: the implied letter probabilities
  std::optional<double> relative_entropy; // ok: H, nats
  std::optional<double> expected_score;   // ok
  int candidates_found = 0;          // no_root: refused roots (may exceed the list)
  std::vector<Candidate> candidates; // no_root: the first SCORE_LAMBDA_MAX_CANDIDATES

  // A lambda that comes from the matrix: status ok and not undetermined.
  bool ok() const { return status == Status::ok && !undetermined; }
};

// Lambda, H and K under a background (score_lambda_statistics_result).
struct Statistics {
  StatisticsStatus status = StatisticsStatus::bad_input;
  std::string message;
  std::optional<double> lambda;        // ok, ok_without_k
  std::optional<double> entropy;       // H, nats: ok, ok_without_k
  std::optional<double> entropy_bits;  // H, bits
  std::optional<double> k;             // ok
  std::optional<double> delta;         // span of the score lattice, when on one
  double expected_score = 0;
  std::optional<double> sigma;         // ok: the series of K
  int sigma_terms = 0;
  double sigma_bound = 0;

  // The bit score and E-value of a raw score under these figures; throw
  // Error when lambda or K is missing.
  double bit_score(double score) const;
  double evalue(double score, double m, double n) const;
};

// Settings of gapped_statistics (score_lambda_gapped_config); 0 or empty
// takes the library's default.
struct GappedSettings {
  unsigned long long seed = 1;  // the figures depend on it, not on `threads`
  int threads = 1;
  // Relative standard errors to reach (the library's defaults: 0.5 % and
  // 5 %); a negative value asks for none.
  double precision_lambda = 0, precision_k = 0;
  long long max_cells = 0;   // work limit in table cells
  double max_seconds = 0;    // time limit (0: none)
  bool drift_fit = false;    // the drift fit instead of the cutoff count
  // Lambda by level splitting, K counted with it (the fastest for a given
  // precision); takes precedence over drift_fit.
  bool level_splitting = false;
  double cutoff_scale = 0;   // lambda times the cutoff to count from (default 11; when splitting 8.5 to 11 by precision_k)
  int table_length = 0;      // side of the tables (0: chosen from the cutoff)
  std::vector<std::string> letters;  // names for messages, or none
  // May be empty. Called on the calling thread after each round of batches
  // with the cells done and an estimate of the cells the precision needs.
  Progress progress;

  // Sets `progress` as Settings::on_progress does.
  template <class F>
  GappedSettings &on_progress(F callable) {
    progress = detail::as_progress(std::move(callable));
    return *this;
  }
};

// Gapped lambda, K and H with their standard errors
// (score_lambda_gapped_result). The figures are there for ok and
// limit_reached; `cutoff_low` marks those a limit stopped below the cutoff
// they need (kept, but biased).
struct GappedStatistics {
  GappedStatus status = GappedStatus::bad_input;
  std::string message;
  std::optional<double> lambda, lambda_error;
  std::optional<double> k, k_error;
  std::optional<double> entropy, entropy_error;  // H, nats per aligned pair
  std::optional<double> cutoff;                  // peaks from which islands were counted
  std::optional<double> cutoff_scale;            // lambda times the cutoff
  std::optional<double> cutoff_needed;           // the cutoff the figures need, when known
  std::optional<double> fit_cutoff;              // the drift fit: its window's lowest cutoff
  bool cutoff_low = false;
  double ungapped_lambda = 0;
  double growth = 0;  // the locality check: best score of 4L x 4L tables over L x L
  long long islands = 0, cells = 0, batches = 0;
  int table_length = 0;
  long long replicates = 0, split_cells = 0;  // level splitting's replicates and their cells
  double seconds = 0;

  // The bit score and E-value of a raw score under these figures; throw
  // Error when lambda or K is missing.
  double bit_score(double score) const;
  double evalue(double score, double m, double n) const;
};

// The inverse sum of exp(lambda S) and its determinant at one lambda.
struct Evaluation {
  double inverse_sum = 0;
  double determinant = 0;
};

namespace detail {

// Pointers to the names in `letters` for a C config's `letters` (which
// stays valid while `letters` does), or none for no names.
inline std::vector<const char *> letter_pointers(const std::vector<std::string> &letters) {
  std::vector<const char *> names;
  for (const std::string &name : letters) names.push_back(name.c_str());
  return names;
}

// The caller's Progress as a C progress callback. An exception from the
// callable is caught before it reaches the library's frames, stops the
// call, and is thrown again by rethrow() once the call has returned.
class ProgressBridge {
 public:
  explicit ProgressBridge(const Progress &progress) : progress_(progress) {}
  ProgressBridge(const ProgressBridge &) = delete;
  ProgressBridge &operator=(const ProgressBridge &) = delete;

  // Sets a C config's callback fields to this bridge, when there is a
  // callable to call.
  template <class Config>
  void install(Config *config) {
    if (!progress_) return;
    config->progress = &ProgressBridge::callback;
    config->progress_data = this;
  }

  // Throws what the callable threw, if it did.
  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  static int callback(long long done, long long estimated_total, void *data) noexcept {
    auto *self = static_cast<ProgressBridge *>(data);
    if (self->error_) return 1;
    try {
      return self->progress_(done, estimated_total) ? 0 : 1;
    } catch (...) {
      self->error_ = std::current_exception();
      return 1;
    }
  }

  const Progress &progress_;
  std::exception_ptr error_;
};

// Runs `call` (a C entry that takes a score_lambda_config) with `settings`
// filled in, the progress callable bridged through progress_data.
class ConfigBridge {
 public:
  explicit ConfigBridge(const Settings &settings) : progress_(settings.progress) {
    score_lambda_config_init(&config_);
    config_.max_evaluations = settings.max_evaluations;
    config_.threads = settings.threads;
    names_ = letter_pointers(settings.letters);
    config_.letters = names_.empty() ? nullptr : names_.data();
    progress_.install(&config_);
  }
  ConfigBridge(const ConfigBridge &) = delete;
  ConfigBridge &operator=(const ConfigBridge &) = delete;

  const score_lambda_config *config() const { return &config_; }
  const char *const *letters() const { return config_.letters; }

  // Throws what the progress callable threw, if it did.
  void rethrow() const { progress_.rethrow(); }

 private:
  score_lambda_config config_;
  std::vector<const char *> names_;
  ProgressBridge progress_;
};

// An alphabet size for the C entries; throws when `n` is outside
// 1..SCORE_LAMBDA_MAX_ALPHABET.
inline int alphabet_size(std::size_t n) {
  if (n < 1 || n > static_cast<std::size_t>(SCORE_LAMBDA_MAX_ALPHABET))
    throw Error(Status::bad_input, "alphabet size " + std::to_string(n) + " is outside 1.." +
                                       std::to_string(SCORE_LAMBDA_MAX_ALPHABET));
  return static_cast<int>(n);
}

// The n of `count` = n * n scores; throws when `count` is no square or n is
// out of range. `what` names the matrix in the message.
inline int square_side(std::size_t count, const std::string &what) {
  std::size_t n = static_cast<std::size_t>(std::sqrt(static_cast<double>(count)) + 0.5);
  if (count == 0 || n * n != count)
    throw Error(Status::bad_input,
                what + ": " + std::to_string(count) + " scores are not n x n for any n >= 1");
  return alphabet_size(n);
}

// Throws unless p and q both have n entries; `what` names them in the
// message ("frequencies", "probabilities").
inline void check_pair_sizes(const std::vector<double> &p, const std::vector<double> &q, int n,
                             const char *what) {
  if (p.size() == static_cast<std::size_t>(n) && q.size() == static_cast<std::size_t>(n)) return;
  throw Error(Status::bad_input, std::to_string(p.size()) + " and " + std::to_string(q.size()) +
                                     " " + what + " for " + std::to_string(n) + " letters");
}

// Throws unless `letters` is empty or names `n` letters (at least `n` when
// `at_least`).
inline void check_letters(const std::vector<std::string> &letters, int n, bool at_least) {
  const std::size_t want = static_cast<std::size_t>(n);
  if (letters.empty() || letters.size() == want || (at_least && letters.size() > want)) return;
  throw Error(Status::bad_input, std::to_string(letters.size()) + " letter names for " +
                                     std::to_string(n) + " letters");
}

inline Solution solution(const score_lambda_result &r, const Settings &settings,
                         const char *const *letters) {
  Solution s;
  s.status = static_cast<Status>(r.status);
  s.message = r.message;
  s.n = r.n;
  if (!settings.letters.empty() && r.n > 0 &&
      settings.letters.size() >= static_cast<std::size_t>(r.n))
    s.letters.assign(settings.letters.begin(), settings.letters.begin() + r.n);
  if (r.status == SCORE_LAMBDA_OK) s.lambda = r.lambda;
  s.undetermined = r.undetermined != 0;
  if (r.upper_bound > 0) s.upper_bound = r.upper_bound;
  s.det_zeros = r.det_zeros;
  int listed = r.det_zeros < SCORE_LAMBDA_MAX_ZEROS_LISTED ? r.det_zeros
                                                           : SCORE_LAMBDA_MAX_ZEROS_LISTED;
  if (r.status == SCORE_LAMBDA_TOO_MANY_ZEROS) listed = 0;
  s.zeros.assign(r.zeros, r.zeros + listed);
  if (r.status == SCORE_LAMBDA_REJECTED && r.letter >= 0) s.rejected_letter = r.letter;
  s.evaluations = r.evaluations;
  if (r.status == SCORE_LAMBDA_OK) {
    s.p.assign(r.p, r.p + r.n);
    s.q.assign(r.q, r.q + r.n);
    s.relative_entropy = r.relative_entropy;
    s.expected_score = r.expected_score;
  }
  s.candidates_found = r.candidates_found;
  for (int c = 0; c < r.n_candidates; c++) {
    const score_lambda_candidate &from = r.candidates[c];
    Candidate to;
    to.lambda = from.lambda;
    to.inverse_sum = from.inverse_sum;
    if (from.side == SCORE_LAMBDA_SIDE_POLE) {
      to.kind = Candidate::Kind::pole;
    } else if (from.side == SCORE_LAMBDA_SIDE_STALLED) {
      to.kind = Candidate::Kind::stalled;
    } else {
      to.letter = from.letter;
      to.side = from.side;
      to.probability = from.probability;
    }
    int length = score_lambda_describe_candidate(&from, letters, nullptr, 0);
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
    score_lambda_describe_candidate(&from, letters, text.data(), text.size());
    to.description = text.data();
    s.candidates.push_back(std::move(to));
  }
  return s;
}

inline Statistics statistics_of(const score_lambda_statistics_result &r) {
  Statistics s;
  s.status = static_cast<StatisticsStatus>(r.status);
  s.message = r.message;
  const bool found = r.status == SCORE_LAMBDA_STATISTICS_OK ||
                     r.status == SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K;
  if (found) {
    s.lambda = r.lambda;
    s.entropy = r.entropy;
    s.entropy_bits = r.entropy_bits;
  }
  if (r.status == SCORE_LAMBDA_STATISTICS_OK) {
    s.k = r.k;
    s.sigma = r.sigma;
  }
  if (r.delta > 0) s.delta = r.delta;
  s.expected_score = r.expected_score;
  s.sigma_terms = r.sigma_terms;
  s.sigma_bound = r.sigma_bound;
  return s;
}

}  // namespace detail

// The library's version ("MAJOR.MINOR.PATCH"); SCORE_LAMBDA_VERSION_STRING
// is this header's.
inline std::string version() { return score_lambda_version(); }

// Solves the n x n row-major matrix at `scores`. Throws Error for input the
// library refuses (bad_input: n outside 1..SCORE_LAMBDA_MAX_ALPHABET, a NaN
// or +inf score, letter names that do not match n) and for refused storage
// (no_memory), and whatever the progress callable threw. Reentrant, as score_lambda_solve_with is.
inline Solution solve(const double *scores, std::size_t n, const Settings &settings = {}) {
  const int size = detail::alphabet_size(n);
  detail::check_letters(settings.letters, size, false);
  detail::ConfigBridge bridge(settings);
  score_lambda_result r;
  score_lambda_solve_with(scores, size, bridge.config(), &r);
  bridge.rethrow();
  if (r.status == SCORE_LAMBDA_BAD_INPUT || r.status == SCORE_LAMBDA_NO_MEMORY)
    throw Error(static_cast<Status>(r.status), r.message);
  return detail::solution(r, settings, bridge.letters());
}

// Solves the square matrix of `scores` (n * n values, row-major).
inline Solution solve(const std::vector<double> &scores, const Settings &settings = {}) {
  const int n = detail::square_side(scores.size(), "scores");
  return solve(scores.data(), static_cast<std::size_t>(n), settings);
}

// Solves every matrix (each n * n values, row-major; sizes may differ), up
// to settings.threads at once; element k is what solve gives for matrix k
// alone, or status cancelled when a stop came before it began. Throws Error
// when a matrix is refused or storage for it was (its index in the message,
// no result kept), and whatever the progress callable threw.
inline std::vector<Solution> solve_many(const std::vector<std::vector<double>> &matrices,
                                        const Settings &settings = {}) {
  std::vector<const double *> pointers;
  std::vector<int> sizes;
  int largest = 0;
  for (std::size_t k = 0; k < matrices.size(); k++) {
    int n = detail::square_side(matrices[k].size(), "matrix " + std::to_string(k));
    pointers.push_back(matrices[k].data());
    sizes.push_back(n);
    if (n > largest) largest = n;
  }
  detail::check_letters(settings.letters, largest, true);
  detail::ConfigBridge bridge(settings);
  std::vector<score_lambda_result> results(matrices.size());
  score_lambda_solve_many(pointers.data(), sizes.data(), static_cast<int>(matrices.size()),
                          bridge.config(), results.data());
  bridge.rethrow();
  std::vector<Solution> solutions;
  for (std::size_t k = 0; k < results.size(); k++) {
    if (results[k].status == SCORE_LAMBDA_BAD_INPUT || results[k].status == SCORE_LAMBDA_NO_MEMORY)
      throw Error(static_cast<Status>(results[k].status),
                  "matrix " + std::to_string(k) + ": " + results[k].message);
    solutions.push_back(detail::solution(results[k], settings, bridge.letters()));
  }
  return solutions;
}

// Lambda, H and K of the n x n row-major `scores` when the first letter of
// a pair has frequency p[i] and the second q[j] (n = p.size() = q.size());
// `letters` name the letters in messages (empty: by index). Throws Error
// (bad_input, the library's message) for input it refuses and (no_memory)
// for refused storage; the other statuses come back in Statistics::status.
inline Statistics statistics(const std::vector<double> &scores, const std::vector<double> &p,
                             const std::vector<double> &q,
                             const std::vector<std::string> &letters = {}) {
  const int n = detail::square_side(scores.size(), "scores");
  detail::check_pair_sizes(p, q, n, "frequencies");
  detail::check_letters(letters, n, false);
  Settings settings;
  settings.letters = letters;
  detail::ConfigBridge bridge(settings);
  score_lambda_statistics_result r;
  score_lambda_statistics_result_init(&r);
  score_lambda_statistics(scores.data(), n, p.data(), q.data(), bridge.config(), &r);
  if (r.status == SCORE_LAMBDA_STATISTICS_BAD_INPUT) throw Error(Status::bad_input, r.message);
  if (r.status == SCORE_LAMBDA_STATISTICS_NO_MEMORY) throw Error(Status::no_memory, r.message);
  return detail::statistics_of(r);
}

// Gapped lambda, K and H of the n x n row-major whole-number `scores` with
// gaps of length k costing gap_open + gap_extend * k, for letters drawn
// from p (first sequence) and q (second), by simulation. Throws Error
// (bad_input, the library's message) for input it refuses and (no_memory)
// when the tables cannot be had, and whatever the progress callable threw;
// the other statuses come back in GappedStatistics::status (cancelled when
// the callable returned false).
inline GappedStatistics gapped_statistics(const std::vector<double> &scores,
                                          const std::vector<double> &p,
                                          const std::vector<double> &q, double gap_open,
                                          double gap_extend,
                                          const GappedSettings &settings = {}) {
  const int n = detail::square_side(scores.size(), "scores");
  detail::check_pair_sizes(p, q, n, "frequencies");
  detail::check_letters(settings.letters, n, false);
  const std::vector<const char *> names = detail::letter_pointers(settings.letters);
  score_lambda_gapped_config config;
  score_lambda_gapped_config_init(&config);
  config.seed = settings.seed;
  config.threads = settings.threads;
  if (settings.precision_lambda != 0) config.precision_lambda = settings.precision_lambda;
  if (settings.precision_k != 0) config.precision_k = settings.precision_k;
  config.max_cells = settings.max_cells;
  config.max_seconds = settings.max_seconds;
  config.cutoff_scale = settings.cutoff_scale;
  config.table_length = settings.table_length;
  config.estimator = settings.level_splitting ? SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING
                      : settings.drift_fit        ? SCORE_LAMBDA_GAPPED_DRIFT_FIT
                                                  : SCORE_LAMBDA_GAPPED_CUTOFF_COUNT;
  config.letters = names.empty() ? nullptr : names.data();
  detail::ProgressBridge progress(settings.progress);
  progress.install(&config);
  score_lambda_gapped_result r;
  score_lambda_gapped_result_init(&r);
  score_lambda_gapped_statistics(scores.data(), n, p.data(), q.data(), gap_open, gap_extend,
                                 &config, &r);
  progress.rethrow();
  if (r.status == SCORE_LAMBDA_GAPPED_BAD_INPUT) throw Error(Status::bad_input, r.message);
  if (r.status == SCORE_LAMBDA_GAPPED_NO_MEMORY) throw Error(Status::no_memory, r.message);
  GappedStatistics g;
  g.status = static_cast<GappedStatus>(r.status);
  g.message = r.message;
  if (r.lambda > 0) {
    g.lambda = r.lambda;
    g.lambda_error = r.lambda_error;
    g.k = r.k;
    g.k_error = r.k_error;
    if (r.entropy > 0) {
      g.entropy = r.entropy;
      g.entropy_error = r.entropy_error;
    }
  }
  if (r.cutoff > 0) {
    g.cutoff = r.cutoff;
    g.cutoff_scale = r.cutoff_scale;
  }
  if (r.cutoff_needed > 0) g.cutoff_needed = r.cutoff_needed;
  if (r.fit_cutoff > 0) g.fit_cutoff = r.fit_cutoff;
  g.cutoff_low = r.cutoff_low != 0;
  g.ungapped_lambda = r.ungapped_lambda;
  g.growth = r.growth;
  g.islands = r.islands;
  g.cells = r.cells;
  g.batches = r.batches;
  g.table_length = r.table_length;
  g.replicates = r.replicates;
  g.split_cells = r.split_cells;
  g.seconds = r.seconds;
  return g;
}

// The joint pair probabilities (n * n, row-major) of `scores` at `lambda`
// with letter probabilities p and q: (exp(lambda s[i][j]) p[i]) q[j].
// Throws Error (bad_input) for sizes that disagree, a lambda that is not
// finite, or a NaN or +inf score.
inline std::vector<double> joint(const std::vector<double> &scores, double lambda,
                                 const std::vector<double> &p, const std::vector<double> &q) {
  const int n = detail::square_side(scores.size(), "scores");
  detail::check_pair_sizes(p, q, n, "probabilities");
  std::vector<double> out(scores.size());
  if (score_lambda_joint(scores.data(), n, lambda, p.data(), q.data(), out.data()) !=
      SCORE_LAMBDA_OK)
    throw Error(Status::bad_input, "joint: a lambda that is not finite, or a score that is NaN "
                                   "or +inf");
  return out;
}

// The joint pair probabilities at a solution's lambda, p and q; throws
// Error when the solution has no lambda.
inline std::vector<double> joint(const std::vector<double> &scores, const Solution &solution) {
  if (!solution.lambda || solution.p.empty())
    throw Error(Status::bad_input, "joint: the solution has no lambda (" + solution.message + ")");
  return joint(scores, *solution.lambda, solution.p, solution.q);
}

// The inverse sum of exp(lambda S) and its determinant at `lambda`. Throws
// Error: bad_input for a matrix that is not square or has a NaN or +inf
// score, or a lambda that is not finite; fatal when a row of exp(lambda S)
// underflows to zero.
inline Evaluation evaluate(const std::vector<double> &scores, double lambda) {
  const int n = detail::square_side(scores.size(), "scores");
  Evaluation e;
  score_lambda_status status =
      score_lambda_evaluate(scores.data(), n, lambda, &e.inverse_sum, &e.determinant);
  if (status != SCORE_LAMBDA_OK)
    throw Error(static_cast<Status>(status),
                std::string("evaluate at lambda ") + std::to_string(lambda) + ": " +
                    score_lambda_status_message(status));
  return e;
}

// The bit score (lambda S - ln K) / ln 2 of a raw score. Throws Error
// (bad_input) when lambda or k is not a positive finite number or the score
// is not finite.
inline double bit_score(double lambda, double k, double score) {
  double bits = score_lambda_bit_score(lambda, k, score);
  if (std::isnan(bits))
    throw Error(Status::bad_input, "bit score: lambda and K must be positive and finite, the "
                                   "score finite");
  return bits;
}

// The E-value K m n exp(-lambda S) of a raw score in a search space of m
// and n letters. Throws Error (bad_input) when lambda, k, m or n is not a
// positive finite number or the score is not finite.
inline double evalue(double lambda, double k, double score, double m, double n) {
  double e = score_lambda_evalue(lambda, k, score, m, n);
  if (std::isnan(e))
    throw Error(Status::bad_input, "E-value: lambda, K and the lengths m and n must be positive "
                                   "and finite, the score finite");
  return e;
}

namespace detail {

// Lambda and K of a result that may lack them; throws Error (bad_input)
// naming `use` and the result's message when it does.
inline std::pair<double, double> figures(const std::optional<double> &lambda,
                                         const std::optional<double> &k,
                                         const std::string &message, const char *use) {
  if (!lambda || !k)
    throw Error(Status::bad_input, std::string(use) + ": no lambda and K (" + message + ")");
  return {*lambda, *k};
}

}  // namespace detail

inline double Statistics::bit_score(double score) const {
  auto [l, kk] = detail::figures(lambda, k, message, "bit score");
  return score_lambda::bit_score(l, kk, score);
}

inline double Statistics::evalue(double score, double m, double n) const {
  auto [l, kk] = detail::figures(lambda, k, message, "E-value");
  return score_lambda::evalue(l, kk, score, m, n);
}

inline double GappedStatistics::bit_score(double score) const {
  auto [l, kk] = detail::figures(lambda, k, message, "bit score");
  return score_lambda::bit_score(l, kk, score);
}

inline double GappedStatistics::evalue(double score, double m, double n) const {
  auto [l, kk] = detail::figures(lambda, k, message, "E-value");
  return score_lambda::evalue(l, kk, score, m, n);
}

}  // namespace score_lambda

#endif
