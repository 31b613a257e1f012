/*
 * Splits a list of lambdas into groups of `lanes` and evaluates each group in one pass over a
 * matrix whose entries are vectors, one lane per lambda. The batch_ functions count the
 * evaluations, fill up a short last group and choose the width; the functions ending in _1, _2 and
 * _4 fix the lane type for the templates that do the work. These fill the caller's scratch `a`
 * with exponentials, factor it in place, and then take either the product of the diagonal or the
 * sums of the inverse. Each group overwrites `a`, so concurrent calls need scratch of their own.
 */
#include "batch_eval.hpp"

#include <alloca.h>

#include <cmath>

#include "evaluation_count.hpp"
#include "inverse_kernel.hpp"
#include "lanes.hpp"
#include "lu_kernel.hpp"
#include "nrutil.hpp"

namespace {

// Rows of `a` read as rows of V, 1-based: rows[i][k] holds entry (i, k) of
// every lane.
template <class V>
__attribute__((always_inline)) inline void lane_rows(double **a, int n, V **rows) {
  // The rows are views into `a`, so what is written through them lands in the caller's scratch.
  // rows[0] is never set.
  for (int i = 1; i <= n; i++) rows[i] = lanes_at<V>(&a[i][1]);
}

// n + 1 elements of V on the stack, aligned for V.
#define LANE_ARRAY(V, n) \
  static_cast<V *>(__builtin_alloca_with_align(((n) + 1) * sizeof(V), 8 * sizeof(V)))

// Entry (i, j) of lane l = exp(mat_b[i][j] * lambdas[l]), one exp per
// distinct score per lane when the scores are classified.
template <class V>
__attribute__((always_inline)) inline void fill_lanes(const double **mat_b,
                                                      const ScoreClasses &classes, V **a,
                                                      const double *lambdas) {
  const int L = Lanes<V>::kCount;
  const int n = classes.n;
  // A count of 0 means the scores were not classified, and every entry needs its own exp. For n =
  // 20 and 4 lanes that is 1600 calls, against 64 with 16 classes.
  if (classes.count == 0) {
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++)
        for (int l = 0; l < L; l++) set_lane(a[i][j], l, std::exp(mat_b[i][j] * lambdas[l]));
    return;
  }
  // The alignment argument is in bits, hence the 8: a 32-byte vector asks for 256. The table has a
  // fixed size, so classes.count must not exceed kMaxScoreClasses.
  V *e = static_cast<V *>(__builtin_alloca_with_align(kMaxScoreClasses * sizeof(V),
                                                        8 * sizeof(V)));
  // Calls the scalar exp once per lane, since a vector exp could round differently and break the
  // bit-for-bit match with the scalar evaluation.
  for (int l = 0; l < L; l++)
    for (int k = 0; k < classes.count; k++)
      set_lane(e[k], l, std::exp(classes.value[k] * lambdas[l]));
  for (int i = 1; i <= n; i++) {
    V *row = a[i];
    // class_of is row-major and 0-based while the matrix is 1-based: with n = 20, entry (3, 5)
    // takes its class from index 2 * 20 + 4 = 44.
    const std::uint8_t *row_class = &classes.class_of[(i - 1) * n];
#pragma GCC unroll 4
    for (int j = 1; j <= n; j++) row[j] = e[row_class[j - 1]];
  }
}

// The kernels for each width, as functions of their own (so that profiles
// show them apart); only addresses cross their boundaries.
#define LANE_KERNELS(SUFFIX, V, TARGET)                                                  \
  TARGET __attribute__((noinline)) void lu_factor_##SUFFIX(V **a, int n, int *indx, V *d, \
                                                           V *vv, V *col) {               \
    lu_factor(a, n, indx, d, vv, col);                                                    \
  }                                                                                       \
  TARGET __attribute__((noinline)) void inverse_columns_##SUFFIX(                         \
      V **a, int n, const int *indx, V **y, V *p, V *q, V *b, int *start, int *holds,     \
      V *total) {                                                                         \
    inverse_sums(a, n, indx, y, p, q, b, start, holds, total);                            \
  }
// The widths 1 and 2 need no target attribute. Width 4 is compiled for AVX2 and may run only on a
// processor that has it.
LANE_KERNELS(1, double, )
LANE_KERNELS(2, Vec2, )
LANE_KERNELS(4, Vec4, __attribute__((target("avx2"))))

inline void lu_factor_lanes(double **a, int n, int *indx, double *d, double *vv, double *col) {
  lu_factor_1(a, n, indx, d, vv, col);
}
// The overloads choose the kernel by the row type, so the templates below can use one name for
// every width.
inline void lu_factor_lanes(Vec2 **a, int n, int *indx, Vec2 *d, Vec2 *vv, Vec2 *col) {
  lu_factor_2(a, n, indx, d, vv, col);
}
inline void lu_factor_lanes(Vec4 **a, int n, int *indx, Vec4 *d, Vec4 *vv, Vec4 *col) {
  lu_factor_4(a, n, indx, d, vv, col);
}
inline void inverse_columns(double **a, int n, const int *indx, double **y, double *p, double *q,
                            double *b, int *start, int *holds, double *total) {
  inverse_columns_1(a, n, indx, y, p, q, b, start, holds, total);
}
inline void inverse_columns(Vec2 **a, int n, const int *indx, Vec2 **y, Vec2 *p, Vec2 *q,
                            Vec2 *b, int *start, int *holds, Vec2 *total) {
  inverse_columns_2(a, n, indx, y, p, q, b, start, holds, total);
}
inline void inverse_columns(Vec4 **a, int n, const int *indx, Vec4 **y, Vec4 *p, Vec4 *q,
                            Vec4 *b, int *start, int *holds, Vec4 *total) {
  inverse_columns_4(a, n, indx, y, p, q, b, start, holds, total);
}

// One group of lanes: LU factors in `a`, as Check_det; scratch allocated
// as there (the interchange record here, the scale factors in the LU).
template <class V>
__attribute__((always_inline)) inline void determinants_of(const double **mat_b,
                                                           const ScoreClasses &classes,
                                                           double **a, const double *lambdas,
                                                           double *dets) {
  const int L = Lanes<V>::kCount;
  const int n = classes.n;
  // Every lane factors a different matrix and may pivot on different rows, so the record has room
  // for n entries per lane.
  int *indx = ivector(1, n * L);
  V **rows = static_cast<V **>(alloca((n + 1) * sizeof(V *)));
  V *col = LANE_ARRAY(V, n);
  lane_rows(a, n, rows);
  fill_lanes(mat_b, classes, rows, lambdas);
  // kLaneSlack leaves lanes_at room to move to an aligned start. The free must name the same
  // bounds as the allocation.
  double *vv = dvector(1, n * L + kLaneSlack);
  V d;
  lu_factor_lanes(rows, n, indx, &d, lanes_at<V>(&vv[1]), col);
  free_dvector(vv, 1, n * L + kLaneSlack);
  // The LU leaves the sign of its row interchanges in d, so d = -1 with a diagonal of 2 and 3
  // gives -6. Another order of multiplication could change the last bits.
  for (int i = 1; i <= n; i++) d = d * rows[i][i];
  for (int l = 0; l < L; l++) dets[l] = lane(d, l);
  free_ivector(indx, 1, n * L);
}

// One group of lanes, as Check_root: y holds the inverses.
template <class V>
__attribute__((always_inline)) inline void inverse_sums_of(
    const double **mat_b, const ScoreClasses &classes, double **a, const double *lambdas,
    Sum *sums, double *const *p_out, double *const *q_out) {
  const int L = Lanes<V>::kCount;
  const int n = classes.n;
  double **y = dmatrix(1, n, 1, n * L + kLaneSlack);
  int *indx = static_cast<int *>(alloca((n * L + 1) * sizeof(int)));
  int *start = static_cast<int *>(alloca((n * L + 1) * sizeof(int)));
  int *holds = static_cast<int *>(alloca((n + 1) * sizeof(int)));
  V **rows = static_cast<V **>(alloca((n + 1) * sizeof(V *)));
  V **y_rows = static_cast<V **>(alloca((n + 1) * sizeof(V *)));
  V *col = LANE_ARRAY(V, n);
  V *b = LANE_ARRAY(V, n);
  V *p = LANE_ARRAY(V, n);
  V *q = LANE_ARRAY(V, n);
  lane_rows(a, n, rows);
  lane_rows(y, n, y_rows);
  fill_lanes(mat_b, classes, rows, lambdas);
  double *vv = dvector(1, n * L + kLaneSlack);
  V d;
  lu_factor_lanes(rows, n, indx, &d, lanes_at<V>(&vv[1]), col);
  // Only the factorisation uses the scale factors, so they go before the inverse is formed.
  free_dvector(vv, 1, n * L + kLaneSlack);

  V total;
  inverse_columns(rows, n, indx, y_rows, p, q, b, start, holds, &total);

  for (int l = 0; l < L; l++) {
    int flag = 1;
    // A single negative sum turns the lane's flag to -1, while zero passes. A NaN passes as well,
    // because its comparison with 0 is false.
    for (int i = 1; i <= n; i++)
      if (lane(p[i], l) < 0 || lane(q[i], l) < 0) flag = -1;
    sums[l] = Sum{lane(total, l), flag};
    // A null pointer marks sums nobody wants, or a lane that only fills up the group. Slot 0 of
    // the output stays untouched.
    if (p_out[l] != nullptr)
      for (int i = 1; i <= n; i++) p_out[l][i] = lane(p[i], l);
    if (q_out[l] != nullptr)
      for (int i = 1; i <= n; i++) q_out[l][i] = lane(q[i], l);
  }
  free_dmatrix(y, 1, n, 1, n * L + kLaneSlack);
}

void determinants_1(const double **mat_b, const ScoreClasses &classes, double **a,
                    const double *lambdas, double *dets) {
  determinants_of<double>(mat_b, classes, a, lambdas, dets);
}
void determinants_2(const double **mat_b, const ScoreClasses &classes, double **a,
                    const double *lambdas, double *dets) {
  determinants_of<Vec2>(mat_b, classes, a, lambdas, dets);
}
// The template is always inlined, so its vector code is compiled under this function's target; the
// attribute has to stand here as well as on the kernels.
__attribute__((target("avx2"))) void determinants_4(const double **mat_b,
                                                    const ScoreClasses &classes, double **a,
                                                    const double *lambdas, double *dets) {
  determinants_of<Vec4>(mat_b, classes, a, lambdas, dets);
}

void inverse_sums_1(const double **mat_b, const ScoreClasses &classes, double **a,
                    const double *lambdas, Sum *sums, double *const *p, double *const *q) {
  inverse_sums_of<double>(mat_b, classes, a, lambdas, sums, p, q);
}
void inverse_sums_2(const double **mat_b, const ScoreClasses &classes, double **a,
                    const double *lambdas, Sum *sums, double *const *p, double *const *q) {
  inverse_sums_of<Vec2>(mat_b, classes, a, lambdas, sums, p, q);
}
__attribute__((target("avx2"))) void inverse_sums_4(const double **mat_b,
                                                    const ScoreClasses &classes, double **a,
                                                    const double *lambdas, Sum *sums,
                                                    double *const *p, double *const *q) {
  inverse_sums_of<Vec4>(mat_b, classes, a, lambdas, sums, p, q);
}

}  // namespace

// The processor is asked once, on the first call, and the answer is kept for the life of the
// process.
int batch_lanes() {
  static const int lanes = __builtin_cpu_supports("avx2") ? 4 : 2;
  return lanes;
}

void batch_determinants(const double **mat_b, const ScoreClasses &classes, double **a,
                        const double *lambdas, int count, double *dets, int lanes) {
  // Counts the lambdas asked for, not the lanes run: 3 lambdas in a group of 4 count as 3.
  count_det_evaluations(count);
  for (int first = 0; first < count; first += lanes) {
    // A short last group repeats its last lambda; the repeats are dropped.
    double group[kMaxLanes], out[kMaxLanes];
    for (int l = 0; l < lanes; l++) group[l] = lambdas[first + l < count ? first + l : count - 1];
    if (lanes == 4)
      determinants_4(mat_b, classes, a, group, out);
    else if (lanes == 2)
      determinants_2(mat_b, classes, a, group, out);
    else
      determinants_1(mat_b, classes, a, group, out);
    // With count = 3 and lanes = 2 the groups are lambdas 0, 1 and then 2, 2; the last result is
    // dropped because 2 + 1 is not below 3.
    for (int l = 0; l < lanes && first + l < count; l++) dets[first + l] = out[l];
  }
}

void batch_inverse_sums(const double **mat_b, const ScoreClasses &classes, double **a,
                        const double *lambdas, int count, Sum *sums, double *const *p,
                        double *const *q, int lanes) {
  count_inverse_evaluations(count);
  for (int first = 0; first < count; first += lanes) {
    double group[kMaxLanes];
    Sum out[kMaxLanes];
    double *p_group[kMaxLanes], *q_group[kMaxLanes];
    for (int l = 0; l < lanes; l++) {
      // False for a lane that repeats the last lambda. Its output pointers are then null, since
      // p[first + l] would lie past the caller's count entries. p or q may also be null as a
      // whole.
      bool real = first + l < count;
      group[l] = lambdas[real ? first + l : count - 1];
      p_group[l] = real && p != nullptr ? p[first + l] : nullptr;
      q_group[l] = real && q != nullptr ? q[first + l] : nullptr;
    }
    if (lanes == 4)
      inverse_sums_4(mat_b, classes, a, group, out, p_group, q_group);
    else if (lanes == 2)
      inverse_sums_2(mat_b, classes, a, group, out, p_group, q_group);
    else
      inverse_sums_1(mat_b, classes, a, group, out, p_group, q_group);
    for (int l = 0; l < lanes && first + l < count; l++) sums[first + l] = out[l];
  }
}

// Sized for the widest path whatever this processor runs, so one scratch matrix serves any
// `lanes`: n = 20 gives 80 columns plus the slack.
int batch_columns(int n) { return kMaxLanes * n + kLaneSlack; }
