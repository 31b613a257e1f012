// The solver's plan, written once: screen the matrix and bound the search,
// locate the determinant's zeros, then search the intervals between them in
// order and accept the first acceptable root. Every function here works on
// one solve's context and nothing else; the stages of stages.hpp and the
// diagnostic entries are layers over them. Conditions that end
// process_array's host leave as a SolveStop.
#pragma once

#include <vector>

#include "interface/records.hpp"
#include "solver/solve_context.hpp"

// Grid rule of both scans: at least kMinGridPoints points, and one per
// kGridSpacing of whole width, plus kGridExtraPoints.
const double kMinGridPoints = 400;
const double kGridSpacing = 0.005;
const int kGridExtraPoints = 2;
// Both bisections stop when |f| at the midpoint is within this: a root of
// (inverse sum - 1) is found within this distance of 1.
const double kRootTolerance = 1e-12;
// Values further than this from 0 on both sides of a sign change are taken
// to straddle a pole: by a bisection predicting its path, and for a
// refinement that stalled with its inverse sum this far from 1 (beside a
// root the sum moves by its slope times one step of a double as the bracket
// closes, far less than this).
const double kPoleGap = 1.0;

// Number of grid points that both scans lay over a range of `width`, or -1
// when the width is not finite or the count does not fit an int.
int grid_points(double width);

// Point k (0-based) of a root or determinant scan's grid of `points`
// over (la_min, la_max]: la_min + (k + 1) (la_max - la_min) / points.
double grid_lambda(double la_min, double la_max, int points, int k);

// The grid rule without its minimum, in floating point, for a width whose
// grid does not fit an int: floor(width) / kGridSpacing + kGridExtraPoints.
double grid_points_estimate(double width);

// Grid evaluations that the determinant scan over (0, bound] and a root
// scan over the same range take: twice grid_points(bound), which goes to
// *grid. When the grid does not fit an int (*grid is -1), twice
// grid_points_estimate(bound), at most the largest long long.
long long scan_evaluations(double bound, int *grid);

// How a bisection evaluates. Speculating, each evaluation at a midpoint
// also evaluates, side by side, the midpoints the bisection will visit next
// if the sign change lies where a secant through the bracket's ends puts it
// (on the function, or on its reciprocal when both ends are far from the
// root: a pole), so one batch serves as many halvings as the prediction
// holds. The midpoints are the bisection's own, so the bits are. They lie
// inside the bracket, whose ends the scan has already evaluated, so no
// extra evaluation can end the solve where the plain bisection would not:
// an exponentiated row comes out all zero only from some lambda on. Plain:
// one evaluation at a time.
enum class Bisection { kPlain, kSpeculative };

// The order of a root scan. Eager: the whole grid first, then its sign
// changes. Lazy: the grid in blocks, each examined as it is evaluated, and
// nothing evaluated past an accepted root. When no evaluation can stop the
// solve (no fatal condition, no evaluation limit reached, no cancel), the
// two give the same result and leave the same letter probabilities, since
// an evaluation's only other effect is its value; they differ in the
// evaluations they make, and so in the counts and the progress calls, and
// under a limit the eager scan may stop where the lazy one would not.
// kSafest is lazy unless some evaluation of the grid could stop the solve
// fatally (see SolveContext::evaluations_may_stop).
enum class ScanOrder { kSafest, kEager, kLazy };

// Grid points a lazy root scan evaluates before it examines them: whole
// groups of kMaxLanes, so that the groups are those of the eager scan.
const int kScanBlock = 8 * kMaxLanes;
// The block of alphabets of kWideScanAlphabet letters or more, where one
// solve's evaluations may run on threads: enough groups for many threads
// at each hand-over. It depends on the alphabet only, so the evaluations a
// solve makes never depend on its thread count.
const int kWideScanBlock = 8 * kScanBlock;
const int kWideScanAlphabet = 40;

// An unknown function value at a bracket's end (the predictor then waits
// for the bisection to evaluate one).
const double kUnknownValue = __builtin_nan("");

// The screening: 0 when some letter's row or column lacks a positive or a
// negative score and neither that row nor that column is all zero (the
// observer hears which); else 1 with ctx.bound set. ctx.r_max and ctx.c_max
// are written on every call.
int screen(SolveContext &ctx);

// Zeros of det exp(lambda * S) in (0, ctx.bound], as Locate_det_zero.
double *locate_zeros(SolveContext &ctx, int *count);

// Bisection of a determinant sign change, as Nail_det.
// value_min and value_max, the determinants at the ends where known, feed
// the prediction only.
// `known`, where not null, holds values the bisection may take instead of
// evaluating: the midpoints it visits in order with their determinants
// (made ahead on other threads); each is counted as the evaluation it
// stands for would have been.
struct VisitedPoint {
  double lambda, value;
};
double nail_det(SolveContext &ctx, int flag_sign, double lambda_min, double lambda_max,
                Bisection mode, double value_min = kUnknownValue,
                double value_max = kUnknownValue,
                const std::vector<VisitedPoint> *known = nullptr);

// Root search of one interval, as Find_JP; refused refinements go to the
// observer. `grids`, where not null, holds the grids of the search's
// intervals (this one is number `interval`) that earlier scans evaluated
// ahead, and takes the later ones' from this scan (a lazy scan on threads
// only; see grids_ahead.hpp).
class GridsAhead;
Lambda find_root(SolveContext &ctx, double la_min, double la_max, double **JP, double *p_in,
                 double *q_in, ScanOrder order = ScanOrder::kSafest, GridsAhead *grids = nullptr,
                 int interval = 0);

// Bisection of a sign change of (inverse sum - 1), as Nail_lambda;
// value_min and value_max, (inverse sum - 1) at the ends where known, feed
// the prediction only.
// `known`, where not null, holds values the bisection may take instead of
// evaluating (made ahead on other threads): the midpoints it visits in
// order with their sums, and the letter probabilities p[1..n], q[1..n] at
// the last; each is counted as the evaluation it stands for would have been.
struct RootAhead {
  int i = 0, flag_sign = 0;  // the bracket: grid points i - 1 and i
  std::vector<double> lambdas;
  std::vector<Sum> sums;
  std::vector<double> p, q;
};
Sum nail_root(SolveContext &ctx, int flag_sign, double lambda_min, double lambda_max, double *p,
              double *q, double *lam_add, Bisection mode, double value_min = kUnknownValue,
              double value_max = kUnknownValue, const RootAhead *known = nullptr);

// How the whole plan ended, and its lambda (-1 unless accepted).
struct PlanResult {
  enum Outcome { kAccepted, kRejected, kTooManyZeros, kGaveUp, kNoRoot } outcome;
  double lambda;
};

// The whole plan on ctx: the driver behind calculate_lambda and the
// diagnostic entries. The screening, then search.
PlanResult run_plan(SolveContext &ctx);

// The plan once screened, from ctx.bound, ctx.r_max and ctx.c_max: locate
// the zeros, then search the intervals in order.
PlanResult search(SolveContext &ctx);
