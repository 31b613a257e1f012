// The LU and inverse kernels, at every lane width, give lane by lane and bit
// for bit what the plain sequence gives: an unblocked Crout factorisation
// with implicit partial pivoting (written out below), then lubksb on each
// unit column and the running sums. The matrices are random, of many orders,
// and each batch mixes kinds: dense reals, sparse small integers, matrices
// with zero columns (exact zero pivots, replaced by the tiny pivot), with
// infinite entries and with huge ones (both give non-finite multipliers, the
// case in which the forward pass must not subtract above a column's 1), and
// diagonally dominant ones, which factorise with no interchange; batches of
// those in every lane take the path for 1s that stay on the diagonal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernels/inverse_kernel.hpp"
#include "kernels/lanes.hpp"
#include "kernels/lu_kernel.hpp"
#include "interface/lubksb.hpp"
#include "support/checks.hpp"
#include "lane_matrices.hpp"
#include "synthetic_matrix.hpp"

namespace {

using test_support::same_bits;
const double kInf = std::numeric_limits<double>::infinity();

enum Kind { kDense, kSparse, kZeroColumns, kInfinities, kHuge, kDominant, kKinds };
const char *const kKindNames[kKinds] = {"dense", "sparse", "zero columns",
                                        "infinities", "huge", "dominant"};

// Fraction of zero entries in the sparse kinds, in percent.
const int kSparsePercent = 60;
// Magnitude of the huge kind: products of two entries overflow.
const double kHugeScale = 1e300;

// One lane's matrix of the given kind. Every row keeps a non-zero entry, so
// that the factorisation never ends the process.
Rows random_matrix(Kind kind, int n, score_lambda_bench::Lcg &rng) {
  Rows a(n + 1, std::vector<double>(n + 1, 0.0));
  std::vector<bool> zeroed(n + 1, false);
  if (kind == kZeroColumns && n > 1)
    for (int z = 0; z < 1 + n / 8; z++) zeroed[rng.between(1, n)] = true;
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) {
      bool sparse = kind == kSparse || kind == kZeroColumns;
      if (zeroed[j] || (sparse && rng.between(1, 100) <= kSparsePercent)) continue;
      a[i][j] = sparse ? rng.between(-3, 3) : rng.between(-1000000, 1000000) / 1000.0;
      if (kind == kHuge) a[i][j] *= kHugeScale;
      if (kind == kDominant && i == j) a[i][j] = (2 * n + rng.between(0, 1000)) * 1000.0;
    }
  if (kind == kInfinities)
    for (int z = 0; z < 1 + n / 16; z++)
      a[rng.between(1, n)][rng.between(1, n)] = rng.between(0, 1) ? kInf : -kInf;
  for (int i = 1; i <= n; i++) {
    bool any = false;
    for (int j = 1; j <= n; j++) any = any || a[i][j] != 0;
    int free_column = 1;
    while (zeroed[free_column]) free_column++;
    if (!any) a[i][free_column] = 1;
  }
  return a;
}

// What a lane's factorisation and inverse leave.
struct Outcome {
  Rows factors;
  std::vector<int> indx;  // 1..n
  double d = 0;
  Rows inverse;           // inverse[i][j]
  std::vector<double> p, q;
  double total = 0;
};

// The plain sequence on one matrix: Crout's method column by column, each
// inner product in order k = 1.., the pivot the last row of largest scaled
// magnitude (row j when none qualifies), a zero pivot replaced; then lubksb
// on e_1, ..., e_n and the sums (the total column after column, each column
// first row to last; p[j] down column j; q[i] across row i in column order).
Outcome plain_sequence(Rows a, int n) {
  Outcome out;
  std::vector<double> vv(n + 1);
  out.indx.assign(n + 1, 0);
  out.d = 1.0;
  for (int i = 1; i <= n; i++) {
    double big = 0;
    for (int j = 1; j <= n; j++)
      if (std::fabs(a[i][j]) > big) big = std::fabs(a[i][j]);
    vv[i] = 1.0 / big;
  }
  for (int j = 1; j <= n; j++) {
    for (int i = 1; i < j; i++) {
      double sum = a[i][j];
      for (int k = 1; k < i; k++) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0;
    int imax = j;
    for (int i = j; i <= n; i++) {
      double sum = a[i][j];
      for (int k = 1; k < j; k++) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      double dum = vv[i] * std::fabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (imax != j) {
      std::swap(a[imax], a[j]);
      out.d = -out.d;
      vv[imax] = vv[j];
    }
    out.indx[j] = imax;
    if (a[j][j] == 0.0) a[j][j] = kTinyPivot;
    if (j != n) {
      double dum = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; i++) a[i][j] *= dum;
    }
  }
  out.factors = a;

  std::vector<double *> rows(n + 1, nullptr);
  for (int i = 1; i <= n; i++) rows[i] = a[i].data();
  out.inverse.assign(n + 1, std::vector<double>(n + 1, 0.0));
  out.p.assign(n + 1, 0.0);
  out.q.assign(n + 1, 0.0);
  for (int j = 1; j <= n; j++) {
    std::vector<double> b(n + 1, 0.0);
    b[j] = 1;
    lubksb(rows.data(), n, out.indx.data(), b.data());
    double p_j = 0;
    for (int i = 1; i <= n; i++) {
      out.inverse[i][j] = b[i];
      out.total += b[i];
      p_j += b[i];
      out.q[i] += b[i];
    }
    out.p[j] = p_j;
  }
  return out;
}

// The kernels on L = Lanes<V>::kCount matrices side by side, lane l holding
// matrices[l]; each lane's outcome unpacked.
template <class V>
__attribute__((always_inline)) inline void run_kernels(const std::vector<Rows> &matrices, int n,
                                                       std::vector<Outcome> *outcomes) {
  const int L = Lanes<V>::kCount;
  LaneMatrices<V> lanes(matrices, n);
  std::vector<V *> &a = lanes.a, &y = lanes.y;
  LaneArray<V> vv(n), col(n), b(n), p(n), q(n);
  std::vector<int> indx(n * L + 1), start(n * L + 1), holds(n + 1);
  V d, total;
  lu_factor(a.data(), n, indx.data(), &d, vv.get(), col.get());
  inverse_sums(a.data(), n, indx.data(), y.data(), p.get(), q.get(), b.get(), start.data(),
               holds.data(), &total);

  outcomes->assign(L, Outcome());
  for (int l = 0; l < L; l++) {
    Outcome &out = (*outcomes)[l];
    out.factors.assign(n + 1, std::vector<double>(n + 1, 0.0));
    out.inverse = out.factors;
    out.indx.assign(n + 1, 0);
    out.p.assign(n + 1, 0.0);
    out.q.assign(n + 1, 0.0);
    for (int i = 1; i <= n; i++) {
      out.indx[i] = indx[(i - 1) * L + l + 1];
      out.p[i] = lane(p.get()[i], l);
      out.q[i] = lane(q.get()[i], l);
      for (int j = 1; j <= n; j++) {
        out.factors[i][j] = lane(a[i][j], l);
        out.inverse[i][j] = lane(y[j][i], l);  // y[j] holds column j
      }
    }
    out.d = lane(d, l);
    out.total = lane(total, l);
  }
}

void run_width_1(const std::vector<Rows> &m, int n, std::vector<Outcome> *out) {
  run_kernels<double>(m, n, out);
}
void run_width_2(const std::vector<Rows> &m, int n, std::vector<Outcome> *out) {
  run_kernels<Vec2>(m, n, out);
}
__attribute__((target("avx2"))) void run_width_4(const std::vector<Rows> &m, int n,
                                                 std::vector<Outcome> *out) {
  run_kernels<Vec4>(m, n, out);
}

struct Width {
  int lanes;
  void (*run)(const std::vector<Rows> &, int, std::vector<Outcome> *);
};

std::vector<Width> widths() {
  std::vector<Width> w = {{1, run_width_1}, {2, run_width_2}};
  if (__builtin_cpu_supports("avx2")) w.push_back({4, run_width_4});
  return w;
}

// Adds a failure for every entry in which `got` differs from `want`.
void expect_same(const Outcome &got, const Outcome &want, int n) {
  EXPECT_TRUE(same_bits(got.d, want.d)) << "d " << got.d << " against " << want.d;
  EXPECT_TRUE(same_bits(got.total, want.total))
      << "total " << got.total << " against " << want.total;
  for (int i = 1; i <= n; i++) {
    EXPECT_EQ(got.indx[i], want.indx[i]) << "indx[" << i << "]";
    EXPECT_TRUE(same_bits(got.p[i], want.p[i]))
        << "p[" << i << "] " << got.p[i] << " against " << want.p[i];
    EXPECT_TRUE(same_bits(got.q[i], want.q[i]))
        << "q[" << i << "] " << got.q[i] << " against " << want.q[i];
    for (int j = 1; j <= n; j++) {
      EXPECT_TRUE(same_bits(got.factors[i][j], want.factors[i][j]))
          << "factor [" << i << "][" << j << "] " << got.factors[i][j] << " against "
          << want.factors[i][j];
      EXPECT_TRUE(same_bits(got.inverse[i][j], want.inverse[i][j]))
          << "inverse [" << i << "][" << j << "] " << got.inverse[i][j] << " against "
          << want.inverse[i][j];
    }
  }
}

// Orders: the smallest, odd and even ones, one past a multiple of the
// kernels' blocks, the usual alphabet, and the largest the diagnostic entry
// takes.
const int kOrders[] = {1, 2, 3, 4, 5, 6, 7, 9, 13, 20, 31, 64};
// Batches per order and width; batch t gives lane l the kind (t + l) mod
// kKinds, so every kind meets every lane and every neighbour, and the
// batches from kBatches on are dominant in every lane.
const int kBatches = 2 * kKinds;
const int kDominantBatches = 2;

Kind kind_of(int t, int l) {
  return t < kBatches ? static_cast<Kind>((t + l) % kKinds) : kDominant;
}

TEST(Kernels, EveryLaneMatchesThePlainSequence) {
  for (int n : kOrders)
    for (const Width &w : widths()) {
      score_lambda_bench::Lcg rng(1000 * n + w.lanes);
      for (int t = 0; t < kBatches + kDominantBatches; t++) {
        std::vector<Rows> matrices;
        for (int l = 0; l < w.lanes; l++) matrices.push_back(random_matrix(kind_of(t, l), n, rng));
        std::vector<Outcome> got;
        w.run(matrices, n, &got);
        for (int l = 0; l < w.lanes; l++) {
          SCOPED_TRACE(::testing::Message()
                       << "n " << n << ", " << w.lanes << " lanes, batch " << t << ", lane " << l
                       << " (" << kKindNames[kind_of(t, l)] << ")");
          expect_same(got[l], plain_sequence(matrices[l], n), n);
        }
      }
    }
}

// The kinds reach what they are there for: zero pivots replaced,
// non-finite multipliers below the diagonal, and no interchange at all in
// the dominant kind (at the largest order too).
TEST(Kernels, KindsReachTheirPaths) {
  const int n = 20;
  score_lambda_bench::Lcg rng(7);
  bool tiny = false, non_finite = false;
  for (int t = 0; t < kBatches; t++)
    for (Kind kind : {kZeroColumns, kInfinities, kHuge}) {
      Outcome out = plain_sequence(random_matrix(kind, n, rng), n);
      for (int i = 1; i <= n; i++) {
        tiny = tiny || (kind == kZeroColumns && out.factors[i][i] == kTinyPivot);
        for (int k = 1; k < i; k++)
          non_finite = non_finite || (kind != kZeroColumns && !std::isfinite(out.factors[i][k]));
      }
    }
  EXPECT_TRUE(tiny);
  EXPECT_TRUE(non_finite);
  for (int order : {n, 64})
    for (int t = 0; t < kDominantBatches; t++) {
      Outcome out = plain_sequence(random_matrix(kDominant, order, rng), order);
      for (int i = 1; i <= order; i++) EXPECT_EQ(out.indx[i], i) << "order " << order;
    }
}

}  // namespace
