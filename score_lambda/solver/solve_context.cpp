/*
 * Runs one solve's evaluations in groups of at most kMaxLanes lambdas, in turn on the calling
 * thread or spread over the shared pool. The counted paths charge each group to the limit, count
 * it and report it to the observer, which may cancel. On threads the groups are evaluated first
 * and that bookkeeping is then replayed in group order, so counts and stops match the serial loop.
 * The uncounted paths only evaluate, and count_groups does the bookkeeping alone. Results land in
 * the caller's arrays by index, and each worker slot has its own evaluator.
 */
#include "solver/solve_context.hpp"

#include <cmath>
#include <exception>

#include "kernels/evaluation_count.hpp"
#include "solver/solve_stop.hpp"
#include "kernels/thread_pool.hpp"

namespace {

// Most groups of lambdas handed to the threads at once: a whole grid of
// the usual 402 points.
const int kGroupsAtOnce = 128;

// No score of mat_b[1..n][1..n] is NaN, and every row holds a finite score
// of 0 or more.
bool rows_keep_one(const double **mat_b, int n) {
  // A finite score s of 0 or more keeps exp(lambda * s) at 1 or above for positive lambda, so such
  // a row cannot vanish. The row {-inf, -1, 0} passes through its 0, while {-inf, -1} fails.
  for (int i = 1; i <= n; i++) {
    bool one = false;
    for (int j = 1; j <= n; j++) {
      if (std::isnan(mat_b[i][j])) return false;
      one = one || (mat_b[i][j] >= 0 && std::isfinite(mat_b[i][j]));
    }
    if (!one) return false;
  }
  return true;
}

}  // namespace

SolveContext::SolveContext(const double **mat_b, int n)
    : mat_b_(mat_b),
      n_(n),
      rows_keep_one_(rows_keep_one(mat_b, n)),
      work_(n),
      kernels_(mat_b, classes_, work_),
      evaluations_(&kernels_) {
  // The classes are filled only here, after kernels_ was constructed with them, so no evaluation
  // may run earlier. The matrix must outlive the context, since helpers are built from the kept
  // pointer later.
  classify_scores(mat_b, n, &classes_);
}

void SolveContext::spend(int count) {
  // Subtracting from the limit avoids overflowing done + count. A group is charged whole or not at
  // all: with limit 100 and done 96, a group of 8 throws and done stays 96.
  if (limit != kNoEvaluationLimit && limit - done < count)
    throw SolveStop(SCORE_LAMBDA_TOO_EXPENSIVE, "evaluation limit reached");
  done += count;
}

void SolveContext::report() {
  if (observer == nullptr) return;
  // The estimate can fall short, so the total is raised to done and progress never exceeds it.
  long long total = estimate > done ? estimate : done;
  if (!observer->evaluated(done, total))
    throw SolveStop(SCORE_LAMBDA_CANCELLED, "cancelled by the progress callback");
}

SolveContext::~SolveContext() = default;

void SolveContext::use_threads(int threads) {
  threads_ = threads < 1 ? 1 : threads > kMaxSolveThreads ? kMaxSolveThreads : threads;
}

Evaluations &SolveContext::evaluator(int k) {
  // Slot 0 is the context's own kernels_ and slot k is helpers_[k - 1], so helpers_ must already
  // hold k entries.
  return k == 0 ? static_cast<Evaluations &>(kernels_) : helpers_[k - 1]->kernels;
}

// Groups first_group..first_group+groups-1 of `count` lambdas, evaluated
// by the kernels on the pool's threads, each group by the next thread free,
// with the evaluator of that thread's slot (its own scratch); a group that
// stops leaves its exception in stopped[g - first_group].
// evaluate(evaluator, first, size) evaluates lambdas first..first+size-1.
template <class Evaluate>
void SolveContext::spread(int first_group, int groups, int count, const Evaluate &evaluate,
                          std::exception_ptr *stopped) {
  auto size_of = [count](int first) { return count - first < kMaxLanes ? count - first : kMaxLanes; };
  const int workers = groups < threads_ ? groups : threads_;
  // Helpers are created before the pool starts, because the workers index this vector concurrently
  // and growing it then could move its elements. They stay for later calls.
  while (static_cast<int>(helpers_.size()) < workers - 1)
    helpers_.push_back(std::make_unique<Helper>(mat_b_, classes_, n_));
  auto work = [&](int slot, std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; g++) {
      // Here g counts from first_group: if kMaxLanes were 8, first_group 128 and g 2 would start
      // at lambda 1040.
      int first = (first_group + static_cast<int>(g)) * kMaxLanes;
      try {
        evaluate(evaluator(slot), first, size_of(first));
      } catch (...) {
        // Each group writes its own entry, so no lock is needed, and the caller decides which
        // exception counts.
        stopped[g] = std::current_exception();
      }
    }
  };
  score_lambda_detail::thread_pool::shared().parallel_for_slots(
      static_cast<std::size_t>(groups), 1, work, workers, true);
}

// evaluate(evaluator, first, size) evaluates lambdas first..first+size-1.
template <class Evaluate>
void SolveContext::in_groups(int count, const Evaluate &evaluate, void (*counted)(int)) {
  auto size_of = [count](int first) { return count - first < kMaxLanes ? count - first : kMaxLanes; };
  const int groups = (count + kMaxLanes - 1) / kMaxLanes;
  if (threads() <= 1 || groups < 2) {
    for (int first = 0; first < count; first += kMaxLanes) {
      // Charging comes before evaluating, so a group beyond the limit is never computed.
      spend(size_of(first));
      counted(size_of(first));
      evaluate(*evaluations_, first, size_of(first));
      report();
    }
    return;
  }

  // A stop or cancel is noticed only once a chunk has been evaluated, so the chunk size bounds the
  // work wasted.
  for (int chunk = 0; chunk < groups; chunk += kGroupsAtOnce) {
    const int in_chunk = groups - chunk < kGroupsAtOnce ? groups - chunk : kGroupsAtOnce;
    // The groups the budget lets run: those the loop in order would begin.
    const bool limited = limit != kNoEvaluationLimit;
    long long left = limited ? limit - done : 0;
    int fit = 0;
    // With 20 evaluations left and groups of 8, two groups fit (20, 12, 4) and the third breaks
    // the loop.
    for (; fit < in_chunk; fit++) {
      int size = size_of((chunk + fit) * kMaxLanes);
      if (limited && left < size) break;
      if (limited) left -= size;
    }
    std::exception_ptr stopped[kGroupsAtOnce];
    if (fit > 0) spread(chunk, fit, count, evaluate, stopped);
    // The loop covers the whole chunk, not just the groups that ran, so that spend itself throws
    // at the first one that did not fit.
    for (int g = 0; g < in_chunk; g++) {
      int size = size_of((chunk + g) * kMaxLanes);
      spend(size);  // stops at group `fit`, as the loop in order would
      counted(size);
      // A group's exception surfaces after it is counted but before it is reported, as in the
      // serial loop. Earlier groups have been reported by then, and later ones may already have
      // written results.
      if (stopped[g]) std::rethrow_exception(stopped[g]);
      report();
    }
  }
}

template <class Evaluate>
void SolveContext::uncounted(int count, const Evaluate &evaluate) {
  const int groups = (count + kMaxLanes - 1) / kMaxLanes;
  if (threads() <= 1 || groups < 2) {
    for (int first = 0; first < count; first += kMaxLanes)
      evaluate(*evaluations_, first, count - first < kMaxLanes ? count - first : kMaxLanes);
    return;
  }
  for (int chunk = 0; chunk < groups; chunk += kGroupsAtOnce) {
    const int in_chunk = groups - chunk < kGroupsAtOnce ? groups - chunk : kGroupsAtOnce;
    std::exception_ptr stopped[kGroupsAtOnce];
    spread(chunk, in_chunk, count, evaluate, stopped);
    // The lowest failing group wins, whichever thread failed first, and later chunks are not
    // started.
    for (int g = 0; g < in_chunk; g++)
      if (stopped[g]) std::rethrow_exception(stopped[g]);
  }
}

void SolveContext::each_on_threads(int count, void (*fn)(void *, Evaluations &, int),
                                   void *context) {
  // A count of 0 gives no workers and falls into the serial loop, which does nothing.
  const int workers = count < threads() ? count : threads();
  if (workers <= 1) {
    for (int k = 0; k < count; k++) {
      try {
        fn(context, *evaluations_, k);
      } catch (...) {
      }
    }
    return;
  }
  while (static_cast<int>(helpers_.size()) < workers - 1)
    helpers_.push_back(std::make_unique<Helper>(mat_b_, classes_, n_));
  auto work = [&](int slot, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; k++) {
      try {
        fn(context, evaluator(slot), static_cast<int>(k));
      } catch (...) {
      }
    }
  };
  score_lambda_detail::thread_pool::shared().parallel_for_slots(static_cast<std::size_t>(count),
                                                                1, work, workers, true);
}

// Splits the count exactly as in_groups does, so a limit or a cancel stops at the same group.
// Groups passed before the stop stay counted.
void SolveContext::count_groups(int count, void (*counted)(int)) {
  for (int first = 0; first < count; first += kMaxLanes) {
    int size = count - first < kMaxLanes ? count - first : kMaxLanes;
    spend(size);
    counted(size);
    report();
  }
}

void SolveContext::count_determinants(int count) { count_groups(count, count_det_evaluations); }
void SolveContext::count_inverse_sums(int count) {
  count_groups(count, count_inverse_evaluations);
}

void SolveContext::determinants_uncounted(const double *lambdas, int count, double *dets,
                                          int lanes) {
  // Each group writes only its own slice of dets, so threads never share an element.
  uncounted(count, [&](Evaluations &e, int first, int size) {
    e.determinants(lambdas + first, size, dets + first, lanes);
  });
}

namespace {

// Lambdas first..first+size-1 of an inverse-sum request through e: exact
// sums, or, with `exact`, signs where the evaluator proves them.
void inverse_sums_through(Evaluations &e, const double *lambdas, int first, int size, Sum *sums,
                          double *const *p, double *const *q, int lanes, bool *exact) {
  // A null p or q means the caller wants no probabilities, and it must stay null rather than be
  // offset by first.
  double *const *p_from = p != nullptr ? p + first : nullptr;
  double *const *q_from = q != nullptr ? q + first : nullptr;
  if (exact != nullptr)
    e.inverse_signs(lambdas + first, size, sums + first, p_from, q_from, lanes, exact + first);
  else
    e.inverse_sums(lambdas + first, size, sums + first, p_from, q_from, lanes);
}

}  // namespace

void SolveContext::inverse_sums_uncounted(const double *lambdas, int count, Sum *sums,
                                          double *const *p, double *const *q, int lanes,
                                          bool *exact) {
  uncounted(count, [&](Evaluations &e, int first, int size) {
    inverse_sums_through(e, lambdas, first, size, sums, p, q, lanes, exact);
  });
}

void SolveContext::determinants_in_groups(const double *lambdas, int count, double *dets,
                                          int lanes) {
  in_groups(
      count,
      [&](Evaluations &e, int first, int size) {
        e.determinants(lambdas + first, size, dets + first, lanes);
      },
      count_det_evaluations);
}

void SolveContext::inverse_sums_in_groups(const double *lambdas, int count, Sum *sums,
                                          double *const *p, double *const *q, int lanes,
                                          bool *exact) {
  in_groups(
      count,
      [&](Evaluations &e, int first, int size) {
        inverse_sums_through(e, lambdas, first, size, sums, p, q, lanes, exact);
      },
      count_inverse_evaluations);
}
