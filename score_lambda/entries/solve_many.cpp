// The batch entry: many matrices solved at once, one solve per thread, on
// the process's shared pool (thread_pool.hpp): the matrices go one at a
// time to whichever thread of the call is free next.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <mutex>

#include "entries/entry_support.hpp"
#include "score_lambda/score_lambda.h"
#include "kernels/thread_pool.hpp"

namespace {

// Most threads one batch starts, whatever the caller asks for: far more
// than the cores of any machine the library runs on, and few enough that
// starting them all stays cheap.
const int kMaxBatchThreads = 256;

// The result of a matrix left unsolved because the progress callback asked
// to stop after `done` of `count`.
void set_cancelled(score_lambda_result *out, int n, int done, int count) {
  reset_result(out, n);
  out->status = SCORE_LAMBDA_CANCELLED;
  std::snprintf(out->message, sizeof out->message,
                "not solved: the progress callback asked to stop after %d of %d matrices", done,
                count);
}

// Counts finished matrices and reports them to the caller's callback, one
// thread at a time; remembers a request to stop.
class batch_progress {
 public:
  batch_progress(const score_lambda_config &config, int count)
      : fn_(config.progress), data_(config.progress_data), count_(count) {}

  // One more matrix is done.
  void matrix_done() {
    std::lock_guard<std::mutex> hold(mutex_);
    done_++;
    if (fn_ != nullptr && !stop_ && fn_(done_, count_, data_) != 0) stop_ = true;
  }
  // True once the callback has asked to stop; `done` receives the count it
  // was told last.
  bool stopped(int *done) {
    std::lock_guard<std::mutex> hold(mutex_);
    *done = done_;
    return stop_;
  }

 private:
  score_lambda_progress_fn fn_;
  void *data_;
  int count_;
  std::mutex mutex_;
  int done_ = 0;
  bool stop_ = false;
};

}  // namespace

extern "C" score_lambda_status score_lambda_solve_many(const double *const *matrices,
                                                       const int *sizes, int count,
                                                       const score_lambda_config *config,
                                                       score_lambda_result *results) {
  if (matrices == nullptr || sizes == nullptr || results == nullptr || count < 0)
    return SCORE_LAMBDA_BAD_INPUT;
  const score_lambda_config settings = read_config(config);
  // Each matrix is solved as score_lambda_solve_with solves it alone, on
  // one thread; the callback counts matrices, not evaluations.
  score_lambda_config one = settings;
  one.threads = 1;
  one.progress = nullptr;
  one.progress_data = nullptr;

  batch_progress progress(settings, count);
  auto solve_block = [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; k++) {
      int done = 0;
      if (progress.stopped(&done)) {
        set_cancelled(&results[k], sizes[k], done, count);
        continue;
      }
      score_lambda_solve_with(matrices[k], sizes[k], &one, &results[k]);
      progress.matrix_done();
    }
  };

  int threads = std::min(std::max(settings.threads, 1), std::min(count, kMaxBatchThreads));
  try {
    score_lambda_detail::thread_pool::shared().parallel_for(static_cast<std::size_t>(count), 1,
                                                            solve_block, threads);
  } catch (...) {  // nothing in a block throws; never let anything escape
    return SCORE_LAMBDA_FATAL;
  }
  int done = 0;
  return progress.stopped(&done) ? SCORE_LAMBDA_CANCELLED : SCORE_LAMBDA_OK;
}
