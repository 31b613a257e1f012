// Everything one solve uses, in one object: the scores and alphabet size,
// the bounds, the score classes (built once), the evaluation budget and
// count, the workspace that owns all scratch, the evaluations (the
// kernels, or a script a test hands in) and the observer. Nothing of a
// solve lives outside its context, so solves on different contexts run at
// the same time.
#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "solver/evaluations.hpp"
#include "kernels/kernel_evaluations.hpp"
#include "solver/plan_observer.hpp"
#include "interface/records.hpp"
#include "kernels/score_classes.hpp"
#include "kernels/workspace.hpp"

// `limit` of a solve with no evaluation limit.
const long long kNoEvaluationLimit = -1;
// Most threads one solve uses, whatever it is given.
const int kMaxSolveThreads = 64;

class SolveContext {
 public:
  // A solve of mat_b[1..n][1..n]; the scores must outlive the context.
  SolveContext(const double **mat_b, int n);
  ~SolveContext();
  SolveContext(const SolveContext &) = delete;
  SolveContext &operator=(const SolveContext &) = delete;

  const double **scores() const { return mat_b_; }
  int n() const { return n_; }
  const ScoreClasses &classes() const { return classes_; }
  Workspace &work() { return work_; }
  KernelEvaluations &kernels() { return kernels_; }

  // Makes every later evaluation through `evaluations` (null: the kernels).
  void evaluate_with(Evaluations *evaluations) {
    evaluations_ = evaluations != nullptr ? evaluations : &kernels_;
  }
  int widest() const { return evaluations_->widest(); }

  // Evaluations through the seam of lambdas[0..count-1] in groups of
  // kMaxLanes (made in lanes of `lanes`), in order: each group counted and
  // checked against the budget first (a spent budget stops the solve with
  // TOO_EXPENSIVE before the group), reported to the observer after (which
  // may cancel). p and q (arrays of count pointers) may be null. With
  // threads (use_threads) and the kernels, the groups run side by side,
  // each thread on scratch of its own; the budget and the observer then
  // hear the groups in order as above, and a group that stopped stops the
  // solve where the loop in order would have, so nothing a caller can see
  // depends on the threads.
  void determinants_in_groups(const double *lambdas, int count, double *dets, int lanes);
  // With `exact` (not null), as Evaluations::inverse_signs: a lambda with
  // no letter probabilities asked may come back as a stand-in for its sign
  // (exact[l] false).
  void inverse_sums_in_groups(const double *lambdas, int count, Sum *sums, double *const *p,
                              double *const *q, int lanes, bool *exact = nullptr);

  // The same evaluations, made but not counted: no budget, no count, no
  // observer. With threads and the kernels, the groups run side by side as
  // above. A caller that uses their values counts them first with
  // count_determinants / count_inverse_sums the way the plan on one thread
  // asks for them, so that the budget, the counts and the progress never
  // depend on the threads. An evaluation that stops the solve stops it here,
  // the lowest group's first.
  void determinants_uncounted(const double *lambdas, int count, double *dets, int lanes);
  void inverse_sums_uncounted(const double *lambdas, int count, Sum *sums, double *const *p,
                              double *const *q, int lanes, bool *exact = nullptr);
  // What the grouped evaluations of `count` lambdas spend and report: per
  // group of kMaxLanes in order, the budget checked and the evaluations
  // counted, then the observer told (a spent budget or a cancel stops the
  // solve as there).
  void count_determinants(int count);
  void count_inverse_sums(int count);

  // fn(context, evaluations, k) for k = 0..count-1 on the pool's threads,
  // each call with the evaluator of its thread (uncounted, as above; only
  // with the kernels and threads, else on the calling thread). An exception
  // of a call is dropped: a caller uses what the calls wrote, and makes
  // anything missing itself.
  void each_on_threads(int count, void (*fn)(void *context, Evaluations &e, int k),
                       void *context);

  // Threads the evaluations run on (1 when a script stands in for the
  // kernels).
  int threads() const { return evaluations_ == &kernels_ ? threads_ : 1; }

  // True when an evaluation at some lambda from `from` on could stop the
  // solve fatally: the scores hold a NaN, or a row holds no finite score of
  // 0 or more (its exponentials can all come out 0), or `from` is not 0 or
  // more. Otherwise every row of exp(lambda * S) keeps an entry of at least
  // 1, and an evaluation's only effect is its value.
  bool evaluations_may_stop(double from) const { return !(from >= 0) || !rows_keep_one_; }

  // Lets the grouped evaluations use up to `threads` threads, the calling
  // one included (at most kMaxSolveThreads; 1 or less: the calling thread
  // only). The threads are the process's shared pool (thread_pool.hpp),
  // which outlives the solve; each thread works on scratch of the context's.
  void use_threads(int threads);

  // Bounds of the search: written by the screening (or by the caller).
  double bound = 0;
  double r_max = 0;
  double c_max = 0;

  long long limit = kNoEvaluationLimit;  // evaluations the solve may make
  long long done = 0;                    // evaluations made
  long long estimate = 0;                // about how many the solve makes
  PlanObserver *observer = nullptr;

 private:
  void spend(int count);
  void report();
  void count_groups(int count, void (*counted)(int));
  template <class Evaluate>
  void in_groups(int count, const Evaluate &evaluate, void (*counted)(int));
  template <class Evaluate>
  void spread(int first_group, int groups, int count, const Evaluate &evaluate,
              std::exception_ptr *stopped);
  template <class Evaluate>
  void uncounted(int count, const Evaluate &evaluate);
  Evaluations &evaluator(int k);

  // Scratch and kernels of one more thread.
  struct Helper {
    Helper(const double **mat_b, const ScoreClasses &classes, int n)
        : work(n), kernels(mat_b, classes, work) {}
    Workspace work;
    KernelEvaluations kernels;
  };

  const double **mat_b_;
  int n_;
  bool rows_keep_one_;  // no NaN, and every row holds a finite score >= 0
  ScoreClasses classes_;
  Workspace work_;
  KernelEvaluations kernels_;
  Evaluations *evaluations_;
  int threads_ = 1;
  std::vector<std::unique_ptr<Helper>> helpers_;  // helpers_[k - 1]: evaluator k
};
