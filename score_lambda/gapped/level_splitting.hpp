// Lambda of gapped alignment by multilevel splitting of the best score of
// alignments from one start.
//
// Align two random sequences globally from a common start (0, 0) with the
// recurrence of gapped/island_kernel.hpp without its 0 (paths may go below
// the start), and let M be the best score of any cell. In the local
// (logarithmic) regime P(M >= y) ~ C exp(-lambda y) with the lambda of the
// local scores: a local alignment of score y is such a path from its own
// start, and an island's peak is the best score of the paths from its
// origin. The rare event M >= y is reached by splitting (Kahn and Harris
// 1951; Glasserman, Heidelberger, Shahabuddin and Zajic, Oper. Res. 47:585,
// 1999): a population of `walkers` alignments grows a square layer at a
// time (the cells with max(i, j) = k, which need one new letter of each
// sequence); those whose best score reaches the next level y_l = l step are
// kept, the rest dropped, and the survivors are resampled back to `walkers`
// copies (systematic resampling by weight), each going on with letters of
// its own. The share kept at level l estimates P(M >= y_l | M >= y_{l-1});
// their product, P(M >= y_l), without bias. Far above the start the
// entrance states settle and the shares to a constant exp(-lambda step),
// so lambda is the slope of -ln P(M >= y) over the levels from `first_used`
// on.
//
// Two devices keep the work per walker small without bias:
//  - roulette: a walker whose layer falls roulette_step further below the
//    level before the one it reaches for survives with probability 1/2 and
//    doubles its weight (so a walker far below the level, which would
//    rarely come back, is mostly dropped early);
//  - cells more than `drop` below the walker's best score are dropped (a
//    path that climbs back from there is a rarer event by exp(-lambda
//    drop), some 1e-6 at the default).
//
// A replicate is one such population from the start to the top level; its
// shares depend on the seed and its number alone. Lambda's standard error
// is the jackknife over replicates, which carries the dependence between
// the levels of a replicate (the walkers of one level descend from few of
// an earlier one).
#pragma once

#include <cstdint>
#include <vector>

#include "gapped/island_kernel.hpp"
#include "gapped/random.hpp"

namespace gapped {

struct SplitPlan {
  const Scoring *scoring = nullptr;
  const LetterSampler *first = nullptr;   // letters of the first sequence (p)
  const LetterSampler *second = nullptr;  // letters of the second sequence (q)
  std::uint64_t seed = 0;
  int level_step = 1;     // scores between levels (a multiple of the peaks' span)
  int levels = 1;         // the top level
  int first_used = 0;     // lambda from the shares of levels first_used + 1 .. levels
  int walkers = 1;        // population of each level
  int roulette_step = 0;  // 0: no roulette
  int drop = 1;           // cells this far below a walker's best are dropped
  std::int64_t max_cells = 0;  // a replicate stops, incomplete, past this many cells (> 0)
};

// One replicate: share[l - 1] is the weighted share of level l-1's
// walkers that reached level l (0 from the level where none did on).
struct SplitReplicate {
  std::vector<double> share;
  std::int64_t cells = 0;
  bool complete = true;  // false: stopped at max_cells
};

// Runs replicates begin .. end-1 (replicate r from the seed's stream r) on
// up to `threads` threads into out[r - begin]. Throws std::bad_alloc.
void run_replicates(const SplitPlan &plan, std::uint64_t begin, std::uint64_t end, int threads,
                    std::vector<SplitReplicate> &out);

struct SplitEstimate {
  bool valid = false;  // two complete replicates or more, and walkers at every level of
                       // each jackknife sample
  double lambda = 0, lambda_error = 0;
};

// Lambda (in score units) from the replicates' shares pooled level by
// level, with the delete-one jackknife over the replicates.
SplitEstimate estimate_split(const std::vector<SplitReplicate> &replicates,
                             const SplitPlan &plan);

}  // namespace gapped
