// The sign kernel proves the sign of (inverse sum - 1) only where the
// inverse kernel's sum gives that sign, never 0 and never NaN: checked lane
// by lane at every width against the inverse made from the same factors,
// over exp(lambda S) on whole root-scan grids of synthetic and published
// matrices of 2 to 64 letters, points beside roots and poles, and matrices
// near singular, with exact zero pivots (the tiny pivot) and with huge
// entries. Then whole solves with every proven sign checked against the
// inverse as it is made, and the share of grid points it decides where the
// bound is sharp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernels/inverse_kernel.hpp"
#include "kernels/lanes.hpp"
#include "kernels/lu_kernel.hpp"
#include "kernels/sign_kernel.hpp"
#include "kernels/triangle_sign_kernel.hpp"
#include "solver/evaluations.hpp"
#include "solver/plan.hpp"
#include "solver/solve_context.hpp"
#include "support/matrix_file.hpp"
#include "support/one_based.hpp"
#include "lane_matrices.hpp"
#include "synthetic_matrix.hpp"

namespace {

// Per lane: the signs proven by the comparison matrices and by the
// factors' inverses (0 where none), and the inverse kernel's sum.
struct Verdict {
  double sign, by_triangles, total;
};

// Both kernels on the factors of L matrices side by side.
template <class V>
__attribute__((always_inline)) inline void run(const std::vector<Rows> &m, int n,
                                               std::vector<Verdict> *out) {
  const int L = Lanes<V>::kCount;
  LaneMatrices<V> lanes(m, n);
  std::vector<V *> &a = lanes.a, &y = lanes.y;
  LaneArray<V> vv(n), col(n), x(n), s(n), t(n), p(n), q(n), b(n);
  std::vector<int> indx(n * L + 1), start(n * L + 1), holds(n + 1);
  V d, total, cheap, sign, by_triangles;
  lu_factor(a.data(), n, indx.data(), &d, vv.get(), col.get());
  inverse_sum_signs(a.data(), n, x.get(), s.get(), t.get(), &cheap, &sign);
  inverse_sum_signs_by_triangles(a.data(), n, y.data(), &cheap, x.get(), s.get(), t.get(),
                                 p.get(), &by_triangles);
  inverse_sums(a.data(), n, indx.data(), y.data(), p.get(), q.get(), b.get(), start.data(),
               holds.data(), &total);
  for (int l = 0; l < L; l++) {
    out->push_back({lane(sign, l), lane(by_triangles, l), lane(total, l)});
    for (double proven : {lane(sign, l), lane(by_triangles, l)})
      if (proven != 0) {
        EXPECT_EQ(proven, lane(cheap, l) - 1 > 0 ? 1.0 : -1.0) << "stand-in, lane " << l;
      }
  }
}
void run_1(const std::vector<Rows> &m, int n, std::vector<Verdict> *o) { run<double>(m, n, o); }
void run_2(const std::vector<Rows> &m, int n, std::vector<Verdict> *o) { run<Vec2>(m, n, o); }
__attribute__((target("avx2"))) void run_4(const std::vector<Rows> &m, int n,
                                           std::vector<Verdict> *o) {
  run<Vec4>(m, n, o);
}

struct Width {
  int lanes;
  void (*run)(const std::vector<Rows> &, int, std::vector<Verdict> *);
};
std::vector<Width> widths() {
  std::vector<Width> w = {{1, run_1}, {2, run_2}};
  if (__builtin_cpu_supports("avx2")) w.push_back({4, run_4});
  return w;
}

// exp(lambda * S) of row-major n x n scores.
Rows exponentiated(const std::vector<double> &scores, int n, double lambda) {
  Rows a(n + 1, std::vector<double>(n + 1, 0.0));
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) a[i][j] = std::exp(scores[(i - 1) * n + (j - 1)] * lambda);
  return a;
}

// Checks every matrix of `all` at every width (lanes filled in turn, the
// last group padded with the first matrix), both kernels.
void check_all(const std::vector<Rows> &all, int n, const std::string &label) {
  for (const Width &w : widths()) {
    for (std::size_t first = 0; first < all.size(); first += w.lanes) {
      std::vector<Rows> group;
      for (int l = 0; l < w.lanes; l++)
        group.push_back(all[first + l < all.size() ? first + l : 0]);
      std::vector<Verdict> got;
      w.run(group, n, &got);
      for (int l = 0; l < w.lanes && first + l < all.size(); l++) {
        const double value = got[l].total - 1;
        for (double proven : {got[l].sign, got[l].by_triangles})
          if (proven != 0) {
            EXPECT_TRUE(proven > 0 ? value > 0 : value < 0)
                << label << ", matrix " << first + l << ", " << w.lanes << " lanes: sign "
                << proven << " but the inverse gives " << value;
          }
      }
    }
  }
}

const int kGridPoints = 402;

// The bench's synthetic matrices of n letters scaled to a search bound of
// `bound`, on the grid of (0, bound].
struct GridCase {
  const char *label;
  int n;
  double bound;
  int seed;
};
const GridCase kGridCases[] = {
    {"n2", 2, 1, 1},    {"n3", 3, 1, 2},    {"n5", 5, 1, 1},   {"n8", 8, 1, 3},
    {"n13", 13, 1, 1},  {"n20", 20, 1, 1},  {"n24", 24, 1, 1}, {"n32", 32, 1, 1},
    {"n48", 48, 1, 2},  {"n61", 61, 1, 2},  {"n64", 64, 1, 1}, {"n20 bound 10", 20, 10, 1},
    {"n7 bound 100", 7, 100, 4},
};

TEST(SignKernel, AProvenSignIsTheInverseSumsOnWholeGrids) {
  for (const GridCase &c : kGridCases) {
    std::vector<double> scores = score_lambda_bench::scores_with_bound(c.n, c.bound, c.seed);
    std::vector<Rows> all;
    for (int k = 1; k <= kGridPoints; k++)
      all.push_back(exponentiated(scores, c.n, k * c.bound / kGridPoints));
    check_all(all, c.n, c.label);
  }
}

// Sign changes of each grid closed in on.
const int kSignChangesNear = 4;

// Where (inverse sum - 1) changes sign on a grid, lambdas closing in on the
// change from both sides by halving, down to adjacent doubles: beside a
// root the gap to 1 is within any bound, beside a pole the inverse is huge.
TEST(SignKernel, AProvenSignIsTheInverseSumsBesideRootsAndPoles) {
  for (const GridCase &c : kGridCases) {
    std::vector<double> scores = score_lambda_bench::scores_with_bound(c.n, c.bound, c.seed);
    std::vector<Rows> grid;
    std::vector<double> lambdas;
    for (int k = 1; k <= kGridPoints; k++) {
      lambdas.push_back(k * c.bound / kGridPoints);
      grid.push_back(exponentiated(scores, c.n, lambdas.back()));
    }
    std::vector<Verdict> plain;
    for (const Rows &m : grid) run_1({m}, c.n, &plain);
    std::vector<Rows> near;
    int changes = 0;
    for (int k = 1; k < kGridPoints && changes < kSignChangesNear; k++) {
      if (!((plain[k - 1].total - 1) * (plain[k].total - 1) < 0)) continue;
      changes++;
      double lo = lambdas[k - 1], hi = lambdas[k];
      double lo_value = plain[k - 1].total - 1;
      for (int step = 0; step < 60; step++) {
        double mid = (lo + hi) / 2;
        if (mid == lo || mid == hi) break;
        Rows m = exponentiated(scores, c.n, mid);
        std::vector<Verdict> v;
        run_1({m}, c.n, &v);
        near.push_back(m);
        if ((v[0].total - 1) * lo_value > 0) lo = mid; else hi = mid;
      }
    }
    check_all(near, c.n, std::string(c.label) + " beside sign changes");
  }
}

const int kNearSingularPerOrder = 64;

// Matrices the factorisation finds near singular or singular: two rows
// nearly equal, a zero column (an exact zero pivot: the tiny pivot), a
// rank-one matrix, and entries near the top of the range.
TEST(SignKernel, AProvenSignIsTheInverseSumsOnNearSingularMatrices) {
  struct Case {
    const char *label;
    double (*entry)(int i, int j, int n, score_lambda_bench::Lcg &rng);
  };
  const Case cases[] = {
      {"last two rows nearly equal",
       [](int i, int j, int n, score_lambda_bench::Lcg &rng) {
         int row = i == n ? n - 1 : i;
         double x = 1 + ((row * 7 + j * 3) % 11) / 10.0 + (row == j ? 2 : 0);
         return i == n ? x + 1e-13 * rng.between(-5, 5) : x;
       }},
      {"last two rows equal but for the last bits",
       [](int i, int j, int n, score_lambda_bench::Lcg &rng) {
         int row = i == n ? n - 1 : i;
         double x = 1 + ((row * 5 + j * 3) % 7) / 8.0 + (row == j ? 2 : 0);
         return i == n ? x * (1 + 0x1p-52 * rng.between(-2, 2)) : x;
       }},
      {"zero column",
       [](int, int j, int, score_lambda_bench::Lcg &rng) {
         return j == 2 ? 0.0 : rng.between(-1000, 1000) / 100.0;
       }},
      {"rank one", [](int i, int j, int, score_lambda_bench::Lcg &) { return 1.0 * i * j; }},
      {"huge",
       [](int i, int j, int, score_lambda_bench::Lcg &rng) {
         return (i == j ? 1e300 : 1e290) * (1 + rng.between(0, 100) / 100.0);
       }},
      {"tiny",
       [](int i, int j, int, score_lambda_bench::Lcg &rng) {
         return (i == j ? 1e-300 : 1e-301) * (1 + rng.between(0, 100) / 100.0);
       }},
      {"near identity",
       [](int i, int j, int, score_lambda_bench::Lcg &rng) {
         return (i == j ? 1.0 : 0.0) + 1e-9 * rng.between(-10, 10);
       }},
  };
  for (const Case &c : cases) {
    for (int n : {2, 3, 4, 7, 16, 33}) {
      score_lambda_bench::Lcg rng(static_cast<std::uint64_t>(n));
      std::vector<Rows> all;
      for (int t = 0; t < kNearSingularPerOrder; t++) {
        Rows a(n + 1, std::vector<double>(n + 1, 0.0));
        for (int i = 1; i <= n; i++)
          for (int j = 1; j <= n; j++) a[i][j] = c.entry(i, j, n, rng);
        all.push_back(a);
      }
      check_all(all, n, std::string(c.label) + " n" + std::to_string(n));
    }
  }
}

// The kernels' evaluations with every stand-in checked against the exact
// evaluation at its lambda, counting how many there were.
class Checked final : public Evaluations {
 public:
  explicit Checked(Evaluations &kernels) : kernels_(kernels) {}
  int widest() const override { return kernels_.widest(); }
  void determinants(const double *lambdas, int count, double *dets, int lanes) override {
    kernels_.determinants(lambdas, count, dets, lanes);
  }
  void inverse_sums(const double *lambdas, int count, Sum *sums, double *const *p,
                    double *const *q, int lanes) override {
    kernels_.inverse_sums(lambdas, count, sums, p, q, lanes);
  }
  void inverse_signs(const double *lambdas, int count, Sum *sums, double *const *p,
                     double *const *q, int lanes, bool *exact) override {
    kernels_.inverse_signs(lambdas, count, sums, p, q, lanes, exact);
    for (int l = 0; l < count; l++) {
      asked++;
      if (exact[l]) continue;
      stand_ins++;
      Sum want;
      kernels_.inverse_sums(&lambdas[l], 1, &want, nullptr, nullptr, 1);
      double value = want.value - 1, stand_in = sums[l].value - 1;
      EXPECT_TRUE(stand_in > 0 ? value > 0 : value < 0)
          << "lambda " << lambdas[l] << ": stand-in " << stand_in << ", exact " << value;
    }
  }
  long asked = 0, stand_ins = 0;

 private:
  Evaluations &kernels_;
};

// Whole solves: every stand-in agrees with the exact sign, and where the
// bounds are sharp most grid points are decided without the inverse: the
// comparison matrices' at 20 and 24 letters (exp(lambda S) near diagonally
// dominant), the factors' inverses' from kTriangleSignAlphabet on.
TEST(SignKernel, SolvesCheckEveryStandIn) {
  struct Case {
    std::string label;
    int n;
    std::vector<double> scores;
    double least_share;  // of the grid points asked, at least this share decided
  };
  std::vector<double> blosum62;
  ASSERT_EQ(test_support::read_matrix_scores(test_support::matrix_dir() + "/BLOSUM62",
                                             test_support::kAminoOrder, blosum62),
            "");
  std::vector<Case> cases = {
      {"BLOSUM62", 20, blosum62, 0.9},
      {"random/n20", 20, score_lambda_bench::scores_with_bound(20, 1, 1), 0.9},
      {"random/n24", 24, score_lambda_bench::scores_with_bound(24, 1, 1), 0.9},
      {"random/n48", 48, score_lambda_bench::scores_with_bound(48, 1, 2), 0.9},
  };
  for (const Case &c : cases) {
    test_support::OneBased m(c.scores, c.n);
    SolveContext ctx(m.get(), c.n);
    Checked checked(ctx.kernels());
    ctx.evaluate_with(&checked);
    PlanResult result = run_plan(ctx);
    EXPECT_EQ(result.outcome, PlanResult::kAccepted) << c.label;
    ASSERT_GT(checked.asked, 0) << c.label;
    double share = static_cast<double>(checked.stand_ins) / static_cast<double>(checked.asked);
    EXPECT_GE(share, c.least_share) << c.label;
    std::printf("%-12s grid points decided by their sign: %ld of %ld\n", c.label.c_str(),
                checked.stand_ins, checked.asked);
  }
}

}  // namespace
