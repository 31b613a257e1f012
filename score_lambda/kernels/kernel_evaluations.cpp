#include "kernels/kernel_evaluations.hpp"

#include <alloca.h>

#include <cmath>
#include <cstdint>

#include "kernels/evaluation_count.hpp"
#include "kernels/inverse_kernel.hpp"
#include "kernels/lanes.hpp"
#include "kernels/lu_kernel.hpp"
#include "kernels/sign_kernel.hpp"
#include "kernels/triangle_sign_kernel.hpp"
#include "solver/solve_stop.hpp"

namespace {

// What one group of lanes works on: the scores, their classes and where
// each entry's exponential sits in the lanes' table (slot_of), the matrix
// the lanes are laid out in, and the solve's scratch.
struct Group {
  const double **mat_b;
  const ScoreClasses *classes;
  const std::uint8_t *slot_of;
  double **a;
  Workspace *work;
};

// Rows of `a` read as rows of V, 1-based: rows[i][k] holds entry (i, k) of
// every lane.
template <class V>
__attribute__((always_inline)) inline void lane_rows(double **a, int n, V **rows) {
  for (int i = 1; i <= n; i++) rows[i] = lanes_at<V>(&a[i][1]);
}

// Lane array k of the workspace, 1-based, aligned for V.
template <class V>
__attribute__((always_inline)) inline V *lane_array(Workspace &work, double *base, int k) {
  return lanes_at<V>(&base[1 + k * work.lane_array_doubles()]);
}

// Entry (i, j) of lane l = exp(mat_b[i][j] * lambdas[l]), one exp per
// distinct score per lane when the scores are classified: the exponentials
// of class k go to e[k * kMaxLanes + l], and entry (i, j) copies the lanes
// at slot_of[(i - 1) * n + (j - 1)] = its class times kMaxLanes.
template <class V>
__attribute__((always_inline)) inline void fill_lanes(const double **mat_b,
                                                      const ScoreClasses &classes,
                                                      const std::uint8_t *slot_of, V **a,
                                                      const double *lambdas) {
  const int L = Lanes<V>::kCount;
  const int n = classes.n;
  if (classes.count == 0) {
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++)
        for (int l = 0; l < L; l++) set_lane(a[i][j], l, std::exp(mat_b[i][j] * lambdas[l]));
    return;
  }
  static_assert(kMaxScoreClasses * kMaxLanes <= 256, "a slot is one byte");
  alignas(sizeof(Vec4)) double e[kMaxScoreClasses * kMaxLanes];
  for (int l = 0; l < L; l++)
    for (int k = 0; k < classes.count; k++)
      e[k * kMaxLanes + l] = std::exp(classes.value[k] * lambdas[l]);
  for (int i = 1; i <= n; i++) {
    V *row = a[i];
    const std::uint8_t *row_slot = &slot_of[(i - 1) * n];
#pragma GCC unroll 4
    for (int j = 1; j <= n; j++) row[j] = *reinterpret_cast<const V *>(&e[row_slot[j - 1]]);
  }
}

// One group of lanes: the determinant through the LU factors left in g.a. A
// row of exp(lambda * S) with no non-zero magnitude in any lane (the
// factorisation refuses it) stops the solve fatally.
template <class V, class Factor>
__attribute__((always_inline)) inline void determinants_of(const Group &g, const double *lambdas,
                                                           double *dets, Factor factor) {
  const int L = Lanes<V>::kCount;
  const int n = g.classes->n;
  Workspace &work = *g.work;
  V **rows = static_cast<V **>(alloca((n + 1) * sizeof(V *)));
  lane_rows(g.a, n, rows);
  fill_lanes<V>(g.mat_b, *g.classes, g.slot_of, rows, lambdas);
  double *arrays = work.lane_arrays();
  V d;
  if (!factor(rows, n, work.pivots(), &d, lanes_at<V>(&work.scales()[1]),
              lane_array<V>(work, arrays, 0)))
    stop_fatally(kSingularRowText);
  for (int i = 1; i <= n; i++) d = d * rows[i][i];
  for (int l = 0; l < L; l++) dets[l] = lane(d, l);
}

// One group of lanes: the inverse sum, its flag and letter probabilities;
// stops as determinants_of does. With `exact` (not null) and no letter
// probabilities asked for, the sign kernel goes first (and, from
// kTriangleSignAlphabet letters on, where it leaves a lane open, the one
// that inverts the factors): when they prove the
// sign of (sum - 1) in every lane, each sums[l] is its stand-in {S~, 1}
// and exact[l] false, and the inverse is not made; otherwise the inverse
// is made as without `exact`, and every exact[l] is true.
template <class V, class Factor, class Invert, class Signs, class Triangles>
__attribute__((always_inline)) inline void inverse_sums_of(const Group &g, const double *lambdas,
                                                           Sum *sums, double *const *p_out,
                                                           double *const *q_out, bool *exact,
                                                           Factor factor, Invert invert,
                                                           Signs signs, Triangles triangles) {
  const int L = Lanes<V>::kCount;
  const int n = g.classes->n;
  Workspace &work = *g.work;
  V **rows = static_cast<V **>(alloca((n + 1) * sizeof(V *)));
  V **y_rows = static_cast<V **>(alloca((n + 1) * sizeof(V *)));
  lane_rows(g.a, n, rows);
  lane_rows(work.inverse_matrix(), n, y_rows);
  fill_lanes<V>(g.mat_b, *g.classes, g.slot_of, rows, lambdas);
  double *arrays = work.lane_arrays();
  V *col = lane_array<V>(work, arrays, 0);
  V *b = lane_array<V>(work, arrays, 1);
  V *p = lane_array<V>(work, arrays, 2);
  V *q = lane_array<V>(work, arrays, 3);
  int *indx = work.pivots();
  V d;
  if (!factor(rows, n, indx, &d, lanes_at<V>(&work.scales()[1]), col))
    stop_fatally(kSingularRowText);

  bool letters = false;
  for (int l = 0; l < L; l++) letters = letters || p_out[l] != nullptr || q_out[l] != nullptr;
  if (exact != nullptr && !letters) {
    V cheap, sign;
    signs(rows, n, b, p, q, &cheap, &sign);
    bool all = true;
    for (int l = 0; l < L; l++) all = all && lane(sign, l) != 0;
    if (!all && n >= kTriangleSignAlphabet) {
      V more;
      triangles(rows, n, y_rows, &cheap, col, b, p, q, &more);
      sign = sign != broadcast<V>(0.0) ? sign : more;
      all = true;
      for (int l = 0; l < L; l++) all = all && lane(sign, l) != 0;
    }
    count_sign_decisions(L, all);
    if (all) {
      for (int l = 0; l < L; l++) {
        sums[l] = Sum{lane(cheap, l), 1};
        exact[l] = false;
      }
      return;
    }
  }
  if (exact != nullptr)
    for (int l = 0; l < L; l++) exact[l] = true;

  V total;
  invert(rows, n, indx, y_rows, p, q, b, work.starts(), work.holders(), &total);

  // Below 0 in a lane exactly where some p[i] or q[i] of that lane is
  // (a NaN is not below 0 and changes nothing).
  V lowest = broadcast<V>(0.0);
  for (int i = 1; i <= n; i++) {
    lowest = p[i] < lowest ? p[i] : lowest;
    lowest = q[i] < lowest ? q[i] : lowest;
  }
  for (int l = 0; l < L; l++) {
    sums[l] = Sum{lane(total, l), lane(lowest, l) < 0 ? -1 : 1};
    if (p_out[l] != nullptr)
      for (int i = 1; i <= n; i++) p_out[l][i] = lane(p[i], l);
    if (q_out[l] != nullptr)
      for (int i = 1; i <= n; i++) q_out[l][i] = lane(q[i], l);
  }
}

// Each width's kernels as functions of their own (so that profiles show
// them apart), and its two group evaluations.
#define LANE_WIDTH(SUFFIX, V, TARGET)                                                         \
  TARGET __attribute__((noinline)) bool lu_factor_##SUFFIX(V **a, int n, int *indx, V *d,     \
                                                           V *vv, V *col) {                   \
    return lu_factor(a, n, indx, d, vv, col);                                                 \
  }                                                                                           \
  TARGET __attribute__((noinline)) void inverse_columns_##SUFFIX(                             \
      V **a, int n, const int *indx, V **y, V *p, V *q, V *b, int *start, int *holds,         \
      V *total) {                                                                             \
    inverse_sums(a, n, indx, y, p, q, b, start, holds, total);                                \
  }                                                                                           \
  TARGET __attribute__((noinline)) void sign_columns_##SUFFIX(V **a, int n, V *x, V *s, V *t, \
                                                              V *cheap, V *sign) {            \
    inverse_sum_signs(a, n, x, s, t, cheap, sign);                                            \
  }                                                                                           \
  TARGET __attribute__((noinline)) void triangle_signs_##SUFFIX(                              \
      V **a, int n, V **w, const V *cheap, V *r, V *q, V *v, V *o, V *sign) {                 \
    inverse_sum_signs_by_triangles(a, n, w, cheap, r, q, v, o, sign);                         \
  }                                                                                           \
  TARGET void determinants_##SUFFIX(const Group &g, const double *lambdas, double *dets) {    \
    determinants_of<V>(g, lambdas, dets, lu_factor_##SUFFIX);                                 \
  }                                                                                           \
  TARGET void inverse_sums_##SUFFIX(const Group &g, const double *lambdas, Sum *sums,         \
                                    double *const *p, double *const *q, bool *exact) {        \
    inverse_sums_of<V>(g, lambdas, sums, p, q, exact, lu_factor_##SUFFIX,                     \
                       inverse_columns_##SUFFIX, sign_columns_##SUFFIX,                       \
                       triangle_signs_##SUFFIX);                                              \
  }
LANE_WIDTH(1, double, )
LANE_WIDTH(2, Vec2, )
LANE_WIDTH(4, Vec4, __attribute__((target("avx2"))))

// The one lane-width dispatch: the group evaluations by lanes (1, 2 or 4).
struct Width {
  void (*determinants)(const Group &, const double *, double *);
  void (*inverse_sums)(const Group &, const double *, Sum *, double *const *, double *const *,
                       bool *);
};
const Width kWidths[kMaxLanes + 1] = {
    {nullptr, nullptr},
    {determinants_1, inverse_sums_1},
    {determinants_2, inverse_sums_2},
    {nullptr, nullptr},
    {determinants_4, inverse_sums_4},
};

}  // namespace

int widest_lanes() { return __builtin_cpu_supports("avx2") ? 4 : 2; }

KernelEvaluations::KernelEvaluations(const double **mat_b, const ScoreClasses &classes,
                                     Workspace &work)
    : mat_b_(mat_b), classes_(classes), work_(work), widest_(widest_lanes()) {}

const std::uint8_t *KernelEvaluations::slots() {
  if (slots_for_ != classes_.count) {
    const int n = classes_.n;
    for (int k = 0; k < n * n && classes_.count > 0; k++)
      slot_of_[k] = static_cast<std::uint8_t>(classes_.class_of[k] * kMaxLanes);
    slots_for_ = classes_.count;
  }
  return slot_of_;
}

void KernelEvaluations::determinants(const double *lambdas, int count, double *dets, int lanes) {
  const Group g{mat_b_, &classes_, slots(), work_.lane_matrix(), &work_};
  const Width &width = kWidths[lanes];
  for (int first = 0; first < count; first += lanes) {
    // A short last group repeats its last lambda; the repeats are dropped.
    double group[kMaxLanes], out[kMaxLanes];
    for (int l = 0; l < lanes; l++) group[l] = lambdas[first + l < count ? first + l : count - 1];
    width.determinants(g, group, out);
    for (int l = 0; l < lanes && first + l < count; l++) dets[first + l] = out[l];
  }
}

void KernelEvaluations::inverse_sums(const double *lambdas, int count, Sum *sums,
                                     double *const *p, double *const *q, int lanes) {
  inverse_signs(lambdas, count, sums, p, q, lanes, nullptr);
}

void KernelEvaluations::inverse_signs(const double *lambdas, int count, Sum *sums,
                                      double *const *p, double *const *q, int lanes,
                                      bool *exact) {
  const Group g{mat_b_, &classes_, slots(), work_.lane_matrix(), &work_};
  const Width &width = kWidths[lanes];
  for (int first = 0; first < count; first += lanes) {
    double group[kMaxLanes];
    Sum out[kMaxLanes];
    bool exact_out[kMaxLanes];
    double *p_group[kMaxLanes], *q_group[kMaxLanes];
    for (int l = 0; l < lanes; l++) {
      bool real = first + l < count;
      group[l] = lambdas[real ? first + l : count - 1];
      p_group[l] = real && p != nullptr ? p[first + l] : nullptr;
      q_group[l] = real && q != nullptr ? q[first + l] : nullptr;
    }
    width.inverse_sums(g, group, out, p_group, q_group, exact != nullptr ? exact_out : nullptr);
    for (int l = 0; l < lanes && first + l < count; l++) {
      sums[first + l] = out[l];
      if (exact != nullptr) exact[first + l] = exact_out[l];
    }
  }
}

double KernelEvaluations::determinant_in(double **a, double lambda) {
  double det;
  determinants_1(Group{mat_b_, &classes_, slots(), a, &work_}, &lambda, &det);
  return det;
}

Sum KernelEvaluations::inverse_sum_in(double **a, double lambda, double *p, double *q) {
  Sum sum;
  inverse_sums_1(Group{mat_b_, &classes_, slots(), a, &work_}, &lambda, &sum, &p, &q, nullptr);
  return sum;
}

void KernelEvaluations::exponentiate_in(double **a, double lambda) {
  fill_lanes<double>(mat_b_, classes_, slots(), a, &lambda);
}
