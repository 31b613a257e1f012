// The two-solve peer: the same plan as the library (determinant grid,
// bisections of its sign changes, then a root grid per interval between
// the zeros and bisections of its sign changes, the first root with
// non-negative letter probabilities accepted), written the way a careful
// C++ user would write it without the library's bit-for-bit rules: a
// hand-written LU with partial pivoting per evaluation, the inverse sum and
// the letter probabilities from two solves with the factors (A q = 1 and
// A^T p = 1) instead of the whole inverse, exp once per distinct score, and
// std::thread over the grid points (a persistent set of threads that spin
// between grids, as the threads of a parallel-loop runtime do). Every grid is evaluated whole
// and every bisection goes one midpoint at a time to the library's
// tolerance, so the evaluations are those of the plain plan. Its lambda
// agrees with the library's to about 1e-12, not to the bit.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace score_lambda_bench {

// Threads that run a function of the thread index side by side, made once
// and kept for many calls; between calls they spin (yielding), as the
// threads of a parallel-loop runtime do, so a call starts them at once.
class PeerTeam {
 public:
  explicit PeerTeam(int threads);
  ~PeerTeam();
  PeerTeam(const PeerTeam &) = delete;
  PeerTeam &operator=(const PeerTeam &) = delete;
  int threads() const { return static_cast<int>(workers_.size()) + 1; }
  // fn(context, t) for t = 0..threads()-1, t = 0 on the calling thread.
  void run(void (*fn)(void *context, int t), void *context);

 private:
  void loop(int t);
  std::vector<std::thread> workers_;
  std::atomic<unsigned> generation_{0};
  std::atomic<int> finished_{0};
  std::atomic<bool> stopping_{false};
  void (*fn_)(void *, int) = nullptr;
  void *context_ = nullptr;
};

struct PeerSolve {
  double lambda = -1;    // -1: no acceptable root
  long long det = 0;     // determinant evaluations made
  long long inverse = 0; // inverse-sum evaluations made
};

// Lambda of the row-major n x n `scores`, the grids on the team's threads.
PeerSolve two_solve_peer(const std::vector<double> &scores, int n, PeerTeam &team);

}  // namespace score_lambda_bench
