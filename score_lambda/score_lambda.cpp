// Entry point and lambda solver.
//
// Lambda is the positive scale at which E = exp(lambda * S) is invertible,
// the entries of E^-1 sum to 1, and the column sums p and row sums q of E^-1
// (the letter probabilities that S implies) are all non-negative.

#include "score_lambda.hpp"

#include <alloca.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "batch_eval.hpp"
#include "evaluation_count.hpp"
#include "lubksb.hpp"
#include "ludcmp.hpp"
#include "nrutil.hpp"
#include "score_classes.hpp"
#include "score_lambda/score_lambda.h"

int Alphsize;
double Lambda_UB;
double r_max_m;
double c_max_m;

namespace {

// Cap on the smallest positive row and column maxima.
const double kMaxScoreCap = 1e11;
// Margin by which the bound exceeds the pure estimate ln(n - L) / M.
const double kBoundMargin = 1.1;
// Grid rule of both scans: at least kMinGridPoints points, and one per
// kGridSpacing of whole width, plus kGridExtraPoints.
const double kMinGridPoints = 400;
const double kGridSpacing = 0.005;
const int kGridExtraPoints = 2;
// Both bisections stop when |f| at the midpoint is within this.
const double kRootTolerance = 1e-12;
// A determinant (plain or normalised) at or below this is negligible.
const double kDetNegligible = 1e-36;
// Room for the zeros one scan records.
const int kMaxDetZeros = 5000;
// A scan that records at least N / kZeroShareDivisor zeros is rejected.
const int kZeroShareDivisor = 4;
// Added to Lambda_UB at the top of the last interval.
const double kLastIntervalNudge = 1e-36;
// The no-root record of an interval search.
const Lambda kNoRoot = {0, 1000000, -1};

// Largest width whose integer part still fits a 32-bit int.
const double kIntLimit = 2147483648.0;  // 2^31

// Two grid arrays of n + 1 doubles each from the platform allocator, or
// false (and nothing held) when either is refused.
bool grid_storage(int n, double **l_here, double **s_here) {
  std::size_t count = static_cast<std::size_t>(n) + 1;
  *l_here = static_cast<double *>(std::malloc(count * sizeof(double)));
  *s_here = static_cast<double *>(std::malloc(count * sizeof(double)));
  if (*l_here != nullptr && *s_here != nullptr) return true;
  std::free(*l_here);
  std::free(*s_here);
  return false;
}

void free_grid_storage(double *l_here, double *s_here) {
  std::free(l_here);
  std::free(s_here);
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

double calculate_lambda(const double **mat_b, int alpha_size, double *p, double *q) {
  Alphsize = alpha_size;
  if (Check_range(mat_b) == 0) return -1.0;

  int N_root = 0;
  double *root_location = Locate_det_zero(mat_b, &N_root);
  if (root_location == nullptr && N_root != 0) return -1.0;  // too many, or gave up

  // The caller's p and q stay untouched; the searches work in these.
  q = dvector(1, Alphsize);
  p = dvector(1, Alphsize);
  double **JP = dmatrix(1, Alphsize, 1, Alphsize);

  double result = -1.0;
  for (int k = 0; k <= N_root; k++) {
    double la_min = (k == 0) ? 0.0 : root_location[k - 1];
    double la_max;
    if (N_root == 0)
      la_max = Lambda_UB;
    else if (k < N_root)
      la_max = root_location[k];
    else
      la_max = Lambda_UB + kLastIntervalNudge;

    Lambda Lambda_local = Find_JP(mat_b, la_min, la_max, JP, p, q);
    if (Lambda_local.flag == 1) {
      result = (Lambda_local.min + Lambda_local.max) / 2;
      break;
    }
  }

  std::free(root_location);
  free_dmatrix(JP, 1, Alphsize, 1, Alphsize);
  free_dvector(p, 1, Alphsize);
  free_dvector(q, 1, Alphsize);
  return result;
}

int Check_range(const double **mat_b) {
  int L_r = 0;  // indices whose row is all zero
  int L_c = 0;  // indices whose row is not, but whose column is, all zero
  c_max_m = kMaxScoreCap;
  r_max_m = kMaxScoreCap;

  for (int i = 1; i <= Alphsize; i++) {
    int pos_flag_r = -1, neg_flag_r = -1, pos_flag_c = -1, neg_flag_c = -1;
    double r_max = 0, c_max = 0;

    for (int j = 1; j <= Alphsize; j++) {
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
      if (pos_flag_r == -1 && neg_flag_r == -1)
        L_r++;
      else if (pos_flag_c == -1 && neg_flag_c == -1)
        L_c++;
      else
        return 0;
    }

    if (r_max_m > r_max && r_max > 0) r_max_m = r_max;
    if (c_max_m > c_max && c_max > 0) c_max_m = c_max;
  }

  double M;
  int L;
  if (r_max_m > c_max_m) {
    M = r_max_m;
    L = L_r;
  } else {
    M = c_max_m;
    L = L_c;
  }
  Lambda_UB = std::log(static_cast<double>(Alphsize) - static_cast<double>(L)) * kBoundMargin / M;
  return 1;
}

void makematrix(const double **mat_b, double **a, double lambda) {
  for (int i = 1; i <= Alphsize; i++)
    for (int j = 1; j <= Alphsize; j++) a[i][j] = std::exp(mat_b[i][j] * lambda);
}

namespace {

// Check_root, with exp(lambda * S) made from the classified scores.
Sum inverse_sum(const double **mat_b, const ScoreClasses &classes, double **a, double lambda,
                double *p, double *q) {
  count_inverse_evaluations(1);
  double **y = dmatrix(1, Alphsize, 1, Alphsize);
  // Subscripts 1..Alphsize; element 0 is never touched.
  int *indx = static_cast<int *>(alloca((Alphsize + 1) * sizeof(int)));
  double *col = static_cast<double *>(alloca((Alphsize + 1) * sizeof(double)));
  double d;

  fill_exponentiated(mat_b, classes, a, lambda);
  ludcmp(a, Alphsize, indx, &d);

  // The total runs column after column, each column from its first row to
  // its last; p[j] down column j; q[i] across row i in column order.
  double total = 0;
  for (int i = 1; i <= Alphsize; i++) q[i] = 0;
  for (int j = 1; j <= Alphsize; j++) {
    for (int i = 1; i <= Alphsize; i++) col[i] = 0;
    col[j] = 1;
    lubksb(a, Alphsize, indx, col);
    double p_j = 0;
    for (int i = 1; i <= Alphsize; i++) {
      double x = col[i];
      y[i][j] = x;
      total += x;
      p_j += x;
      q[i] += x;
    }
    p[j] = p_j;
  }

  int flag = 1;
  for (int i = 1; i <= Alphsize; i++)
    if (p[i] < 0 || q[i] < 0) flag = -1;

  free_dmatrix(y, 1, Alphsize, 1, Alphsize);
  return Sum{total, flag};
}

// Scores not classified: exp once per entry, as makematrix.
ScoreClasses unclassified() {
  ScoreClasses none;
  none.n = Alphsize;
  none.count = 0;
  return none;
}

// True when the process defines Check_det or Check_root itself (a host or
// a test standing in for them): the library's calls to them then reach that
// definition, so the scans make every evaluation through them, one at a time.
bool evaluations_interposed() {
  static const bool interposed = [] {
    Dl_info own, det, root;
    if (dladdr(reinterpret_cast<void *>(&evaluations_interposed), &own) == 0 ||
        dladdr(reinterpret_cast<void *>(&Check_det), &det) == 0 ||
        dladdr(reinterpret_cast<void *>(&Check_root), &root) == 0)
      return false;
    return det.dli_fbase != own.dli_fbase || root.dli_fbase != own.dli_fbase;
  }();
  return interposed;
}

// Scratch matrices of the scans and bisections: wide enough for a batch.
double **scan_scratch() { return dmatrix(1, Alphsize, 1, batch_columns(Alphsize)); }
void free_scan_scratch(double **a) { free_dmatrix(a, 1, Alphsize, 1, batch_columns(Alphsize)); }

// How a bisection evaluates. Speculating, each evaluation at a midpoint
// also evaluates, side by side, the two midpoints the bisection can go to
// next, so a batch serves two halvings. Those lie inside the bracket, whose
// ends the scan has already evaluated, so no extra evaluation can end the
// process where the plain bisection would not: an exponentiated row comes
// out all zero only from some lambda on. Plain: one evaluation at a time.
enum class Bisection { kPlain, kSpeculative };

// The lambdas one bisection evaluation covers, into at[]: the midpoint
// `lambda` of (lambda_min, lambda_max) and, speculating, the two midpoints
// the bisection can go to next. Returns how many.
int bisection_points(double lambda, double lambda_min, double lambda_max, Bisection mode,
                     double at[3]) {
  at[0] = lambda;
  if (mode != Bisection::kSpeculative) return 1;
  at[1] = (lambda_min + lambda) / 2;  // next midpoint, either way
  at[2] = (lambda + lambda_max) / 2;
  return 3;
}

double nail_det(const double **mat_b, const ScoreClasses &classes, int flag_sign,
                double lambda_min, double lambda_max, Bisection mode);
Sum nail_lambda(const double **mat_b, const ScoreClasses &classes, int flag_sign,
                double lambda_min, double lambda_max, double *p, double *q, double *lam_add,
                Bisection mode);

}  // namespace

double Check_det(const double **mat_b, double **a, double lambda) {
  count_det_evaluations(1);
  int *indx = ivector(1, Alphsize);
  double d;
  makematrix(mat_b, a, lambda);
  ludcmp(a, Alphsize, indx, &d);
  for (int i = 1; i <= Alphsize; i++) d = d * a[i][i];
  free_ivector(indx, 1, Alphsize);
  return d;
}

namespace {

// |det| scaled by the growth exp((r_max_m + c_max_m) * lambda / 2) that the
// determinant of exp(lambda * S) shows for a non-singular matrix.
double normalised_det(double det, double lambda) {
  return std::fabs(det) / std::exp((r_max_m + c_max_m) * lambda / 2);
}

}  // namespace

double *Locate_det_zero(const double **mat_b, int *N_root_add) {
  double root[kMaxDetZeros];
  int zero_monitor = 0;
  double **a = scan_scratch();
  ScoreClasses classes;
  classify_scores(mat_b, Alphsize, &classes);

  int N = grid_points(Lambda_UB);
  double *l_here = nullptr, *s_here = nullptr;
  if (N < 0 || !grid_storage(N, &l_here, &s_here)) {
    free_scan_scratch(a);
    *N_root_add = kDetScanGaveUp;
    return nullptr;
  }
  double dlambda = Lambda_UB / N;

  for (int i = 0; i < N; i++) l_here[i] = static_cast<double>(i + 1) * dlambda;
  const int lanes = batch_lanes();
  for (int first = 0; first < N; first += kMaxLanes) {
    int count = N - first < kMaxLanes ? N - first : kMaxLanes;
    if (evaluations_interposed())
      for (int l = 0; l < count; l++) s_here[first + l] = Check_det(mat_b, a, l_here[first + l]);
    else
      batch_determinants(mat_b, classes, a, l_here + first, count, s_here + first, lanes);
  }

  // Records a zero; false once the list is full (too many zeros).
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
  if (normalised_det(s_here[0], l_here[0]) <= kDetNegligible) {
    record(l_here[0]);
    flag_sign = 0;
  }

  for (int i = 1; i < N && !overflow; i++) {
    if (flag_sign != 0 && std::fabs(s_here[i]) > kDetNegligible) {
      if (s_here[i - 1] * s_here[i] < 0) {
        record(nail_det(mat_b, classes, flag_sign, l_here[i - 1], l_here[i],
                        Bisection::kSpeculative));
        flag_sign = -flag_sign;
      }
    } else {
      if (s_here[i] < 0) flag_sign = -1;
      if (s_here[i] > 0) flag_sign = 1;
      if (normalised_det(s_here[i], l_here[i]) <= kDetNegligible) record(l_here[i]);
    }
  }
  free_grid_storage(l_here, s_here);

  if (overflow) zero_monitor = kMaxDetZeros + 1;
  *N_root_add = zero_monitor;
  if (overflow || (zero_monitor > 0 && zero_monitor >= N / kZeroShareDivisor)) {
    free_scan_scratch(a);
    return nullptr;
  }

  double *zeros = static_cast<double *>(std::malloc(zero_monitor * sizeof(double)));
  if (zeros == nullptr && zero_monitor > 0) {  // refused: give up, as for the grid
    free_scan_scratch(a);
    *N_root_add = kDetScanGaveUp;
    return nullptr;
  }
  for (int i = 0; i < zero_monitor; i++) zeros[i] = root[i];
  free_scan_scratch(a);
  return zeros;
}

double Nail_det(const double **mat_b, int flag_sign, double lambda_min, double lambda_max) {
  ScoreClasses classes;
  classify_scores(mat_b, Alphsize, &classes);
  return nail_det(mat_b, classes, flag_sign, lambda_min, lambda_max, Bisection::kPlain);
}

namespace {

double nail_det(const double **mat_b, const ScoreClasses &classes, int flag_sign,
                double lambda_min, double lambda_max, Bisection mode) {
  double **a = scan_scratch();
  const int lanes = mode == Bisection::kSpeculative ? batch_lanes() : 1;
  const bool through_stages = evaluations_interposed();
  if (through_stages) mode = Bisection::kPlain;
  // Determinants evaluated ahead: at[k] -> det[k].
  double at[3], det[3];
  int known = 0;
  auto value_at = [&](double lambda) {
    for (int k = 0; k < known; k++)
      if (at[k] == lambda) return det[k];
    known = bisection_points(lambda, lambda_min, lambda_max, mode, at);
    if (through_stages)
      det[0] = Check_det(mat_b, a, lambda);
    else
      batch_determinants(mat_b, classes, a, at, known, det, lanes);
    return det[0];
  };

  double lambda = (lambda_min + lambda_max) / 2;
  double value = value_at(lambda);

  while (std::fabs(value) > kRootTolerance && lambda > 0) {
    double signed_value = value * static_cast<double>(flag_sign);
    if (signed_value < 0)
      lambda_max = lambda;
    else if (signed_value > 0)
      lambda_min = lambda;
    double next = (lambda_min + lambda_max) / 2;
    if (next == lambda) break;  // bracket is two adjacent doubles
    lambda = next;
    value = value_at(lambda);
  }

  free_scan_scratch(a);
  return lambda;
}

}  // namespace

Sum Check_root(const double **mat_b, double **a, double lambda, double *p, double *q) {
  return inverse_sum(mat_b, unclassified(), a, lambda, p, q);
}

Lambda Find_JP(const double **mat_b, double la_min, double la_max, double **JP, double *p_in,
               double *q_in) {
  int flag_done = -1;
  double **a = scan_scratch();
  ScoreClasses classes;
  classify_scores(mat_b, Alphsize, &classes);

  int N = grid_points(la_max - la_min);
  double *l_here = nullptr, *s_here = nullptr;
  if (N < 0 || !grid_storage(N, &l_here, &s_here)) {
    free_scan_scratch(a);
    return kNoRoot;
  }
  double dlambda = (la_max - la_min) / N;

  for (int k = 0; k < N; k++) l_here[k] = la_min + static_cast<double>(k + 1) * dlambda;
  // Only the last grid point's letter probabilities are left in p_in, q_in.
  const int lanes = batch_lanes();
  for (int first = 0; first < N; first += kMaxLanes) {
    int count = N - first < kMaxLanes ? N - first : kMaxLanes;
    Sum sums[kMaxLanes];
    double *p_lanes[kMaxLanes] = {}, *q_lanes[kMaxLanes] = {};
    if (first + count == N) {
      p_lanes[count - 1] = p_in;
      q_lanes[count - 1] = q_in;
    }
    if (evaluations_interposed())
      for (int l = 0; l < count; l++)
        sums[l] = Check_root(mat_b, a, l_here[first + l], p_in, q_in);
    else
      batch_inverse_sums(mat_b, classes, a, l_here + first, count, sums, p_lanes, q_lanes, lanes);
    for (int l = 0; l < count; l++) s_here[first + l] = sums[l].value - 1;
  }

  if (std::isnan(s_here[0])) {  // no sign to start from
    free_grid_storage(l_here, s_here);
    free_scan_scratch(a);
    return kNoRoot;
  }

  int flag_sign = 0;
  if (s_here[0] < 0) flag_sign = -1;
  if (s_here[0] > 0) flag_sign = 1;
  if (s_here[0] == 0) {
    // Probe to the right inside the first cell, 1/N of a step at a time.
    for (int j_monitor = 1; flag_sign == 0 && j_monitor < N; j_monitor++) {
      double probe = l_here[0] + (static_cast<double>(j_monitor) * dlambda) / N;
      double value = evaluations_interposed() ? Check_root(mat_b, a, probe, p_in, q_in).value
                                              : inverse_sum(mat_b, classes, a, probe, p_in, q_in).value;
      if (value > 1) flag_sign = 1;
      if (value < 1) flag_sign = -1;
    }
  }

  Lambda result = kNoRoot;
  double lambda_final = 0;
  for (int k = 1; k < N; k++) {
    if (flag_sign == 0) nrexit_silent();
    if (s_here[k - 1] * s_here[k] < 0) {
      Sum root = nail_lambda(mat_b, classes, flag_sign, l_here[k - 1], l_here[k], p_in, q_in,
                             &lambda_final, Bisection::kSpeculative);
      if (root.flag == 1) {
        flag_done = 1;
        result = Lambda{lambda_final, lambda_final, 1};
        break;
      }
      flag_sign = -flag_sign;
    }
  }
  free_grid_storage(l_here, s_here);

  if (flag_done == 1) {
    makematrix(mat_b, a, lambda_final);
    for (int i = 1; i <= Alphsize; i++)
      for (int j = 1; j <= Alphsize; j++) JP[i][j] = (a[i][j] * p_in[i]) * q_in[j];
  }
  free_scan_scratch(a);
  return result;
}

Sum Nail_lambda(const double **mat_b, int flag_sign, double lambda_min, double lambda_max,
                double *p, double *q, double *lam_add) {
  ScoreClasses classes;
  classify_scores(mat_b, Alphsize, &classes);
  return nail_lambda(mat_b, classes, flag_sign, lambda_min, lambda_max, p, q, lam_add,
                     Bisection::kPlain);
}

namespace {

Sum nail_lambda(const double **mat_b, const ScoreClasses &classes, int flag_sign,
                double lambda_min, double lambda_max, double *p, double *q, double *lam_add,
                Bisection mode) {
  double **a = scan_scratch();
  const int lanes = mode == Bisection::kSpeculative ? batch_lanes() : 1;
  const bool through_stages = evaluations_interposed();
  if (through_stages) mode = Bisection::kPlain;
  // Evaluations made ahead: at[k] -> sum[k], with its letter probabilities
  // in p_at[k], q_at[k]; the last one used is copied to p and q.
  double at[3];
  Sum sum[3];
  double *p_at[3], *q_at[3];
  for (int k = 0; k < 3; k++) {
    p_at[k] = static_cast<double *>(alloca((Alphsize + 1) * sizeof(double)));
    q_at[k] = static_cast<double *>(alloca((Alphsize + 1) * sizeof(double)));
  }
  int known = 0, used = 0;
  auto value_at = [&](double lambda) {
    for (int k = 0; k < known; k++)
      if (at[k] == lambda) return sum[used = k];
    known = bisection_points(lambda, lambda_min, lambda_max, mode, at);
    if (through_stages)
      sum[0] = Check_root(mat_b, a, lambda, p_at[0], q_at[0]);
    else
      batch_inverse_sums(mat_b, classes, a, at, known, sum, p_at, q_at, lanes);
    return sum[used = 0];
  };

  double lambda = (lambda_min + lambda_max) / 2;
  Sum Sum_local = value_at(lambda);

  while (std::fabs(Sum_local.value - 1) > kRootTolerance) {
    double sign = static_cast<double>(flag_sign);
    if (sign * (Sum_local.value - 1) < 0)
      lambda_max = lambda;
    else if ((Sum_local.value - 1) * sign > 0)
      lambda_min = lambda;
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
  for (int i = 1; i <= Alphsize; i++) {
    p[i] = p_at[used][i];
    q[i] = q_at[used][i];
  }

  free_scan_scratch(a);
  *lam_add = lambda;
  return Sum_local;
}

}  // namespace
