/*
 * Finds a lambda at which the entries of the inverse of the matrix exp(lambda * score) sum to 1
 * and no letter probability is negative. The inverse sum can jump where the determinant vanishes,
 * so a grid of determinants is scanned first, and its zeros split the search range into intervals.
 * Each interval then gets a grid of inverse sums, whose sign changes about 1 are bisected in
 * ascending order until one is accepted. Grids are shared out over a team of spinning threads,
 * while bisection runs on the calling thread alone. Every evaluation rebuilds the matrix in a
 * thread's scratch and factors it in place.
 */
#include "two_solve_peer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solver/plan.hpp"
#include "synthetic_matrix.hpp"

namespace score_lambda_bench {

// Starts threads - 1 workers with shares 1 and up; share 0 belongs to the thread that calls run().
PeerTeam::PeerTeam(int threads) {
  for (int t = 1; t < threads; t++) workers_.emplace_back([this, t] { loop(t); });
}

// Workers look at stopping_ only while waiting for a new generation, so a job already taken is
// finished before its thread can be joined.
PeerTeam::~PeerTeam() {
  stopping_ = true;
  for (std::thread &w : workers_) w.join();
}

// Returns only when every share is done, so context may live on the caller's stack. One call at a
// time: fn_, context_ and finished_ serve a single job.
void PeerTeam::run(void (*fn)(void *, int), void *context) {
  fn_ = fn;
  context_ = context;
  finished_.store(0);
  // The release pairs with the acquire in loop(): a worker that sees the new generation also sees
  // fn_, context_ and the zeroed finished_. Bumping it earlier could let a worker run the previous
  // job.
  generation_.fetch_add(1, std::memory_order_release);
  fn(context, 0);
  while (finished_.load(std::memory_order_acquire) < static_cast<int>(workers_.size()))
    std::this_thread::yield();
}

void PeerTeam::loop(int t) {
  unsigned seen = 0;
  for (;;) {
    unsigned now;
    while ((now = generation_.load(std::memory_order_acquire)) == seen) {
      if (stopping_) return;
      std::this_thread::yield();
    }
    // Remembering the generation makes a worker run each job once; run() cannot publish another
    // until this worker has counted itself finished.
    seen = now;
    fn_(context_, t);
    finished_.fetch_add(1, std::memory_order_release);
  }
}

namespace {

// The library's tolerances and rules, restated for the peer.
const double kTolerance = 1e-12;
const double kNegligibleDet = 1e-36;
const double kMaxScoreCap = 1e11;
const double kLastNudge = 1e-36;

struct Matrix {
  int n;
  std::vector<double> scores;
  std::vector<double> distinct;  // the distinct scores
  std::vector<int> index;        // entry k holds distinct[index[k]]
  double r_max, c_max;           // smallest positive row and column maxima
};

Matrix prepare(const std::vector<double> &scores, int n) {
  Matrix m{n, scores, scores, std::vector<int>(scores.size()), kMaxScoreCap, kMaxScoreCap};
  std::sort(m.distinct.begin(), m.distinct.end());
  m.distinct.erase(std::unique(m.distinct.begin(), m.distinct.end()), m.distinct.end());
  // Scores 4, -1, -1, 4 give distinct -1, 4 and index 1, 0, 0, 1. The lookup is exact because
  // distinct was copied from the same doubles.
  for (std::size_t k = 0; k < scores.size(); k++)
    m.index[k] = static_cast<int>(
        std::lower_bound(m.distinct.begin(), m.distinct.end(), scores[k]) - m.distinct.begin());
  for (int i = 0; i < n; i++) {
    double r = 0, c = 0;
    for (int j = 0; j < n; j++) {
      r = std::max(r, scores[i * n + j]);
      c = std::max(c, scores[j * n + i]);
    }
    // A line without a positive score is left out; if all are, the maximum stays at kMaxScoreCap.
    if (r > 0) m.r_max = std::min(m.r_max, r);
    if (c > 0) m.c_max = std::min(m.c_max, c);
  }
  return m;
}

// Scratch of one thread.
struct Scratch {
  std::vector<double> a, e, q, p, y;
  std::vector<int> perm;
  explicit Scratch(const Matrix &m)
      : a(m.scores.size()), e(m.distinct.size()), q(m.n), p(m.n), y(m.n), perm(m.n) {}
};

// Calls exp once per distinct score and copies the results out. It must precede each factor(),
// which overwrites s.a with L and U.
void exponentiate(const Matrix &m, double lambda, Scratch &s) {
  for (std::size_t k = 0; k < m.distinct.size(); k++) s.e[k] = std::exp(lambda * m.distinct[k]);
  for (std::size_t k = 0; k < m.scores.size(); k++) s.a[k] = s.e[m.index[k]];
}

// LU with partial pivoting of the row-major a in place, P A = L U; the
// determinant (0 when a pivot is exactly 0).
__attribute__((target_clones("avx2", "default"))) double factor(int n, double *a, int *perm) {
  double det = 1;
  for (int k = 0; k < n; k++) {
    int p = k;
    for (int i = k + 1; i < n; i++)
      if (std::fabs(a[i * n + k]) > std::fabs(a[p * n + k])) p = i;
    // perm[k] is the row swapped with row k at step k, not a finished permutation, so the swaps
    // have to be replayed in order.
    perm[k] = p;
    if (a[p * n + k] == 0) return 0;
    if (p != k) {
      // The whole row moves, including the multipliers already stored left of column k, which
      // keeps L in step with the row order.
      for (int j = 0; j < n; j++) std::swap(a[k * n + j], a[p * n + j]);
      det = -det;
    }
    const double pivot = a[k * n + k];
    det *= pivot;
    const double *row_k = a + k * n;
    for (int i = k + 1; i < n; i++) {
      double *row_i = a + i * n;
      const double l = row_i[k] / pivot;
      row_i[k] = l;
      for (int j = k + 1; j < n; j++) row_i[j] -= l * row_k[j];
    }
  }
  return det;
}

// With the factors of P A = L U: q from A q = 1 (L y = P 1 = 1, U q = y)
// and p from A^T p = 1 (U^T w = 1, L^T v = w, p = P^T v); returns sum(q).
__attribute__((target_clones("avx2", "default"))) double two_solves(int n, const double *a,
                                                                    const int *perm, double *q,
                                                                    double *p, double *y) {
  for (int i = 0; i < n; i++) {
    double t = 1;
    for (int j = 0; j < i; j++) t -= a[i * n + j] * y[j];
    y[i] = t;
  }
  for (int i = n - 1; i >= 0; i--) {
    double t = y[i];
    for (int j = i + 1; j < n; j++) t -= a[i * n + j] * q[j];
    q[i] = t / a[i * n + i];
  }
  // U^T w = 1 and L^T v = w, each inner loop along a row of the factors.
  for (int i = 0; i < n; i++) p[i] = 1;
  for (int i = 0; i < n; i++) {
    p[i] /= a[i * n + i];
    const double wi = p[i];
    for (int j = i + 1; j < n; j++) p[j] -= a[i * n + j] * wi;
  }
  for (int i = n - 1; i >= 0; i--) {
    const double vi = p[i];
    for (int j = 0; j < i; j++) p[j] -= a[i * n + j] * vi;
  }
  // P^T undoes the row swaps, hence the last one first.
  for (int k = n - 1; k >= 0; k--)
    if (perm[k] != k) std::swap(p[k], p[perm[k]]);
  double sum = 0;
  for (int i = 0; i < n; i++) sum += q[i];
  return sum;
}

double determinant(const Matrix &m, double lambda, Scratch &s) {
  exponentiate(m, lambda, s);
  return factor(m.n, s.a.data(), s.perm.data());
}

// The inverse sum at lambda (NaN for an exactly singular matrix); *accept:
// no letter probability below 0.
double inverse_sum(const Matrix &m, double lambda, Scratch &s, bool *accept) {
  exponentiate(m, lambda, s);
  *accept = false;
  // NaN fails every comparison, so a singular point never counts as a sign change and ends a
  // bisection with *accept false.
  if (factor(m.n, s.a.data(), s.perm.data()) == 0) return NAN;
  double sum = two_solves(m.n, s.a.data(), s.perm.data(), s.q.data(), s.p.data(), s.y.data());
  *accept = true;
  for (int i = 0; i < m.n; i++) *accept = *accept && s.p[i] >= 0 && s.q[i] >= 0;
  return sum;
}

// A grid's values on the team's threads, each thread a contiguous share.
struct GridJob {
  const Matrix *m;
  std::vector<Scratch> *scratch;
  const std::vector<double> *lambdas;
  std::vector<double> *values;
  bool inverse;
  int threads;
};

// Shares write disjoint entries of values and use their own scratch, so no locking is needed.
void grid_share(void *context, int t) {
  GridJob &job = *static_cast<GridJob *>(context);
  const int count = static_cast<int>(job.lambdas->size());
  // With 10 points and 4 threads the shares start at 0, 2, 5 and 7. The product is taken in long
  // long so that it cannot overflow int.
  const int begin = static_cast<int>(static_cast<long long>(count) * t / job.threads);
  const int end = static_cast<int>(static_cast<long long>(count) * (t + 1) / job.threads);
  Scratch &s = (*job.scratch)[t];
  for (int k = begin; k < end; k++) {
    bool accept;
    (*job.values)[k] = job.inverse ? inverse_sum(*job.m, (*job.lambdas)[k], s, &accept) - 1
                                   : determinant(*job.m, (*job.lambdas)[k], s);
  }
}

}  // namespace

PeerSolve two_solve_peer(const std::vector<double> &scores, int n, PeerTeam &team) {
  PeerSolve out;
  const Matrix m = prepare(scores, n);
  std::vector<Scratch> scratch(team.threads(), Scratch(m));
  Scratch &mine = scratch[0];
  const double bound = search_bound(scores, n);

  auto evaluate_grid = [&](const std::vector<double> &lambdas, bool inverse) {
    std::vector<double> values(lambdas.size());
    GridJob job{&m, &scratch, &lambdas, &values, inverse, team.threads()};
    team.run(grid_share, &job);
    (inverse ? out.inverse : out.det) += static_cast<long long>(lambdas.size());
    return values;
  };
  auto grid = [](double lo, double hi) {
    int count = grid_points(hi - lo);
    std::vector<double> lambdas(count > 0 ? count : 0);
    // Points exclude lo and end at hi: 0 to 2 with count 4 gives 0.5, 1, 1.5, 2. At lambda 0 every
    // entry is 1 and the matrix is singular.
    for (int k = 0; k < count; k++) lambdas[k] = lo + (k + 1) * ((hi - lo) / count);
    return lambdas;
  };

  // Zeros of the determinant: sign changes of the grid, bisected.
  std::vector<double> zeros;
  const std::vector<double> det_grid = grid(0, bound);
  const std::vector<double> dets = evaluate_grid(det_grid, false);
  auto negligible = [&](double det, double lambda) {
    // The determinant is judged relative to an exponential of the mean of the two maxima, since
    // its entries grow with lambda.
    return std::fabs(det) / std::exp((m.r_max + m.c_max) * lambda / 2) <= kNegligibleDet;
  };
  for (std::size_t k = 0; k < det_grid.size(); k++) {
    if (negligible(dets[k], det_grid[k])) {
      zeros.push_back(det_grid[k]);
      continue;
    }
    if (k == 0 || !(dets[k - 1] * dets[k] < 0)) continue;
    double lo = det_grid[k - 1], hi = det_grid[k], sign_lo = dets[k - 1] > 0 ? 1 : -1;
    double mid = (lo + hi) / 2, value = determinant(m, mid, mine);
    out.det++;
    while (std::fabs(value) > kTolerance) {
      if (value * sign_lo > 0) lo = mid; else hi = mid;
      double next = (lo + hi) / 2;
      // The midpoint no longer moves, so lo and hi are as close as doubles allow; mid is still
      // taken as a zero here.
      if (next == mid) break;
      mid = next;
      value = determinant(m, mid, mine);
      out.det++;
    }
    zeros.push_back(mid);
  }
  // Gives up when a quarter of the grid or more are zeros, such as 25 of 100 points; out then
  // holds only the determinant count.
  if (!zeros.empty() && zeros.size() >= det_grid.size() / 4) return out;

  // Each interval between the zeros: its grid, then its sign changes in order.
  for (std::size_t z = 0; z <= zeros.size(); z++) {
    double lo_end = z == 0 ? 0 : zeros[z - 1];
    double hi_end = zeros.empty() ? bound : z < zeros.size() ? zeros[z] : bound + kLastNudge;
    const std::vector<double> lambdas = grid(lo_end, hi_end);
    const std::vector<double> sums = evaluate_grid(lambdas, true);
    for (std::size_t k = 1; k < lambdas.size(); k++) {
      if (!(sums[k - 1] * sums[k] < 0)) continue;
      double lo = lambdas[k - 1], hi = lambdas[k], sign_lo = sums[k - 1] > 0 ? 1 : -1;
      bool accept = false;
      double mid = (lo + hi) / 2, value = inverse_sum(m, mid, mine, &accept) - 1;
      out.inverse++;
      while (std::fabs(value) > kTolerance) {
        if (value * sign_lo > 0) lo = mid; else hi = mid;
        double next = (lo + hi) / 2;
        if (next == mid) {
          // A residual still above tolerance at the limit of doubles suggests a jump rather than a
          // root, so this sign change is rejected and the scan goes on.
          accept = false;
          break;
        }
        mid = next;
        value = inverse_sum(m, mid, mine, &accept) - 1;
        out.inverse++;
      }
      if (accept) {
        out.lambda = mid;
        return out;
      }
    }
  }
  return out;
}

}  // namespace score_lambda_bench
