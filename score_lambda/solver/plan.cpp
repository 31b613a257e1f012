#include "solver/plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "kernels/evaluation_count.hpp"
#include "solver/grids_ahead.hpp"
#include "solver/solve_stop.hpp"
#include "interface/stages.hpp"

namespace {

// Cap on the smallest positive row and column maxima.
const double kMaxScoreCap = 1e11;
// Margin by which the bound exceeds the pure estimate ln(n - L) / M.
const double kBoundMargin = 1.1;
// The alphabets from which a bisection batch covers kMaxBisectionDepth
// midpoints (below: kMaxLanes).
const int kDeepBisectionAlphabet = 40;
// A determinant (plain or normalised) at or below this is negligible.
const double kDetNegligible = 1e-36;
// Most grid points a lazy root scan on threads evaluates ahead at once, and
// the groups per thread of its first hand-over (the root may lie there).
const int kAheadPoints = 4 * kWideScanBlock;
const int kAheadGroupsPerThread = 4;
// Groups of lanes of later grids each thread left free by the bisections a
// root scan makes ahead evaluates beside them: about the groups one such
// bisection evaluates (some six batches of two groups from 40 letters on,
// a dozen of one below).
const int kGroupsBesideBisection = 12;
// Ends of sign changes a root scan makes exact in one request: both ends
// of one sign change for each thread.
const int kMaxEndsMade = 2 * kMaxSolveThreads;
// Room for the zeros one scan records.
const int kMaxDetZeros = 5000;
// A scan that records at least N / kZeroShareDivisor zeros is rejected.
const int kZeroShareDivisor = 4;
// Added to the bound at the top of the last interval.
const double kLastIntervalNudge = 1e-36;
// The no-root record of an interval search.
const Lambda kNoRoot = {0, 1000000, -1};

// Largest width whose integer part still fits a 32-bit int.
const double kIntLimit = 2147483648.0;  // 2^31
// 2^63: the first double that a long long cannot hold.
const double kLongLongLimit = 9223372036854775808.0;

struct free_deleter {
  void operator()(double *block) const { std::free(block); }
};
using block_ptr = std::unique_ptr<double, free_deleter>;

// The grid's lambdas and values, n + 1 doubles each from the platform
// allocator; false (and nothing held) when either is refused. With
// `marked`, the values' block holds n + 1 more doubles after them, `marks`,
// one per value.
struct Grid {
  block_ptr lambdas, values;
  double *marks = nullptr;
  bool allocate(int n, bool marked = false) {
    std::size_t count = static_cast<std::size_t>(n) + 1;
    lambdas.reset(static_cast<double *>(std::malloc(count * sizeof(double))));
    values.reset(static_cast<double *>(std::malloc((marked ? 2 : 1) * count * sizeof(double))));
    if (values != nullptr) marks = values.get() + count;
    return lambdas != nullptr && values != nullptr;
  }
};

// A mark of a root scan's grid value that stands in for the evaluation's
// value - 1: it has its sign, and is neither 0 nor NaN, but its bits are
// not the evaluation's (exact values are marked kExactValue).
const double kStandIn = 1.0;
const double kExactValue = 0.0;

// True when a and b are both non-zero numbers of opposite signs.
bool opposite_signs(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

// |det| scaled by the growth exp((r_max + c_max) * lambda / 2) that the
// determinant of exp(lambda * S) shows for a non-singular matrix.
double normalised_det(const SolveContext &ctx, double det, double lambda) {
  return std::fabs(det) / std::exp((ctx.r_max + ctx.c_max) * lambda / 2);
}

// What changes sign inside a bisection's bracket.
enum class Change { kZero, kZeroOrPole };

// Where a secant through the bracket's ends (lo, value_lo), (hi, value_hi)
// puts the sign change: on the values themselves, or, when the change may
// be a pole and both values lie further than kPoleGap from 0, on their
// reciprocals (which pass 0 nearly linearly across a pole). The midpoint
// when an end is not known or the secant is not finite. It only steers the
// prediction.
double predicted_change(double lo, double hi, double value_lo, double value_hi, Change kind) {
  double mid = (lo + hi) / 2;
  if (std::isnan(value_lo) || std::isnan(value_hi)) return mid;
  bool pole = kind == Change::kZeroOrPole && std::fabs(value_lo) > kPoleGap &&
              std::fabs(value_hi) > kPoleGap;
  double a = pole ? 1 / value_lo : value_lo;
  double b = pole ? 1 / value_hi : value_hi;
  double at = lo + (hi - lo) * (a / (a - b));
  return std::isfinite(at) ? at : mid;
}

// The midpoints a bisection of (lo, hi) visits if its sign change lies at
// `change`, into at[0..depth-1]: at[0] = (lo + hi) / 2, then each next
// midpoint on the side of `change`, computed as the bisection computes it.
// Returns how many, fewer when the bracket closes first.
int predicted_path(double lo, double hi, double change, int depth, double *at) {
  double mid = (lo + hi) / 2;
  int count = 0;
  at[count++] = mid;
  while (count < depth) {
    if (change < mid)
      hi = mid;
    else
      lo = mid;
    double next = (lo + hi) / 2;
    if (next == mid) break;
    at[count++] = next;
    mid = next;
  }
  return count;
}

// Midpoints one batch of a bisection covers, and its lane groups: one group
// of kMaxLanes, or two from kDeepBisectionAlphabet letters on, which threads
// evaluate side by side (one thread pays for them: at n = 64 about a fifth
// more bisection evaluations, 2% more in all, in 39% fewer batches).
int bisection_depth(const SolveContext &ctx, Bisection mode) {
  if (mode != Bisection::kSpeculative) return 1;
  return ctx.n() >= kDeepBisectionAlphabet ? kMaxBisectionDepth : kMaxLanes;
}
int bisection_lanes(const SolveContext &ctx, Bisection mode) {
  return mode == Bisection::kSpeculative ? ctx.widest() : 1;
}
// Midpoints one batch evaluates when the solve has threads: a group of
// lanes for each thread (at least the counted depth, at most
// kMaxSpreadDepth). The batches of bisection_depth stay the counted ones,
// so the evaluations a solve counts never depend on its threads.
int spread_depth(const SolveContext &ctx, Bisection mode, int depth) {
  if (mode != Bisection::kSpeculative || ctx.threads() <= 1) return depth;
  int wide = ctx.threads() * ctx.widest();
  if (wide > kMaxSpreadDepth) wide = kMaxSpreadDepth;
  return wide > depth ? wide : depth;
}

// The evaluations of one bisection: the batch made last and the step of its
// path the bisection has reached. Each batch starts at the bisection's
// current midpoint, so a midpoint found at the batch's next step is the
// one it needs; any other starts a new batch.
struct BisectionPath {
  double at[kMaxSpreadDepth] = {};  // points of the batch; only the first `known` are read
  int known = 0;  // points in the batch
  int step = 0;   // the next point of the batch to be used
  bool counted = true;  // the counting build's batch and prediction counters hear it

  // True (and `step` the index) when `lambda` is the batch's next point.
  bool has(double lambda) {
    if (step >= known) return false;
    bool hit = at[step] == lambda;
    if (counted) count_prediction(hit);
    return hit;
  }
  // A new batch from the midpoint of (lo, hi).
  void restart(double lo, double hi, double value_lo, double value_hi, Change kind, int depth) {
    known = predicted_path(lo, hi, predicted_change(lo, hi, value_lo, value_hi, kind), depth, at);
    step = 0;
    if (counted) count_bisection_batch();
  }
  // Moves on to `lambda` as a batch of `depth` would (a new one where it
  // misses), without evaluating; true when a new batch began.
  bool follow(double lambda, double lo, double hi, double value_lo, double value_hi, Change kind,
              int depth) {
    bool fresh = !has(lambda);
    if (fresh) restart(lo, hi, value_lo, value_hi, kind, depth);
    step++;
    return fresh;
  }
};

// Interval k of the plan over zeros[0..count-1]: (0, bound] alone without
// zeros; else (0, z0], (z[k-1], z[k]], and last (z[count-1], bound + 1e-36].
void interval(const SolveContext &ctx, int k, const double *zeros, int count, double *la_min,
              double *la_max) {
  *la_min = (k == 0) ? 0.0 : zeros[k - 1];
  if (count == 0)
    *la_max = ctx.bound;
  else if (k < count)
    *la_max = zeros[k];
  else
    *la_max = ctx.bound + kLastIntervalNudge;
}

// About how many evaluations the plan makes once the zeros are known: the
// determinant grid and every interval's root grid.
long long planned_evaluations(const SolveContext &ctx, int grid, const double *zeros,
                              int count) {
  long long total = grid;
  for (int k = 0; k <= count; k++) {
    double la_min, la_max;
    interval(ctx, k, zeros, count, &la_min, &la_max);
    int points = grid_points(la_max - la_min);
    if (points > 0) total += points;
  }
  return total;
}

}  // namespace

int grid_points(double width) {
  if (!(width < kIntLimit && width > -kIntLimit)) return -1;  // also NaN, inf
  int k = static_cast<int>(width);
  double t = k / kGridSpacing;
  if (kMinGridPoints > t) return static_cast<int>(kMinGridPoints) + kGridExtraPoints;
  if (!(t + kGridExtraPoints < kIntLimit)) return -1;
  return static_cast<int>(t + kGridExtraPoints);
}

double grid_lambda(double la_min, double la_max, int points, int k) {
  double dlambda = (la_max - la_min) / points;
  return la_min + static_cast<double>(k + 1) * dlambda;
}

double grid_points_estimate(double width) {
  return std::floor(width) / kGridSpacing + kGridExtraPoints;
}

long long scan_evaluations(double bound, int *grid) {
  *grid = grid_points(bound);
  if (*grid >= 0) return 2LL * *grid;
  double estimate = 2 * grid_points_estimate(bound);
  if (!(estimate < kLongLongLimit)) return std::numeric_limits<long long>::max();
  return static_cast<long long>(estimate);
}

int screen(SolveContext &ctx) {
  const double **mat_b = ctx.scores();
  const int n = ctx.n();
  int L_r = 0;  // indices whose row is all zero
  int L_c = 0;  // indices whose row is not, but whose column is, all zero
  ctx.c_max = kMaxScoreCap;
  ctx.r_max = kMaxScoreCap;

  for (int i = 1; i <= n; i++) {
    int pos_flag_r = -1, neg_flag_r = -1, pos_flag_c = -1, neg_flag_c = -1;
    double r_max = 0, c_max = 0;

    for (int j = 1; j <= n; j++) {
      double x = mat_b[i][j];
      if (x > 0) {
        if (x > r_max) r_max = x;
        pos_flag_r = 1;
      } else if (x < 0) {
        neg_flag_r = 1;
      }
      double y = mat_b[j][i];
      if (y > 0) {
        if (y > c_max) c_max = y;
        pos_flag_c = 1;
      } else if (y < 0) {
        neg_flag_c = 1;
      }
    }

    bool passes = pos_flag_r == 1 && neg_flag_r == 1 && pos_flag_c == 1 && neg_flag_c == 1;
    if (!passes) {
      if (pos_flag_r == -1 && neg_flag_r == -1) {
        L_r++;
      } else if (pos_flag_c == -1 && neg_flag_c == -1) {
        L_c++;
      } else {
        if (ctx.observer != nullptr) {
          LineFault fault = pos_flag_r == -1   ? LineFault::kRowNoPositive
                            : neg_flag_r == -1 ? LineFault::kRowNoNegative
                            : pos_flag_c == -1 ? LineFault::kColumnNoPositive
                                               : LineFault::kColumnNoNegative;
          ctx.observer->rejected(i, fault);
        }
        return 0;
      }
    }

    if (ctx.r_max > r_max && r_max > 0) ctx.r_max = r_max;
    if (ctx.c_max > c_max && c_max > 0) ctx.c_max = c_max;
  }

  double M;
  int L;
  if (ctx.r_max > ctx.c_max) {
    M = ctx.r_max;
    L = L_r;
  } else {
    M = ctx.c_max;
    L = L_c;
  }
  ctx.bound = std::log(static_cast<double>(n) - static_cast<double>(L)) * kBoundMargin / M;
  return 1;
}

namespace {

// A determinant bisection of (lambda_min, lambda_max) whose values come
// from value_at(lambda), which may read the bracket and its end values as
// they narrow; returns the lambda it ends at.
template <class ValueAt>
double bisect_det(int flag_sign, double &lambda_min, double &lambda_max, double &value_min,
                  double &value_max, const ValueAt &value_at) {
  double lambda = (lambda_min + lambda_max) / 2;
  double value = value_at(lambda);

  while (std::fabs(value) > kRootTolerance && lambda > 0) {
    double signed_value = value * static_cast<double>(flag_sign);
    if (signed_value < 0) {
      lambda_max = lambda;
      value_max = value;
    } else if (signed_value > 0) {
      lambda_min = lambda;
      value_min = value;
    }
    double next = (lambda_min + lambda_max) / 2;
    if (next == lambda) break;  // bracket is two adjacent doubles
    lambda = next;
    value = value_at(lambda);
  }
  return lambda;
}

// One determinant bisection made ahead, on whichever thread runs it: the
// bracket (grid points i - 1 and i) and, once made, the midpoints it
// visits with their values.
struct DetBisectionAhead {
  int i, flag_sign;
  std::vector<VisitedPoint> visited;
};
struct DetBisectionsAhead {
  const double *lambdas, *values;
  int depth, lanes;
  std::vector<DetBisectionAhead> *all;
};

// Bisection k of the DetBisectionsAhead at `context`, in batches of
// `depth` predicted midpoints evaluated by `e` (no count, no budget).
void bisect_det_ahead(void *context, Evaluations &e, int k) {
  const DetBisectionsAhead &job = *static_cast<DetBisectionsAhead *>(context);
  DetBisectionAhead &b = (*job.all)[static_cast<std::size_t>(k)];
  double lambda_min = job.lambdas[b.i - 1], lambda_max = job.lambdas[b.i];
  double value_min = job.values[b.i - 1], value_max = job.values[b.i];
  BisectionPath path;
  path.counted = false;
  double det[kMaxBisectionDepth];
  auto value_at = [&](double lambda) {
    if (!path.has(lambda)) {
      path.restart(lambda_min, lambda_max, value_min, value_max, Change::kZero, job.depth);
      for (int first = 0; first < path.known; first += kMaxLanes)
        e.determinants(path.at + first, std::min(kMaxLanes, path.known - first), det + first,
                       job.lanes);
    }
    double value = det[path.step++];
    b.visited.push_back({lambda, value});
    return value;
  };
  bisect_det(b.flag_sign, lambda_min, lambda_max, value_min, value_max, value_at);
}

}  // namespace

double *locate_zeros(SolveContext &ctx, int *N_root_add) {
  double root[kMaxDetZeros];
  int zero_monitor = 0;

  int N = grid_points(ctx.bound);
  Grid grid;
  if (N < 0 || !grid.allocate(N)) {
    *N_root_add = kDetScanGaveUp;
    return nullptr;
  }
  double *l_here = grid.lambdas.get(), *s_here = grid.values.get();
  double dlambda = ctx.bound / N;

  for (int i = 0; i < N; i++) l_here[i] = static_cast<double>(i + 1) * dlambda;
  ctx.determinants_in_groups(l_here, N, s_here, ctx.widest());

  // On threads, the bisections the scan below makes, one per thread at a
  // time, all before the scan; the scan then takes their values (counted
  // as it makes them). Which sign changes it bisects depends on the grid
  // alone.
  std::vector<DetBisectionAhead> ahead;
  if (ctx.threads() > 1) {
    int flag = s_here[0] < 0 ? -1 : s_here[0] > 0 ? 1 : 0;
    if (normalised_det(ctx, s_here[0], l_here[0]) <= kDetNegligible) flag = 0;
    for (int i = 1; i < N; i++) {
      if (flag != 0 && std::fabs(s_here[i]) > kDetNegligible) {
        if (s_here[i - 1] * s_here[i] < 0) {
          ahead.push_back({i, flag, {}});
          flag = -flag;
        }
      } else {
        if (s_here[i] < 0) flag = -1;
        if (s_here[i] > 0) flag = 1;
      }
    }
    if (ahead.size() > 1) {
      DetBisectionsAhead job{l_here, s_here, bisection_depth(ctx, Bisection::kSpeculative),
                             bisection_lanes(ctx, Bisection::kSpeculative), &ahead};
      ctx.each_on_threads(static_cast<int>(ahead.size()), bisect_det_ahead, &job);
    } else {
      ahead.clear();
    }
  }
  std::size_t next_ahead = 0;
  auto known_for = [&](int i) -> const std::vector<VisitedPoint> * {
    while (next_ahead < ahead.size() && ahead[next_ahead].i < i) next_ahead++;
    return next_ahead < ahead.size() && ahead[next_ahead].i == i ? &ahead[next_ahead].visited
                                                                 : nullptr;
  };

  // Records a zero, or, once the list is full, sets `overflow` (too many
  // zeros) instead.
  bool overflow = false;
  auto record = [&](double lambda_root) {
    if (zero_monitor == kMaxDetZeros) {
      overflow = true;
      return;
    }
    root[zero_monitor++] = lambda_root;
  };

  int flag_sign = 0;  // a NaN first determinant gives no sign reference
  if (s_here[0] < 0) flag_sign = -1;
  if (s_here[0] > 0) flag_sign = 1;
  if (normalised_det(ctx, s_here[0], l_here[0]) <= kDetNegligible) {
    record(l_here[0]);
    flag_sign = 0;
  }

  for (int i = 1; i < N && !overflow; i++) {
    if (flag_sign != 0 && std::fabs(s_here[i]) > kDetNegligible) {
      if (s_here[i - 1] * s_here[i] < 0) {
        record(nail_det(ctx, flag_sign, l_here[i - 1], l_here[i], Bisection::kSpeculative,
                        s_here[i - 1], s_here[i], known_for(i)));
        flag_sign = -flag_sign;
      }
    } else {
      if (s_here[i] < 0) flag_sign = -1;
      if (s_here[i] > 0) flag_sign = 1;
      if (normalised_det(ctx, s_here[i], l_here[i]) <= kDetNegligible) record(l_here[i]);
    }
  }

  if (overflow) zero_monitor = kMaxDetZeros + 1;
  *N_root_add = zero_monitor;
  if (overflow || (zero_monitor > 0 && zero_monitor >= N / kZeroShareDivisor)) return nullptr;

  double *zeros = static_cast<double *>(std::malloc(zero_monitor * sizeof(double)));
  if (zeros == nullptr && zero_monitor > 0) {  // refused: give up, as for the grid
    *N_root_add = kDetScanGaveUp;
    return nullptr;
  }
  for (int i = 0; i < zero_monitor; i++) zeros[i] = root[i];
  return zeros;
}

double nail_det(SolveContext &ctx, int flag_sign, double lambda_min, double lambda_max,
                Bisection mode, double value_min, double value_max,
                const std::vector<VisitedPoint> *known) {
  const int lanes = bisection_lanes(ctx, mode), depth = bisection_depth(ctx, mode);
  const int spread = spread_depth(ctx, mode, depth);
  // Split: `path` holds the evaluated batches (of `spread` points), made
  // uncounted, or the points of `known` stand in for them, while `plan`
  // follows and counts the batches of `depth` the one-thread solve makes.
  const bool split = spread != depth || known != nullptr;
  BisectionPath path, plan;
  path.counted = !split;
  double det[kMaxSpreadDepth];
  std::size_t visited = 0;
  auto value_at = [&](double lambda) {
    if (plan.follow(lambda, lambda_min, lambda_max, value_min, value_max, Change::kZero, depth))
      ctx.count_determinants(plan.known);
    if (known != nullptr && visited < known->size() && (*known)[visited].lambda == lambda)
      return (*known)[visited++].value;
    visited = static_cast<std::size_t>(-1);  // off the known path: evaluate from here on
    if (!path.has(lambda)) {
      path.restart(lambda_min, lambda_max, value_min, value_max, Change::kZero, spread);
      ctx.determinants_uncounted(path.at, path.known, det, lanes);
    }
    return det[path.step++];
  };
  // On one thread: each batch evaluated and counted as it is made.
  auto value_at_counted = [&](double lambda) {
    if (!path.has(lambda)) {
      path.restart(lambda_min, lambda_max, value_min, value_max, Change::kZero, depth);
      ctx.determinants_in_groups(path.at, path.known, det, lanes);
    }
    return det[path.step++];
  };
  return split ? bisect_det(flag_sign, lambda_min, lambda_max, value_min, value_max, value_at)
               : bisect_det(flag_sign, lambda_min, lambda_max, value_min, value_max,
                            value_at_counted);
}

namespace {

// A bisection of a sign change of (inverse sum - 1) over (lambda_min,
// lambda_max) whose sums come from value_at(lambda), which may read the
// bracket and its end values as they narrow; *lambda receives where it
// ends.
template <class ValueAt>
Sum bisect_root(int flag_sign, double &lambda_min, double &lambda_max, double &value_min,
                double &value_max, double *lambda_out, const ValueAt &value_at) {
  double lambda = (lambda_min + lambda_max) / 2;
  Sum Sum_local = value_at(lambda);

  while (std::fabs(Sum_local.value - 1) > kRootTolerance) {
    double sign = static_cast<double>(flag_sign);
    if (sign * (Sum_local.value - 1) < 0) {
      lambda_max = lambda;
      value_max = Sum_local.value - 1;
    } else if ((Sum_local.value - 1) * sign > 0) {
      lambda_min = lambda;
      value_min = Sum_local.value - 1;
    }
    double next = (lambda_min + lambda_max) / 2;
    if (next == lambda) {  // bracket is two adjacent doubles
      Sum_local.flag = -1;
      break;
    }
    lambda = next;
    Sum_local = value_at(lambda);
  }
  // A sum that is not a number ends the loop but is no root.
  if (std::isnan(Sum_local.value)) Sum_local.flag = -1;
  *lambda_out = lambda;
  return Sum_local;
}

struct RootBisectionsAhead {
  const double *lambdas, *values;
  int n, depth, lanes;
  std::vector<RootAhead> *all;
};

// Root bisection k of the RootBisectionsAhead at `context`, in batches of
// `depth` predicted midpoints evaluated by `e` (no count, no budget), into
// its RootAhead.
void bisect_root_ahead(void *context, Evaluations &e, int k) {
  const RootBisectionsAhead &job = *static_cast<RootBisectionsAhead *>(context);
  RootAhead &b = (*job.all)[static_cast<std::size_t>(k)];
  double lambda_min = job.lambdas[b.i - 1], lambda_max = job.lambdas[b.i];
  double value_min = job.values[b.i - 1], value_max = job.values[b.i];
  const std::size_t width = static_cast<std::size_t>(job.n) + 1;
  std::vector<double> letters(2 * kMaxBisectionDepth * width);
  double *p_at[kMaxBisectionDepth], *q_at[kMaxBisectionDepth];
  for (int l = 0; l < kMaxBisectionDepth; l++) {
    p_at[l] = letters.data() + 2 * l * width;
    q_at[l] = letters.data() + (2 * l + 1) * width;
  }
  BisectionPath path;
  path.counted = false;
  Sum sum[kMaxBisectionDepth];
  int used = 0;
  auto value_at = [&](double lambda) {
    if (!path.has(lambda)) {
      path.restart(lambda_min, lambda_max, value_min, value_max, Change::kZeroOrPole, job.depth);
      for (int first = 0; first < path.known; first += kMaxLanes)
        e.inverse_sums(path.at + first, std::min(kMaxLanes, path.known - first), sum + first,
                       p_at + first, q_at + first, job.lanes);
    }
    used = path.step++;
    b.lambdas.push_back(lambda);
    b.sums.push_back(sum[used]);
    return sum[used];
  };
  double lambda;
  bisect_root(b.flag_sign, lambda_min, lambda_max, value_min, value_max, &lambda, value_at);
  b.p.assign(p_at[used], p_at[used] + width);
  b.q.assign(q_at[used], q_at[used] + width);
}

// Bisections evaluated ahead side by side (job.roots), and beside them,
// on the threads they leave free, groups of lanes of later intervals'
// grids (`grid`, made into sums and exact; done[g] set once group g is).
struct BisectionsBesideGrids {
  RootBisectionsAhead *roots;
  int bisections, lanes;
  const GridsAhead::Request *grid;
  Sum *sums;
  bool *exact;
  unsigned char *done;
};

// Task k of the BisectionsBesideGrids at `context`: bisection k, or after
// the bisections, a group of the grid points.
void bisect_root_or_grid_ahead(void *context, Evaluations &e, int k) {
  BisectionsBesideGrids &job = *static_cast<BisectionsBesideGrids *>(context);
  if (k < job.bisections) {
    bisect_root_ahead(job.roots, e, k);
    return;
  }
  const int g = k - job.bisections, first = g * kMaxLanes;
  e.inverse_signs(&job.grid->lambdas[first], kMaxLanes, &job.sums[first], &job.grid->p[first],
                  &job.grid->q[first], job.lanes, &job.exact[first]);
  job.done[g] = 1;
}

}  // namespace

Lambda find_root(SolveContext &ctx, double la_min, double la_max, double **JP, double *p_in,
                 double *q_in, ScanOrder order, GridsAhead *grids, int interval) {
  int N = grid_points(la_max - la_min);
  Grid grid;
  if (N < 0) return kNoRoot;
  if (!grid.allocate(N, true)) {
    if (ctx.observer != nullptr) ctx.observer->grid_refused(N);
    return kNoRoot;
  }
  double *l_here = grid.lambdas.get(), *s_here = grid.values.get();
  double dlambda = (la_max - la_min) / N;
  // The scan reads of most grid values only their signs (and whether they
  // are 0 or NaN), so the evaluations may prove a sign instead of making
  // the value: such a value is a stand-in (marked kStandIn). Wherever more
  // than the sign is read, at the two ends of a sign change, exact() makes
  // the value first, uncounted: the same evaluation again, which already
  // passed at that lambda, so it cannot stop the solve.
  // The stand-ins among several points are made in one request, side by
  // side in lanes and on the threads.
  double *mark = grid.marks;
  int to_make[kMaxEndsMade], making = 0;
  auto make_exact = [&]() {
    double at[kMaxEndsMade];
    Sum made[kMaxEndsMade];
    for (int m = 0; m < making; m++) at[m] = l_here[to_make[m]];
    if (making > 0)
      ctx.inverse_sums_uncounted(at, making, made, nullptr, nullptr, ctx.widest());
    for (int m = 0; m < making; m++) {
      s_here[to_make[m]] = made[m].value - 1;
      mark[to_make[m]] = kExactValue;
    }
    making = 0;
  };
  // Both ends of the sign change at k (between k - 1 and k) onto to_make,
  // where they are stand-ins (an end shared with the sign change before
  // once).
  auto ends_to_make = [&](int k) {
    for (int end : {k - 1, k})
      if (mark[end] == kStandIn && (making == 0 || to_make[making - 1] != end))
        to_make[making++] = end;
  };
  // s_here[k - 1] * s_here[k] < 0 on the exact values: only opposite signs
  // can make it true, and then both are made exact; of two values of the
  // same sign, or with a 0 or a NaN, the product is never below 0. So
  // opposite_signs tells a sign change of stand-ins as of exact values.
  auto sign_change = [&](int k) {
    if (opposite_signs(s_here[k - 1], s_here[k])) {
      ends_to_make(k);
      make_exact();
    }
    return s_here[k - 1] * s_here[k] < 0;
  };
  // Values from[0..count-1] and their exactness into the grid at `at`.
  auto store = [&](int at, int count, const Sum *from, const bool *exact_from) {
    for (int l = 0; l < count; l++) {
      s_here[at + l] = from[l].value - 1;
      mark[at + l] = exact_from[l] ? kExactValue : kStandIn;
    }
  };

  for (int k = 0; k < N; k++) l_here[k] = grid_lambda(la_min, la_max, N, k);
  if (order == ScanOrder::kSafest)
    order = ctx.evaluations_may_stop(la_min) ? ScanOrder::kEager : ScanOrder::kLazy;

  // The eager scan leaves the last grid point's letter probabilities in
  // p_in, q_in, unless a probe or a refinement writes them after it; the
  // lazy scan writes them there only when nothing has yet.
  bool written = false;
  int evaluated = 0;
  const int lanes = ctx.widest();
  const int scan_block = ctx.n() >= kWideScanAlphabet ? kWideScanBlock : kScanBlock;
  // Grid values s_here[0..count-1] made, a block of scan_block (or the
  // rest) at a time: the eager scan asks for all N at once.
  //
  // With threads the lazy scan evaluates blocks ahead of their turn (a few
  // groups per thread first, then up to kAheadPoints at once), uncounted, into s_here[evaluated..
  // ready-1], and counts each block when the scan reaches it, as the scan on
  // one thread evaluates it; the last point's letter probabilities wait in
  // spare letter vectors until then. Nothing is read past `evaluated`, and
  // a lazy scan's evaluations cannot stop the solve, so an evaluation ahead
  // changes nothing but the time.
  const bool ahead = order == ScanOrder::kLazy && ctx.threads() > 1;
  if (!ahead) grids = nullptr;
  int ready = 0;
  double *p_last = ahead ? ctx.work().spread_letters(Workspace::kAheadLetters) : nullptr;
  double *q_last = ahead ? ctx.work().spread_letters(Workspace::kAheadLetters + 1) : nullptr;
  auto evaluate_ahead = [&]() {
    Sum sums[kAheadPoints];
    bool exact_span[kAheadPoints];
    if (grids != nullptr) {  // the points an earlier interval's request made
      int taken = grids->take(interval, ready, kAheadPoints, sums, exact_span, p_last, q_last,
                              ctx.n());
      if (taken > 0) {
        store(ready, taken, sums, exact_span);
        ready += taken;
        return;
      }
    }
    // First kAheadGroupsPerThread groups for each thread, in whole blocks;
    // then all the rest the room allows (and with `grids`, the request that
    // ends the grid goes on into the next intervals' grids).
    int span = kAheadPoints - kAheadPoints % scan_block;
    if (ready == 0) {
      int first = ctx.threads() * kAheadGroupsPerThread * kMaxLanes;
      first = (first + scan_block - 1) / scan_block * scan_block;
      if (first < span) span = first;
    }
    if (span > N - ready) span = N - ready;
    if (grids != nullptr && ready + span == N) {
      grids->evaluate(ctx, interval, l_here + ready, span, kAheadPoints, sums, exact_span, p_last,
                      q_last);
    } else {
      double *p_span[kAheadPoints] = {}, *q_span[kAheadPoints] = {};
      if (ready + span == N) {
        p_span[span - 1] = p_last;
        q_span[span - 1] = q_last;
      }
      ctx.inverse_sums_uncounted(l_here + ready, span, sums, p_span, q_span, lanes, exact_span);
    }
    store(ready, span, sums, exact_span);
    ready += span;
  };
  auto evaluate_through = [&](int count) {
    while (evaluated < count) {
      int size = N - evaluated < scan_block ? N - evaluated : scan_block;
      if (ahead) {
        while (evaluated + size > ready) evaluate_ahead();
        ctx.count_inverse_sums(size);
        if (evaluated + size == N && !written)
          for (int i = 1; i <= ctx.n(); i++) {
            p_in[i] = p_last[i];
            q_in[i] = q_last[i];
          }
        evaluated += size;
        continue;
      }
      Sum sums[kWideScanBlock];
      double *p_block[kWideScanBlock] = {}, *q_block[kWideScanBlock] = {};
      if (evaluated + size == N && !written) {
        p_block[size - 1] = p_in;
        q_block[size - 1] = q_in;
      }
      bool exact_block[kWideScanBlock];
      ctx.inverse_sums_in_groups(l_here + evaluated, size, sums, p_block, q_block, lanes,
                                 exact_block);
      store(evaluated, size, sums, exact_block);
      evaluated += size;
    }
  };

  evaluate_through(order == ScanOrder::kEager ? N : 1);
  if (std::isnan(s_here[0])) return kNoRoot;  // no sign to start from

  int flag_sign = 0;
  if (s_here[0] < 0) flag_sign = -1;
  if (s_here[0] > 0) flag_sign = 1;
  if (s_here[0] == 0) {
    // Probe to the right inside the first cell, 1/N of a step at a time.
    for (int j_monitor = 1; flag_sign == 0 && j_monitor < N; j_monitor++) {
      double probe = l_here[0] + (static_cast<double>(j_monitor) * dlambda) / N;
      Sum sum;
      ctx.inverse_sums_in_groups(&probe, 1, &sum, &p_in, &q_in, 1);
      written = true;
      if (sum.value > 1) flag_sign = 1;
      if (sum.value < 1) flag_sign = -1;
    }
  }

  // With the grid evaluated ahead, the bisections too: at a sign change
  // whose bisection has not been made, those of it and the next sign
  // changes already evaluated, one per thread, side by side (flags
  // alternating from this one's, as the scan's do); the scan then takes
  // their values, counted as it makes them.
  std::vector<RootAhead> roots_ahead;
  std::size_t next_root = 0;
  auto known_root = [&](int k, int flag_sign) -> const RootAhead * {
    while (next_root < roots_ahead.size() && roots_ahead[next_root].i < k) next_root++;
    if (next_root == roots_ahead.size()) {
      roots_ahead.clear();
      next_root = 0;
      int flag = flag_sign;
      // The ends of the sign changes the loop below takes, made in one go.
      int changes = 0;
      for (int j = k; j < ready && changes < ctx.threads(); j++)
        if (opposite_signs(s_here[j - 1], s_here[j])) {
          ends_to_make(j);
          changes++;
        }
      make_exact();
      for (int j = k; j < ready && static_cast<int>(roots_ahead.size()) < ctx.threads(); j++)
        if (sign_change(j)) {
          roots_ahead.push_back(RootAhead{});
          roots_ahead.back().i = j;
          roots_ahead.back().flag_sign = flag;
          flag = -flag;
        }
      if (roots_ahead.size() < 2) {  // a single one gains nothing
        roots_ahead.clear();
        return nullptr;
      }
      RootBisectionsAhead job{l_here, s_here, ctx.n(),
                              bisection_depth(ctx, Bisection::kSpeculative),
                              bisection_lanes(ctx, Bisection::kSpeculative), &roots_ahead};
      // The threads the bisections leave free evaluate later intervals'
      // grids meanwhile, about as many groups each as one bisection takes.
      const int bisections = static_cast<int>(roots_ahead.size());
      GridsAhead::Request beside;
      if (grids != nullptr && ctx.threads() > bisections)
        grids->extend(interval, (ctx.threads() - bisections) * kGroupsBesideBisection * kMaxLanes,
                      ctx.n(), beside);
      const std::size_t points = beside.lambdas.size();
      std::vector<Sum> beside_sums(points);
      std::unique_ptr<bool[]> beside_exact(new bool[points + 1]);
      std::vector<unsigned char> done(points / kMaxLanes, 0);
      BisectionsBesideGrids both{&job, bisections, lanes, &beside, beside_sums.data(),
                                 beside_exact.get(), done.data()};
      ctx.each_on_threads(bisections + static_cast<int>(done.size()), bisect_root_or_grid_ahead,
                          &both);
      if (points > 0 && std::find(done.begin(), done.end(), 0) == done.end())
        grids->keep(beside, beside_sums.data(), beside_exact.get());
    }
    const RootAhead &r = roots_ahead[next_root];
    return r.i == k && r.flag_sign == flag_sign && r.p.size() == static_cast<std::size_t>(ctx.n()) + 1
               ? &r
               : nullptr;
  };

  double lambda_final = 0;
  for (int k = 1; k < N; k++) {
    if (flag_sign == 0) stop_silently();
    if (evaluated <= k) evaluate_through(k + 1);
    if (sign_change(k)) {
      Sum root = nail_root(ctx, flag_sign, l_here[k - 1], l_here[k], p_in, q_in, &lambda_final,
                           Bisection::kSpeculative, s_here[k - 1], s_here[k],
                           ahead ? known_root(k, flag_sign) : nullptr);
      written = true;
      if (root.flag == 1) {
        KernelEvaluations &kernels = ctx.kernels();
        double **e = ctx.work().lane_matrix();
        kernels.exponentiate_in(e, lambda_final);
        for (int i = 1; i <= ctx.n(); i++)
          for (int j = 1; j <= ctx.n(); j++) JP[i][j] = (e[i][j] * p_in[i]) * q_in[j];
        return Lambda{lambda_final, lambda_final, 1};
      }
      if (ctx.observer != nullptr) ctx.observer->refused(lambda_final, root, p_in, q_in);
      flag_sign = -flag_sign;
    }
  }
  return kNoRoot;
}

Sum nail_root(SolveContext &ctx, int flag_sign, double lambda_min, double lambda_max, double *p,
              double *q, double *lam_add, Bisection mode, double value_min, double value_max,
              const RootAhead *known) {
  const int lanes = bisection_lanes(ctx, mode), depth = bisection_depth(ctx, mode);
  const int spread = spread_depth(ctx, mode, depth);
  // The batch's sums, with their letter probabilities in p_at[k], q_at[k];
  // the last one used is copied to p and q. Split: `path` holds the
  // evaluated batches (of `spread` points), made uncounted, or the points
  // of `known` stand in for them, while `plan` follows and counts the
  // batches of `depth` the one-thread solve makes.
  const bool split = spread != depth || known != nullptr;
  BisectionPath path, plan;
  path.counted = !split;
  Sum sum[kMaxSpreadDepth];
  double *p_at[kMaxSpreadDepth], *q_at[kMaxSpreadDepth];
  for (int k = 0; k < spread; k++) {
    const int wide = k - kMaxBisectionDepth;  // past the one-thread batches
    p_at[k] = wide < 0 ? ctx.work().letters(2 + k) : ctx.work().spread_letters(2 * wide);
    q_at[k] = wide < 0 ? ctx.work().letters(2 + kMaxBisectionDepth + k)
                       : ctx.work().spread_letters(2 * wide + 1);
  }
  int used = 0;
  std::size_t visited = 0;
  bool last_known = false;  // the last sum used came from `known`
  auto value_at = [&](double lambda) {
    if (plan.follow(lambda, lambda_min, lambda_max, value_min, value_max, Change::kZeroOrPole,
                    depth))
      ctx.count_inverse_sums(plan.known);
    last_known = known != nullptr && visited < known->lambdas.size() &&
                 known->lambdas[visited] == lambda;
    if (last_known) return known->sums[visited++];
    visited = static_cast<std::size_t>(-1);  // off the known path: evaluate from here on
    if (!path.has(lambda)) {
      path.restart(lambda_min, lambda_max, value_min, value_max, Change::kZeroOrPole, spread);
      ctx.inverse_sums_uncounted(path.at, path.known, sum, p_at, q_at, lanes);
    }
    return sum[used = path.step++];
  };
  // On one thread: each batch evaluated and counted as it is made.
  auto value_at_counted = [&](double lambda) {
    if (!path.has(lambda)) {
      path.restart(lambda_min, lambda_max, value_min, value_max, Change::kZeroOrPole, depth);
      ctx.inverse_sums_in_groups(path.at, path.known, sum, p_at, q_at, lanes);
    }
    return sum[used = path.step++];
  };
  Sum Sum_local =
      split ? bisect_root(flag_sign, lambda_min, lambda_max, value_min, value_max, lam_add,
                          value_at)
            : bisect_root(flag_sign, lambda_min, lambda_max, value_min, value_max, lam_add,
                          value_at_counted);
  const double *p_last = last_known ? known->p.data() : p_at[used];
  const double *q_last = last_known ? known->q.data() : q_at[used];
  for (int i = 1; i <= ctx.n(); i++) {
    p[i] = p_last[i];
    q[i] = q_last[i];
  }
  return Sum_local;
}

PlanResult run_plan(SolveContext &ctx) {
  if (screen(ctx) == 0) return {PlanResult::kRejected, -1.0};
  if (ctx.observer != nullptr) ctx.observer->screened(ctx.bound);
  return search(ctx);
}

PlanResult search(SolveContext &ctx) {
  int grid;
  ctx.estimate = scan_evaluations(ctx.bound, &grid);

  int N_root = 0;
  block_ptr zeros(locate_zeros(ctx, &N_root));
  if (ctx.observer != nullptr) ctx.observer->zeros_located(zeros.get(), N_root);
  if (zeros == nullptr && N_root == kDetScanGaveUp) return {PlanResult::kGaveUp, -1.0};
  if (zeros == nullptr && N_root != 0) return {PlanResult::kTooManyZeros, -1.0};
  ctx.estimate = planned_evaluations(ctx, grid, zeros.get(), N_root);

  Workspace &work = ctx.work();
  double *p = work.letters(0), *q = work.letters(1);
  double **JP = work.pair_matrix();
  // On threads, from kWideScanAlphabet letters on, each interval's lazy
  // scan goes on into the grids of the next intervals when it hands out its
  // last points. Below, a solve takes a few milliseconds, and the points
  // evaluated past the interval of the accepted root (7% more groups at 24
  // letters) cost more than the hand-offs saved.
  std::unique_ptr<GridsAhead> grids;
  if (ctx.threads() > 1 && ctx.n() >= kWideScanAlphabet && !ctx.evaluations_may_stop(0.0)) {
    std::vector<double> low(static_cast<std::size_t>(N_root) + 1), high(low.size());
    for (int k = 0; k <= N_root; k++) interval(ctx, k, zeros.get(), N_root, &low[k], &high[k]);
    grids = std::make_unique<GridsAhead>(std::move(low), std::move(high));
  }
  for (int k = 0; k <= N_root; k++) {
    double la_min, la_max;
    interval(ctx, k, zeros.get(), N_root, &la_min, &la_max);
    if (ctx.observer != nullptr) ctx.observer->interval(k, N_root + 1, la_min, la_max);
    Lambda found = find_root(ctx, la_min, la_max, JP, p, q, ScanOrder::kSafest, grids.get(), k);
    if (found.flag == 1) {
      double lambda = (found.min + found.max) / 2;
      if (ctx.observer != nullptr) ctx.observer->accepted(lambda, p, q, JP);
      return {PlanResult::kAccepted, lambda};
    }
  }
  return {PlanResult::kNoRoot, -1.0};
}
