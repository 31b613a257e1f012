// The solver's plan, written once: screen the matrix and bound the search,
// locate the determinant's zeros, then search the intervals between them in
// order and accept the first acceptable root. Every function here works on
// one solve's context and nothing else; the stages of stages.hpp and the
// diagnostic entries are layers over them. Conditions that end
// process_array's host leave as a SolveStop.
#pragma once

#include "records.hpp"
#include "solve_context.hpp"

// Number of grid points that both scans lay over a range of `width`, or -1
// when the width is not finite or the count does not fit an int.
int grid_points(double width);

// How a bisection evaluates. Speculating, each evaluation at a midpoint
// also evaluates, side by side, the two midpoints the bisection can go to
// next, so a batch serves two halvings. Those lie inside the bracket, whose
// ends the scan has already evaluated, so no extra evaluation can end the
// solve where the plain bisection would not: an exponentiated row comes
// out all zero only from some lambda on. Plain: one evaluation at a time.
enum class Bisection { kPlain, kSpeculative };

// The screening: 0 when some letter's row or column lacks a positive or a
// negative score and neither that row nor that column is all zero (the
// observer hears which); else 1 with ctx.bound set. ctx.r_max and ctx.c_max
// are written on every call.
int screen(SolveContext &ctx);

// Zeros of det exp(lambda * S) in (0, ctx.bound], as Locate_det_zero.
double *locate_zeros(SolveContext &ctx, int *count);

// Bisection of a determinant sign change, as Nail_det.
double nail_det(SolveContext &ctx, int flag_sign, double lambda_min, double lambda_max,
                Bisection mode);

// Root search of one interval, as Find_JP; refused refinements go to the
// observer.
Lambda find_root(SolveContext &ctx, double la_min, double la_max, double **JP, double *p_in,
                 double *q_in);

// Bisection of a sign change of (inverse sum - 1), as Nail_lambda.
Sum nail_root(SolveContext &ctx, int flag_sign, double lambda_min, double lambda_max, double *p,
              double *q, double *lam_add, Bisection mode);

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
