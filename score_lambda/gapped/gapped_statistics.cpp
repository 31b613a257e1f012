// score_lambda_gapped_statistics: lambda and K of gapped local alignment by
// the island method (Olsen, Bundschuh and Hwa, ISMB 1999; Altschul,
// Bundschuh, Olsen and Hwa, Nucleic Acids Res. 29:351, 2001).
//
// In the logarithmic regime the best local score S of two random sequences
// of lengths m and n follows P(S >= x) ~ 1 - exp(-K m n exp(-lambda x)).
// The islands of the local-alignment table (gapped/island_kernel.hpp)
// have peaks whose number per cell at or above c is about K exp(-lambda c),
// so the tail of the peaks gives lambda and their density K
// (gapped/tail_estimate.hpp). What this file adds is the plan of the run:
//  - the input check, and the ungapped lambda of the same scores (an upper
//    bound of the gapped one) from score_lambda_statistics;
//  - the scores and gap costs divided by their common divisor, so that the
//    peaks lie on the lattice of span 1 that the geometric fit assumes;
//    where the scores alone lie on a coarser lattice, the tail is taken in
//    blocks of its span (gapped/tail_estimate.hpp), since peaks of
//    alignments without gaps keep to it;
//  - the locality check: the mean best score of 4L x 4L tables against
//    that of L x L tables; it grows like ln L when the scoring is local and
//    like L when it is not (the islands merge into one per table);
//  - the cutoff c, where lambda c is about the config's scale (11 by
//    default, where the drift of lambda(c) with c, which settles roughly
//    like exp(-0.75 lambda c), is below 0.1 %), found from the data as the
//    run goes on;
//  - margins of about 4 c at each edge of each table: islands starting
//    there are not counted, so that no counted island is cut off by the far
//    edges and none near the first row or column is spared the competition
//    of the islands that would lie before it;
//  - with the drift fit asked for, lambda and K from the islands above the
//    cutoffs from 6/11 to 10/11 of the cutoff instead (the same tables),
//    and the count above the cutoff where the drift misfits or stays
//    unfixed;
//  - H from the lengths of the alignments of the islands above the cutoff;
//  - rounds of 16 batches (the last one cut to the work limit or to the
//    time left, but at least 4 batches in all; the threads run on into the
//    next round while one is weighed) until the jackknife standard errors
//    of lambda and K reach the precision asked, or a limit.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "entries/entry_support.hpp"
#include "gapped/batches.hpp"
#include "gapped/entropy_estimate.hpp"
#include "gapped/level_splitting.hpp"
#include "gapped/tail_estimate.hpp"
#include "score_lambda/score_lambda.h"

namespace {

using gapped::BatchPlan;
using gapped::BatchTally;
using gapped::PeakCounts;

constexpr double kDefaultCutoffScale = SCORE_LAMBDA_GAPPED_DEFAULT_CUTOFF_SCALE;
// The drift fit's window of cutoffs, in shares of the cutoff: lambda c from
// about 6 to 10 at the default cutoff scale 11 (from 4.5 to 9 the single
// rate undershoots: the drift decays faster towards the top of that window
// than one rate says, and the fit came out 1-1.5 % low). The tables are those of
// the cutoff count, so that a run whose drift does not fit goes on as one.
constexpr double kFitLowShare = 6.0 / 11;
constexpr double kFitHighShare = 10.0 / 11;
// Cutoff scales taken: below 2 the geometric fit is far off, above 30 the
// islands are too rare to count.
constexpr double kMinCutoffScale = 2;
constexpr double kMaxCutoffScale = 30;
// Islands are recorded from a peak where (ungapped) lambda times the peak is
// this, or kRecordShare of the cutoff scale when that is lower: below any
// cutoff the run can choose, since the gapped lambda is at most the
// ungapped one, and high enough that few cells reach it.
constexpr double kRecordScale = 8;
constexpr double kRecordShare = 0.7;
// Margins and table side, in cutoffs: a counted island's peak lies well
// within kMarginPerCutoff * c of its origin, and the counted area is
// (1 - 2 / kLengthPerMargin)^2 of each table.
constexpr double kMarginPerCutoff = 4;
constexpr int kLengthPerMargin = 18;
constexpr int kMinTableLength = 128;
constexpr int kMaxTableLength = 40000;  // (length + 1)^2 origins fit in 31 bits
// The longest side chosen from the cutoff (a caller may give up to
// kMaxTableLength): its rows stay within a core's cache.
constexpr int kMaxChosenLength = 8192;
constexpr int kMaxThreads = 256;
// The work limit handed to the ungapped statistics, which are asked for
// lambda alone: any series for K needs more than this.
constexpr long long kUngappedLambdaOnly = 1;
// Batches of one round: the run stops only at the end of a round, so that
// where it stops does not depend on the number of threads.
constexpr std::int64_t kBatchesPerRound = 16;
// Batches run whatever the work limit: the fewest a jackknife can use.
constexpr std::int64_t kMinBatches = 4;
// The locality check: kLocalityBatches batches of side kLocalitySide and of
// 4 * kLocalitySide. Local scoring raises the mean best score by a factor
// of about 1.2-1.6 (ln of the area); above kMaxLocalGrowth the best score
// grows like the length.
constexpr int kLocalitySide = 256;
constexpr int kLocalityBatches = 2;
constexpr double kMaxLocalGrowth = 2.2;
// The scale of the first, rough lambda.
constexpr double kPilotScale = 6;
// A cutoff is trusted when lambda times it is at least this share of the
// cutoff scale (the estimate's own noise moves lambda c by a few tenths);
// a run stopped below it keeps its figures but flags them: at lambda c of
// about 7 the count overstates lambda by about 2 % and K by about 20 %.
constexpr double kTrustedCutoffShare = 0.9;
// At the transition between local and global scoring lambda(c) falls
// towards 0 as c grows and the islands grow without bound: when lambda at
// the cutoff reached is below this share of the ungapped lambda and the
// cutoff it asks for needs margins beyond what the tables hold, the
// verdict is NOT_LOCAL rather than a figure.
constexpr double kTransitionShare = 0.25;
// Stream bases of the locality tables (the run's own batches start at 0).
constexpr std::uint64_t kLocalityStreams = std::uint64_t{1} << 60;
// Level splitting (gapped/level_splitting.hpp), in units of 1 / lambda
// with lambda the pilot's (or the ungapped one, an upper bound of the
// gapped one, when it is lower): levels kSplitLevelScale apart (each
// reached by about a third of the walkers), up to kSplitTopScale; lambda
// from the levels above kSplitBurnScale (and above the first
// kSplitFirstLevels), where the walkers' states have settled (from 2.4 on,
// DNAFULL's lambda in the ungapped limit came out 0.14 % low: its peaks
// oscillate with the score at first); a roulette each kSplitRouletteScale
// a walker falls below the level before; cells dropped kSplitDropScale
// below a walker's best (a path climbs back from there about once in a
// million times: at 8 the drop made lambda 1.7 % high, from 12 on no change
// showed). The level step and roulette step gave the best precision per
// second among their neighbours on BLOSUM62 11/1.
constexpr double kSplitLevelScale = 1.1;
constexpr double kSplitTopScale = 38;
constexpr double kSplitBurnScale = 6;
constexpr int kSplitFirstLevels = 2;
constexpr double kSplitRouletteScale = 1.1;
constexpr double kSplitDropScale = 14;
constexpr int kSplitWalkers = 250;
// Replicates of a round, and the fewest a run takes (the jackknife's error
// is itself rough from fewer).
constexpr std::int64_t kSplitReplicatesPerRound = 8;
constexpr std::int64_t kMinSplitReplicates = 16;
// The splitting's shares of the run's time and work limits; K's tables
// have the rest.
constexpr double kSplitTimeShare = 0.8;
constexpr double kSplitWorkShare = 0.5;
// K at cutoff c carries c times lambda's error: the splitting runs until
// that is at most this share of K's precision (and lambda's own is met).
constexpr double kSplitKShare = 0.7;
// K's tables after level splitting run only as long as K needs, which may
// be a few hundred islands: too few for H (lambda over a slope, whose
// errors from a hundred islands came out several times too small). H is
// given from this many on.
constexpr std::int64_t kMinSplitEntropyIslands = 1000;

// Level splitting's cutoff for K at K's relative precision pk (<= 0: none
// asked): lambda c = kSplitCutoffScale at the default 5 %, where K(c) with
// the exact lambda is about 1.5 % high for BLOSUM62 11/1 (8.5 % at 6, 3.9 %
// at 7, 1.7 % at 8, 0.8 % at 9), higher for finer precisions by
// ln(5 % / pk) / kSplitDriftRate (K(c) settles like exp(-0.75 lambda c)),
// so that the cutoff's bias stays about 0.3 pk; at most the count's 11.
constexpr double kSplitCutoffScale = 8.5;
constexpr double kSplitDriftRate = 0.75;
double split_cutoff_scale(double pk) {
  if (!(pk > 0)) return kDefaultCutoffScale;
  const double finer = std::log(std::max(1.0, SCORE_LAMBDA_GAPPED_DEFAULT_PRECISION_K / pk));
  return std::min(kDefaultCutoffScale, kSplitCutoffScale + finer / kSplitDriftRate);
}

struct Settings {
  score_lambda_gapped_config c;
  double cutoff_scale = kDefaultCutoffScale;
  bool fitted = false;
  bool splitting = false;
  std::int64_t max_cells = SCORE_LAMBDA_GAPPED_DEFAULT_MAX_CELLS;
  int threads = 1;
};

#define GAPPED_CONFIG_COVERS(config, field)                                  \
  ((config)->size >= offsetof(score_lambda_gapped_config, field) + \
                         sizeof(score_lambda_gapped_config::field))

// The caller's settings as far as its size reaches; the rest default.
Settings read_settings(const score_lambda_gapped_config *config) {
  Settings s;
  score_lambda_gapped_config_init(&s.c);
  if (config != nullptr) {
    if (GAPPED_CONFIG_COVERS(config, seed)) s.c.seed = config->seed;
    if (GAPPED_CONFIG_COVERS(config, threads)) s.c.threads = config->threads;
    if (GAPPED_CONFIG_COVERS(config, precision_lambda))
      s.c.precision_lambda = config->precision_lambda;
    if (GAPPED_CONFIG_COVERS(config, precision_k)) s.c.precision_k = config->precision_k;
    if (GAPPED_CONFIG_COVERS(config, max_cells)) s.c.max_cells = config->max_cells;
    if (GAPPED_CONFIG_COVERS(config, max_seconds)) s.c.max_seconds = config->max_seconds;
    if (GAPPED_CONFIG_COVERS(config, cutoff_scale)) s.c.cutoff_scale = config->cutoff_scale;
    if (GAPPED_CONFIG_COVERS(config, table_length)) s.c.table_length = config->table_length;
    if (GAPPED_CONFIG_COVERS(config, letters)) s.c.letters = config->letters;
    if (GAPPED_CONFIG_COVERS(config, progress)) s.c.progress = config->progress;
    if (GAPPED_CONFIG_COVERS(config, progress_data)) s.c.progress_data = config->progress_data;
    if (GAPPED_CONFIG_COVERS(config, estimator)) s.c.estimator = config->estimator;
  }
  s.fitted = s.c.estimator == SCORE_LAMBDA_GAPPED_DRIFT_FIT;
  s.splitting = s.c.estimator == SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING;
  if (s.splitting) s.cutoff_scale = split_cutoff_scale(s.c.precision_k);
  if (s.c.cutoff_scale > 0) s.cutoff_scale = s.c.cutoff_scale;
  if (s.c.max_cells > 0) s.max_cells = s.c.max_cells;
  s.threads = std::max(1, std::min(kMaxThreads, s.c.threads));
  return s;
}

#undef GAPPED_CONFIG_COVERS

// A whole number within `limit` in magnitude.
bool whole_within(double x, double limit) {
  return std::isfinite(x) && x == std::floor(x) && std::fabs(x) <= limit;
}

// The checks the statistics entry does not make: whole scores and gap
// costs in range, a config size and settings in range. False with the
// message written at the first fault.
bool valid_gapped_input(const double *scores, int n, double gap_open, double gap_extend,
                        const score_lambda_gapped_config *config, const Settings &s,
                        score_lambda_gapped_result &r) {
  if (config != nullptr && config->size < offsetof(score_lambda_gapped_config, seed)) {
    write_message(r.message, "config size %zu does not cover its fields", config->size);
    return false;
  }
  if (scores != nullptr && n >= 1 && n <= SCORE_LAMBDA_MAX_ALPHABET)
    for (int i = 0; i < n * n; i++)
      if (!whole_within(scores[i], SCORE_LAMBDA_GAPPED_MAX_SCORE)) {
        write_message(r.message,
                      "score at row %d, column %d is %g: gapped statistics take whole "
                      "numbers from -%d to %d",
                      i / n, i % n, scores[i], SCORE_LAMBDA_GAPPED_MAX_SCORE,
                      SCORE_LAMBDA_GAPPED_MAX_SCORE);
        return false;
      }
  if (!whole_within(gap_open, SCORE_LAMBDA_GAPPED_MAX_GAP_COST) || gap_open < 0) {
    write_message(r.message, "gap open cost is %g: a whole number from 0 to %d is needed",
                  gap_open, SCORE_LAMBDA_GAPPED_MAX_GAP_COST);
    return false;
  }
  if (!whole_within(gap_extend, SCORE_LAMBDA_GAPPED_MAX_GAP_COST) || gap_extend < 1) {
    write_message(r.message, "gap extension cost is %g: a whole number from 1 to %d is needed",
                  gap_extend, SCORE_LAMBDA_GAPPED_MAX_GAP_COST);
    return false;
  }
  if (s.c.table_length != 0 &&
      (s.c.table_length < kMinTableLength || s.c.table_length > kMaxTableLength)) {
    write_message(r.message, "table length %d is outside %d..%d (or 0: chosen)", s.c.table_length,
                  kMinTableLength, kMaxTableLength);
    return false;
  }
  if (!(s.cutoff_scale >= kMinCutoffScale && s.cutoff_scale <= kMaxCutoffScale)) {
    write_message(r.message, "cutoff scale %g is outside %g..%g (or <= 0: %g)", s.cutoff_scale,
                  kMinCutoffScale, kMaxCutoffScale, kDefaultCutoffScale);
    return false;
  }
  if (s.c.estimator != SCORE_LAMBDA_GAPPED_CUTOFF_COUNT &&
      s.c.estimator != SCORE_LAMBDA_GAPPED_DRIFT_FIT &&
      s.c.estimator != SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING) {
    write_message(r.message,
                  "estimator %d is none of %d (cutoff count), %d (drift fit) and %d (level "
                  "splitting)",
                  s.c.estimator, SCORE_LAMBDA_GAPPED_CUTOFF_COUNT, SCORE_LAMBDA_GAPPED_DRIFT_FIT,
                  SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING);
    return false;
  }
  if (std::isnan(s.c.precision_lambda) || std::isnan(s.c.precision_k) ||
      std::isnan(s.c.max_seconds)) {
    write_message(r.message, "a precision or the time limit is not a number");
    return false;
  }
  return true;
}

// Largest common divisor of the scores that have positive probability:
// every score of an alignment without gaps is a multiple of it.
int score_lattice(const double *scores, int n, const double *p, const double *q) {
  int g = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (p[i] > 0 && q[j] > 0) g = std::gcd(g, std::abs(static_cast<int>(scores[i * n + j])));
  return g;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Mean best score of the tables of `tallies`.
double mean_best(const std::vector<BatchTally> &tallies) {
  double sum = 0;
  for (const BatchTally &t : tallies)
    for (std::int32_t m : t.table_max) sum += m;
  return sum / (static_cast<double>(tallies.size()) * gapped::kLanes);
}

// Of `wanted` more units of work (batches, replicates), those the `left`
// seconds of a time limit allow at the pace so far (`done` units in
// `spent` seconds, done > 0): all of them when they fit or the pace is not
// known yet, else as many as fit but at least one.
std::int64_t units_in_time(std::int64_t wanted, std::int64_t done, double spent, double left) {
  const double per_unit = spent / static_cast<double>(done);
  if (!(per_unit > 0) || !(left < per_unit * static_cast<double>(wanted))) return wanted;
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(left / per_unit));
}

// Calls the config's progress callback, if any, with the cells done and
// `total`; true, with r's status and message set, when it asks to stop.
bool stop_asked(const Settings &s, long long total, score_lambda_gapped_result &r) {
  if (s.c.progress == nullptr || s.c.progress(r.cells, total, s.c.progress_data) == 0)
    return false;
  r.status = SCORE_LAMBDA_GAPPED_CANCELLED;
  write_message(r.message, "cancelled after %lld cells", r.cells);
  return true;
}

// The levels, walkers and devices of level splitting for peaks in blocks
// of `span`, in units of 1 / `unit` (a lambda at or above the gapped one),
// its replicates stopping past `max_cells` cells each.
gapped::SplitPlan split_plan(const BatchPlan &tables, double unit, int span,
                             std::int64_t max_cells) {
  auto scores_of = [&](double scale) {
    return std::max(1, gapped::score_at_most(std::ceil(scale / unit)));
  };
  gapped::SplitPlan p;
  p.scoring = tables.scoring;
  p.first = tables.first;
  p.second = tables.second;
  p.seed = tables.seed;
  p.level_step = gapped::on_span(scores_of(kSplitLevelScale), span);
  p.levels = std::max(4, gapped::score_at_most(std::ceil(kSplitTopScale / (unit * p.level_step))));
  p.first_used = std::max(kSplitFirstLevels,
                          gapped::score_at_most(std::ceil(kSplitBurnScale / (unit * p.level_step))));
  p.walkers = kSplitWalkers;
  p.roulette_step = scores_of(kSplitRouletteScale);
  p.drop = scores_of(kSplitDropScale);
  p.max_cells = std::max<std::int64_t>(1, max_cells);
  return p;
}

// Lambda by level splitting, in rounds of replicates until its relative
// error is at most `target` (<= 0: until a limit), the time share of the
// limit or the work share is spent, or the progress callback stops it
// (false, with r's status and message set). Adds the cells to r.
bool split_lambda(const gapped::SplitPlan &plan, double target, const Settings &s,
                  std::chrono::steady_clock::time_point start, gapped::SplitEstimate *e,
                  score_lambda_gapped_result &r) {
  const std::int64_t budget =
      static_cast<std::int64_t>(kSplitWorkShare * static_cast<double>(s.max_cells));
  const double time_limit = kSplitTimeShare * s.c.max_seconds;
  const double split_start = seconds_since(start);
  std::vector<gapped::SplitReplicate> replicates, round;
  for (bool done = false; !done;) {
    const std::int64_t have = static_cast<std::int64_t>(replicates.size());
    std::int64_t count = kSplitReplicatesPerRound;
    // Under a time limit a round takes only the replicates the time left
    // allows at the pace so far, but never fewer than the fewest in all.
    if (s.c.max_seconds > 0 && have > 0) {
      const double now = seconds_since(start);
      count = std::max(units_in_time(count, have, now - split_start, time_limit - now),
                       kMinSplitReplicates - have);
    }
    gapped::run_replicates(plan, static_cast<std::uint64_t>(have),
                           static_cast<std::uint64_t>(have + count), s.threads, round);
    bool complete = true;
    for (gapped::SplitReplicate &x : round) {
      r.cells += x.cells;
      r.split_cells += x.cells;
      complete = complete && x.complete;
      replicates.push_back(std::move(x));
    }
    r.replicates = static_cast<long long>(replicates.size());
    *e = gapped::estimate_split(replicates, plan);
    const bool enough = static_cast<std::int64_t>(replicates.size()) >= kMinSplitReplicates;
    const bool met = target > 0 && e->valid && e->lambda_error <= target * e->lambda;
    const bool out_of_time = s.c.max_seconds > 0 && seconds_since(start) >= time_limit;
    done = !complete || (enough && (met || out_of_time || r.split_cells >= budget));
    if (s.c.progress != nullptr) {
      double needed = static_cast<double>(s.max_cells);
      if (target > 0 && e->valid) {
        const double ratio = e->lambda_error / (target * e->lambda);
        needed = std::min(needed, static_cast<double>(r.cells) * std::max(1.0, ratio * ratio));
      }
      if (stop_asked(s, static_cast<long long>(needed), r)) return false;
    }
  }
  return true;
}

// The run on valid input, in lattice units, with the tail in blocks of
// `span`; fills r (lambda and cutoff scaled back by `divisor`).
void simulate(const gapped::Scoring &scoring, int divisor, int span,
              const gapped::LetterSampler &first,
              const gapped::LetterSampler &second, double ungapped_lambda, const Settings &s,
              std::chrono::steady_clock::time_point start, score_lambda_gapped_result &r) {
  const double lambda_u = ungapped_lambda * divisor;  // in lattice units
  BatchPlan plan;
  plan.scoring = &scoring;
  plan.first = &first;
  plan.second = &second;
  plan.seed = s.c.seed;
  plan.kernel = gapped::best_kernel();
  plan.threads = s.threads;
  // The drift fit records from the bottom of its window (the gapped lambda
  // is at most the ungapped one, so this is at or below it).
  const double record_scale = s.fitted ? kFitLowShare * s.cutoff_scale
                                       : std::min(kRecordScale, kRecordShare * s.cutoff_scale);
  plan.geometry.record_from =
      std::max(1, gapped::score_at_most(std::floor(record_scale / lambda_u)));

  // The locality check, on tables without margins.
  std::vector<BatchTally> small, large;
  plan.geometry.margin = 0;
  plan.geometry.length = kLocalitySide;
  plan.stream_base = kLocalityStreams;
  gapped::run_batches(plan, 0, kLocalityBatches, small);
  plan.geometry.length = 4 * kLocalitySide;
  plan.stream_base = kLocalityStreams * 2;
  gapped::run_batches(plan, 0, kLocalityBatches, large);
  r.cells = kLocalityBatches * (gapped::batch_cells({kLocalitySide, 0, 1}) +
                                gapped::batch_cells({4 * kLocalitySide, 0, 1}));
  const double small_best = mean_best(small), large_best = mean_best(large);
  r.growth = small_best > 0 ? large_best / small_best : 0;
  if (!(r.growth <= kMaxLocalGrowth)) {
    r.status = SCORE_LAMBDA_GAPPED_NOT_LOCAL;
    write_message(r.message,
                  "not local: the mean best score grows from %.1f to %.1f (x%.2f) as the tables "
                  "grow from %d to %d letters a side; local scoring gives about x1.2-1.6",
                  small_best * divisor, large_best * divisor, r.growth, kLocalitySide,
                  4 * kLocalitySide);
    return;
  }

  // A first cutoff from the large tables' islands: lambda where the
  // islands are many (at kPilotScale), which is somewhat above lambda at the
  // cutoff scale, so the cutoff it gives is somewhat low; the run's rounds
  // raise it.
  std::vector<PeakCounts> pilot;
  for (const BatchTally &t : large) pilot.push_back(t.counts);
  const int record_from = plan.geometry.record_from;
  int cutoff = gapped::on_span(gapped::score_at_most(std::ceil(s.cutoff_scale / lambda_u)), span);
  const int pilot_cutoff = gapped::on_span(
      std::max(record_from, gapped::score_at_most(std::ceil(kPilotScale / lambda_u))), span);
  gapped::TailEstimate rough =
      gapped::estimate_tail(pilot, record_from, pilot_cutoff,
                            static_cast<double>(gapped::batch_cells(plan.geometry)), span);
  if (rough.valid && rough.lambda < lambda_u)
    cutoff = gapped::on_span(gapped::score_at_most(std::ceil(s.cutoff_scale / rough.lambda)), span);

  // Level splitting gives lambda before any table of the run; the tables
  // then give K at the cutoff that lambda asks for.
  gapped::SplitEstimate split;
  bool split_met = true;
  if (s.splitting) {
    const double unit = std::max(kTransitionShare * lambda_u,
                                 rough.valid ? std::min(rough.lambda, lambda_u) : lambda_u);
    const gapped::SplitPlan split_run = split_plan(
        plan, unit, span,
        static_cast<std::int64_t>(kSplitWorkShare * static_cast<double>(s.max_cells)) /
            kMinSplitReplicates);
    double target = s.c.precision_lambda;
    if (s.c.precision_k > 0) {
      const double for_k = kSplitKShare * s.c.precision_k / s.cutoff_scale;
      target = target > 0 ? std::min(target, for_k) : for_k;
    }
    if (!split_lambda(split_run, target, s, start, &split, r)) return;
    if (!split.valid) {
      r.status = SCORE_LAMBDA_GAPPED_LIMIT_REACHED;
      write_message(r.message,
                    "level splitting: the walkers reached no estimate of lambda within the "
                    "limit of %lld cells",
                    static_cast<long long>(s.max_cells));
      return;
    }
    split_met = s.c.precision_lambda <= 0 ||
                split.lambda_error <= s.c.precision_lambda * split.lambda;
    cutoff = gapped::on_span(gapped::score_at_most(std::ceil(s.cutoff_scale / split.lambda)), span);
  }

  // The tables of the run.
  int margin = static_cast<int>(std::min<double>(kMaxChosenLength, std::ceil(kMarginPerCutoff * cutoff)));
  int length = s.c.table_length != 0
                   ? s.c.table_length
                   : std::min(kMaxChosenLength, std::max(kMinTableLength, kLengthPerMargin * margin));
  margin = std::min(margin, length / 4);
  plan.geometry.length = length;
  plan.geometry.margin = margin;
  plan.stream_base = 0;
  std::vector<PeakCounts> counts, extents;
  const double area = static_cast<double>(gapped::kLanes) * (length - 2 * margin) *
                      static_cast<double>(length - 2 * margin);
  const std::int64_t cells_per_batch = gapped::batch_cells(plan.geometry);
  const std::int64_t budget =
      std::max<std::int64_t>(kMinBatches, (s.max_cells - r.cells) / cells_per_batch);
  const bool targets = s.c.precision_lambda > 0 || s.c.precision_k > 0;
  r.table_length = length;
  r.margin = margin;
  // The highest cutoff whose margins the largest tables hold.
  const int held_cutoff = static_cast<int>(
      (s.c.table_length != 0 ? s.c.table_length : kMaxChosenLength) / (4 * kMarginPerCutoff));
  // The cutoff an estimate asks for.
  auto needed_cutoff = [&](const gapped::TailEstimate &t) {
    return gapped::on_span(gapped::score_at_most(std::ceil(s.cutoff_scale / t.lambda)), span);
  };
  // True, with the verdict in r, when the estimate `t` at `reached` says
  // the scoring is at the transition between local and global.
  auto at_transition = [&](const gapped::TailEstimate &t, int reached) {
    if (!t.valid || !(t.lambda < kTransitionShare * lambda_u) || needed_cutoff(t) <= held_cutoff)
      return false;
    r.status = SCORE_LAMBDA_GAPPED_NOT_LOCAL;
    r.batches = static_cast<long long>(counts.size());
    r.area = area * static_cast<double>(counts.size());
    r.cutoff = static_cast<double>(reached) * divisor;
    r.cutoff_scale = t.lambda * reached;
    r.cutoff_needed = static_cast<double>(needed_cutoff(t)) * divisor;
    r.islands = t.islands;
    write_message(r.message,
                  "at the transition between local and global: lambda = %.2g at the cutoff %g "
                  "(lambda c = %.1f) is %.0f%% of the ungapped %.3g, and the cutoff %g it asks "
                  "for (lambda c = %g) is beyond tables of %d; best score x%.2f from %d to %d",
                  t.lambda / divisor, r.cutoff, r.cutoff_scale, 100 * t.lambda / lambda_u,
                  ungapped_lambda, r.cutoff_needed, s.cutoff_scale,
                  s.c.table_length != 0 ? s.c.table_length : kMaxChosenLength, r.growth,
                  kLocalitySide, 4 * kLocalitySide);
    return true;
  };

  // The figures at the cutoff: the count above it, or the drift fit below
  // it; a fit that misses the drift's shape turns the run into a count, and
  // so does a coarse lattice (the fit takes every score of its window).
  int fit_low = 0;
  const bool coarse = s.fitted && span > 1;
  bool fitting = s.fitted && !coarse, misfit = false, unfixed = false;
  auto estimate = [&](int at) {
    if (s.splitting)
      return gapped::estimate_density(counts, record_from, at, area, split.lambda,
                                      split.lambda_error);
    gapped::TailEstimate plain = gapped::estimate_tail(counts, record_from, at, area, span);
    if (!fitting || !plain.valid) return plain;
    const int high = gapped::score_at_most(std::floor(kFitHighShare * at));
    fit_low = std::max(record_from, gapped::score_at_most(std::ceil(kFitLowShare * at)));
    if (fit_low >= high) return gapped::TailEstimate{};
    gapped::TailEstimate fit =
        gapped::estimate_fitted(counts, record_from, fit_low, high, area, plain.lambda);
    if (!fit.misfit) return fit;
    fitting = false;
    misfit = true;
    fit_low = 0;
    return plain;
  };

  std::vector<BatchTally> round;
  gapped::TailEstimate e;
  bool met = false, out_of_time = false;
  gapped::BatchStream stream(plan, budget);
  const double rounds_start = seconds_since(start);
  for (std::int64_t done = 0; done < budget && !met && !out_of_time;) {
    std::int64_t end = std::min(budget, done + kBatchesPerRound);
    // After level splitting a time limit may have little left: the first
    // round is the fewest batches, which set the pace.
    if (s.splitting && s.c.max_seconds > 0 && done == 0) end = std::min(budget, kMinBatches);
    // Under a time limit the round takes only the batches the time left
    // allows at the pace so far (a round of tables 8192 a side on one thread
    // takes seconds), but never fewer than one, nor than the fewest in all.
    if (s.c.max_seconds > 0 && done > 0) {
      const double now = seconds_since(start);
      end = std::max(done + units_in_time(end - done, done, now - rounds_start,
                                          s.c.max_seconds - now),
                     std::min(budget, kMinBatches));
    }
    round.clear();
    stream.take_through(end, &round);
    for (BatchTally &t : round) {
      counts.push_back(std::move(t.counts));
      extents.push_back(std::move(t.extents));
    }
    r.cells += (end - done) * cells_per_batch;
    done = end;
    const int previous = cutoff;
    if (!s.splitting)
      cutoff = gapped::choose_cutoff(counts, record_from, cutoff, area, s.cutoff_scale, span);
    if (cutoff > held_cutoff && cutoff > previous &&
        at_transition(gapped::estimate_tail(counts, record_from, previous, area, span), previous))
      return;
    e = estimate(cutoff);
    // The drift fit's jackknife needs its full number of groups before its
    // errors can stop the run: from a few groups the fitted rate's spread
    // is itself too rough to trust.
    auto meets = [&](const gapped::TailEstimate &t, bool fit) {
      return targets && t.valid && t.lambda * cutoff >= kTrustedCutoffShare * s.cutoff_scale &&
             (!fit || counts.size() >= gapped::kFitGroups) &&
             (s.c.precision_lambda <= 0 || t.lambda_error <= s.c.precision_lambda * t.lambda) &&
             (s.c.precision_k <= 0 || t.k_error <= s.c.precision_k * t.k);
    };
    met = meets(e, fitting);
    // After level splitting the tables give K alone: they stop once K meets
    // its precision (lambda's is settled), or, without a time limit to
    // spend, once more islands could not bring K's error below its share
    // from lambda (the splitting stopped at its work limit).
    if (s.splitting && targets && e.valid) {
      const double k_share = e.k_error / e.k, lambda_share = cutoff * e.lambda_error;
      const double count_share =
          std::sqrt(std::max(0.0, k_share * k_share - lambda_share * lambda_share));
      met = s.c.precision_k <= 0 || k_share <= s.c.precision_k ||
            (s.c.max_seconds <= 0 && lambda_share >= s.c.precision_k &&
             count_share <= lambda_share);
    }
    // A drift the islands have not fixed by the time the count above the
    // cutoff meets the precision (lambda(c) flat within its noise, as in the
    // ungapped limit) never stops the run: the count does.
    if (fitting && !e.valid) {
      gapped::TailEstimate plain = gapped::estimate_tail(counts, record_from, cutoff, area, span);
      if (meets(plain, false)) {
        e = plain;
        fitting = false;
        unfixed = true;
        met = true;
      }
    }
    out_of_time = s.c.max_seconds > 0 && seconds_since(start) >= s.c.max_seconds;
    if (s.c.progress != nullptr) {
      // The cells the precision asked for would need, from the errors so far.
      double needed = static_cast<double>(s.max_cells);
      if (targets && e.valid) {
        double ratio = 0;
        if (s.c.precision_lambda > 0)
          ratio = std::max(ratio, e.lambda_error / (s.c.precision_lambda * e.lambda));
        if (s.c.precision_k > 0) ratio = std::max(ratio, e.k_error / (s.c.precision_k * e.k));
        needed = std::min(needed, static_cast<double>(r.cells) * ratio * ratio);
      }
      long long total = static_cast<long long>(std::max(needed, static_cast<double>(r.cells)));
      if (stop_asked(s, total, r)) {
        r.batches = static_cast<long long>(counts.size());
        return;
      }
    }
  }
  r.batches = static_cast<long long>(counts.size());
  r.area = area * static_cast<double>(counts.size());
  r.cutoff = static_cast<double>(cutoff) * divisor;
  // A run that ends before its islands fix the drift gives the count above
  // the cutoff, and says so.
  if (fitting && !e.valid) {
    unfixed = true;
    fitting = false;
    e = gapped::estimate_tail(counts, record_from, cutoff, area, span);
  }
  if (fitting) r.fit_cutoff = static_cast<double>(fit_low) * divisor;
  if (!e.valid) {
    r.status = SCORE_LAMBDA_GAPPED_LIMIT_REACHED;
    write_message(r.message, "too few islands reach the cutoff %g within the limit of %lld cells",
                  r.cutoff, static_cast<long long>(s.max_cells));
    return;
  }
  if (at_transition(e, cutoff)) return;
  r.lambda = e.lambda / divisor;
  r.lambda_error = e.lambda_error / divisor;
  r.k = e.k;
  r.k_error = e.k_error;
  r.islands = e.islands;
  const gapped::EntropyEstimate h =
      gapped::estimate_entropy(counts, extents, record_from, cutoff, e.lambda, e.lambda_error);
  if (h.valid && (!s.splitting || e.islands >= kMinSplitEntropyIslands)) {
    r.entropy = h.entropy;
    r.entropy_error = h.error;
  }
  r.cutoff_scale = e.lambda * cutoff;
  r.cutoff_needed = static_cast<double>(std::max(cutoff, needed_cutoff(e))) * divisor;
  r.cutoff_low = r.cutoff_scale < kTrustedCutoffShare * s.cutoff_scale;
  if (s.splitting)
    met = met && split_met && (s.c.precision_k <= 0 || e.k_error <= s.c.precision_k * e.k);
  r.status = (met || !targets) && !r.cutoff_low ? SCORE_LAMBDA_GAPPED_OK
                                                : SCORE_LAMBDA_GAPPED_LIMIT_REACHED;
  if (r.cutoff_low)
    write_message(r.message,
                  "%s limit reached at the cutoff %g (lambda c = %.1f), below the %g (lambda c = "
                  "%g) the figures need: lambda = %.5g +- %.2g and K = %.4g +- %.2g carry its "
                  "bias",
                  out_of_time ? "time" : "work", r.cutoff, r.cutoff_scale, r.cutoff_needed,
                  s.cutoff_scale, r.lambda, r.lambda_error, r.k, r.k_error);
  else if (r.status == SCORE_LAMBDA_GAPPED_OK)
    write_message(r.message, "lambda = %.5g +- %.2g, K = %.4g +- %.2g from %lld islands%s",
                  r.lambda, r.lambda_error, r.k, r.k_error, r.islands,
                  s.splitting ? " above the cutoff (lambda by level splitting)"
                  : misfit    ? " (lambda(c) oscillates, no drift fit: counted above the cutoff)"
                  : unfixed ? " (too few islands to fix the drift: counted above the cutoff)"
                  : coarse  ? " (the scores lie on a coarser lattice than the gap costs, no "
                              "drift fit: counted above the cutoff)"
                  : fitting ? " (drift fitted)"
                            : "");
  else
    write_message(r.message,
                  "%s limit reached: lambda = %.5g +- %.2g (%.2g%%), K = %.4g +- %.2g (%.2g%%)%s",
                  out_of_time ? "time" : "work", r.lambda, r.lambda_error,
                  100 * r.lambda_error / r.lambda, r.k, r.k_error, 100 * r.k_error / r.k,
                  s.splitting ? "; lambda by level splitting"
                  : misfit    ? "; lambda(c) oscillates, no drift fit"
                  : unfixed ? "; too few islands to fix the drift, no drift fit"
                  : coarse  ? "; the scores lie on a coarser lattice than the gap costs, no drift "
                              "fit"
                            : "");
}

}  // namespace

extern "C" score_lambda_gapped_status score_lambda_gapped_statistics(
    const double *scores, int n, const double *p, const double *q, double gap_open,
    double gap_extend, const score_lambda_gapped_config *config, score_lambda_gapped_result *out) {
  if (out == nullptr ||
      out->size < offsetof(score_lambda_gapped_result, status) + sizeof out->status)
    return SCORE_LAMBDA_GAPPED_BAD_INPUT;
  const auto start = std::chrono::steady_clock::now();
  score_lambda_gapped_result r;
  score_lambda_gapped_result_init(&r);
  Settings s = read_settings(config);
  if (valid_gapped_input(scores, n, gap_open, gap_extend, config, s, r)) {
    // The checks of the ungapped entry (pointers, n, frequencies), and the
    // ungapped lambda.
    score_lambda_config names;
    score_lambda_config_init(&names);
    names.letters = s.c.letters;
    // Only the ungapped lambda is read here: K's series, seconds of work for
    // some scores, is left unsummed.
    names.max_statistics_work = kUngappedLambdaOnly;
    score_lambda_statistics_result u;
    score_lambda_statistics_result_init(&u);
    score_lambda_statistics_status us = score_lambda_statistics(scores, n, p, q, &names, &u);
    if (us == SCORE_LAMBDA_STATISTICS_OK || us == SCORE_LAMBDA_STATISTICS_OK_WITHOUT_K) {
      r.ungapped_lambda = u.lambda;
      gapped::Scoring scoring;
      const int o = static_cast<int>(gap_open + gap_extend), e = static_cast<int>(gap_extend);
      // Alignment scores are multiples of `divisor`; those without gaps, of
      // the scores' own lattice, `span` times as coarse.
      const int lattice = score_lattice(scores, n, p, q);
      const int divisor = std::gcd(lattice, std::gcd(o, e));
      const int span = std::max(1, lattice / divisor);
      scoring.n = n;
      scoring.open_extend = o / divisor;
      scoring.extend = e / divisor;
      for (int i = 0; i < n * n; i++)
        scoring.s.push_back(static_cast<std::int32_t>(scores[i]) / divisor);
      try {
        gapped::LetterSampler first(p, n), second(q, n);
        simulate(scoring, divisor, span, first, second, u.lambda, s, start, r);
      } catch (const std::bad_alloc &) {
        r.status = SCORE_LAMBDA_GAPPED_NO_MEMORY;
        r.lambda = -1;
        write_message(r.message, "out of memory for the simulated tables");
      }
    } else {
      r.status = us == SCORE_LAMBDA_STATISTICS_NON_NEGATIVE_EXPECTED
                     ? SCORE_LAMBDA_GAPPED_NOT_LOCAL
                 : us == SCORE_LAMBDA_STATISTICS_NO_POSITIVE_SCORE
                     ? SCORE_LAMBDA_GAPPED_NO_POSITIVE_SCORE
                     : SCORE_LAMBDA_GAPPED_BAD_INPUT;
      write_message(r.message, "%s", u.message);
    }
  }
  if (r.status != SCORE_LAMBDA_GAPPED_OK && r.status != SCORE_LAMBDA_GAPPED_LIMIT_REACHED)
    r.lambda = -1;
  r.seconds = seconds_since(start);
  r.size = out->size;
  std::memcpy(out, &r, std::min(out->size, sizeof r));
  return r.status;
}

extern "C" const char *score_lambda_gapped_status_message(score_lambda_gapped_status status) {
  switch (status) {
    case SCORE_LAMBDA_GAPPED_OK:
      return "gapped lambda and K found to the precision asked";
    case SCORE_LAMBDA_GAPPED_LIMIT_REACHED:
      return "gapped lambda and K: limit reached before the precision asked";
    case SCORE_LAMBDA_GAPPED_NOT_LOCAL:
      return "the scoring is not in the local regime";
    case SCORE_LAMBDA_GAPPED_NO_POSITIVE_SCORE:
      return "no positive score has positive probability";
    case SCORE_LAMBDA_GAPPED_BAD_INPUT:
      return "bad input";
    case SCORE_LAMBDA_GAPPED_NO_MEMORY:
      return "out of memory";
    case SCORE_LAMBDA_GAPPED_CANCELLED:
      return "cancelled";
  }
  return "unknown status";
}
