// Entry point and the solver's stages, each a thin layer over the plan's
// core (plan.hpp): it builds a context from the globals, runs the core, and
// writes back the globals that stage writes. A condition that
// stops the core ends the process here, with the same report the stage
// itself would give.
//
// Lambda is the positive scale at which E = exp(lambda * S) is invertible,
// the entries of E^-1 sum to 1, and the column sums p and row sums q of E^-1
// (the letter probabilities that S implies) are all non-negative.

#include "interface/stages.hpp"

#include <cstdio>
#include <memory>
#include <vector>

#include "interface/nrutil.hpp"
#include "solver/plan.hpp"
#include "score_lambda/score_lambda.h"
#include "solver/solve_stop.hpp"

int Alphsize;
double Lambda_UB;
double r_max_m;
double c_max_m;

namespace {

// Ends the process as the stage that met `stop` would have.
[[noreturn]] void end_process(const SolveStop &stop) {
  if (stop.text() == nullptr) nrexit_silent();
  nrerror(stop.text());
}

// A context over mat_b with the size and bounds the globals hold.
struct GlobalSolve {
  SolveContext ctx;
  explicit GlobalSolve(const double **mat_b) : ctx(mat_b, Alphsize) {
    ctx.bound = Lambda_UB;
    ctx.r_max = r_max_m;
    ctx.c_max = c_max_m;
  }
};

}  // namespace

extern "C" double process_array(const double *Matrix, int /*N*/) {
  const int alphabetSize = 20;
  std::vector<double> cells((alphabetSize + 1) * alphabetSize, 0.0);
  std::vector<const double *> pointers(alphabetSize + 1, nullptr);
  std::unique_ptr<const double *[]> scoreMatrix(new const double *[alphabetSize]);
  for (int i = 0; i < alphabetSize; i++) scoreMatrix[i] = Matrix + i * alphabetSize;

  // Row r of the solver's view starts one element before its first score,
  // so that mat_b[r][c] = cells[(r - 1) * 20 + c] for r, c = 1..20.
  for (int i = 0; i < alphabetSize; i++) {
    pointers[i + 1] = &cells[i * alphabetSize];
    for (int j = 0; j < alphabetSize; j++) cells[i * alphabetSize + j + 1] = scoreMatrix[i][j];
  }

  std::vector<double> letterProbs1(alphabetSize, 0.0);
  std::vector<double> letterProbs2(alphabetSize, 0.0);
  double lambda = calculate_lambda(pointers.data(), alphabetSize,
                                   offset_index(letterProbs1.data(), 1),
                                   offset_index(letterProbs2.data(), 1));
  std::printf("Calculated Lambda: %lf\n", lambda);
  scoreMatrix.reset();
  return lambda;
}

double calculate_lambda(const double **mat_b, int alpha_size, double * /*p*/, double * /*q*/) {
  Alphsize = alpha_size;
  try {
    SolveContext ctx(mat_b, alpha_size);
    PlanResult result = run_plan(ctx);
    r_max_m = ctx.r_max;
    c_max_m = ctx.c_max;
    if (result.outcome != PlanResult::kRejected) Lambda_UB = ctx.bound;
    return result.lambda;
  } catch (const SolveStop &stop) {
    end_process(stop);
  }
}

int Check_range(const double **mat_b) {
  SolveContext ctx(mat_b, Alphsize);
  int accepted = screen(ctx);
  r_max_m = ctx.r_max;
  c_max_m = ctx.c_max;
  if (accepted == 1) Lambda_UB = ctx.bound;
  return accepted;
}

void makematrix(const double **mat_b, double **a, double lambda) {
  ScoreClasses none;  // one exp per entry
  none.n = Alphsize;
  none.count = 0;
  Workspace unused(Alphsize);
  KernelEvaluations(mat_b, none, unused).exponentiate_in(a, lambda);
}

double Check_det(const double **mat_b, double **a, double lambda) {
  try {
    SolveContext ctx(mat_b, Alphsize);
    return ctx.kernels().determinant_in(a, lambda);
  } catch (const SolveStop &stop) {
    end_process(stop);
  }
}

double *Locate_det_zero(const double **mat_b, int *N_root_add) {
  try {
    GlobalSolve solve(mat_b);
    return locate_zeros(solve.ctx, N_root_add);
  } catch (const SolveStop &stop) {
    end_process(stop);
  }
}

double Nail_det(const double **mat_b, int flag_sign, double lambda_min, double lambda_max) {
  try {
    GlobalSolve solve(mat_b);
    return nail_det(solve.ctx, flag_sign, lambda_min, lambda_max, Bisection::kPlain);
  } catch (const SolveStop &stop) {
    end_process(stop);
  }
}

Sum Check_root(const double **mat_b, double **a, double lambda, double *p, double *q) {
  try {
    SolveContext ctx(mat_b, Alphsize);
    return ctx.kernels().inverse_sum_in(a, lambda, p, q);
  } catch (const SolveStop &stop) {
    end_process(stop);
  }
}

Lambda Find_JP(const double **mat_b, double la_min, double la_max, double **JP, double *p_in,
               double *q_in) {
  try {
    GlobalSolve solve(mat_b);
    return find_root(solve.ctx, la_min, la_max, JP, p_in, q_in);
  } catch (const SolveStop &stop) {
    end_process(stop);
  }
}

Sum Nail_lambda(const double **mat_b, int flag_sign, double lambda_min, double lambda_max,
                double *p, double *q, double *lam_add) {
  try {
    GlobalSolve solve(mat_b);
    return nail_root(solve.ctx, flag_sign, lambda_min, lambda_max, p, q, lam_add,
                     Bisection::kPlain);
  } catch (const SolveStop &stop) {
    end_process(stop);
  }
}
