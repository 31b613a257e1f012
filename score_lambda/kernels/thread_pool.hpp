// A small pool of threads for parallel loops over an index range.
//
// Lifetime: a pool belongs to the call that needs it. Its constructor starts
// the threads and its destructor joins them, so no thread outlives the scope
// that made the pool and the library keeps no thread between calls (nothing
// to join at unload, nothing for a leak checker to find). A pool made once
// per call and reused for every loop of that call costs one start and one
// join per thread.
//
// Results: a loop body writes its results by index. Which thread runs which
// block is left to scheduling, so a body must not depend on it; the outcome
// of a loop then does not depend on the number of threads.
//
// Exceptions: a body may throw. The loop then runs no block past the
// failing one that has not begun, waits for the blocks in progress, and
// rethrows on the calling thread the exception of the lowest-numbered block
// that threw: the same exception a plain loop over the blocks in order would
// have ended with. No exception leaves a pool thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace score_lambda_detail {

class thread_pool {
 public:
  // A pool of `threads` threads in all, the calling thread being one of
  // them: starts threads - 1 more (none for threads <= 1). Where the system
  // refuses a thread, the pool goes on with those it has; it never fails.
  explicit thread_pool(int threads);
  // Joins every thread the pool started.
  ~thread_pool();
  thread_pool(const thread_pool &) = delete;
  thread_pool &operator=(const thread_pool &) = delete;

  // Threads that run a loop: the started ones and the caller (>= 1).
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls body(begin, end) for the blocks [0, block), [block, 2 block), ...
  // covering [0, count), each block once, on the pool's threads and the
  // calling thread; returns when all have run. block >= 1. Rethrows as the
  // header says. One loop at a time per pool: not to be called from a body.
  template <class Body>
  void parallel_for(std::size_t count, std::size_t block, Body &body) {
    auto call = [](void *context, std::size_t begin, std::size_t end) {
      (*static_cast<Body *>(context))(begin, end);
    };
    run({call, const_cast<void *>(static_cast<const void *>(&body))}, count, block);
  }

 private:
  // A loop body without its type: fn(context, begin, end).
  struct task {
    void (*fn)(void *context, std::size_t begin, std::size_t end);
    void *context;
  };

  void run(task t, std::size_t count, std::size_t block);
  // Runs blocks of the current loop until none is left.
  void work_on_blocks();
  void worker_loop();

  std::vector<std::thread> workers_;

  std::mutex mutex_;
  std::condition_variable wake_;      // a loop has begun, or the pool ends
  std::condition_variable finished_;  // a worker has left the current loop
  bool stopping_ = false;
  unsigned long long generation_ = 0;  // loops begun so far
  int busy_workers_ = 0;               // workers not yet done with the current loop

  // The current loop; read and written under mutex_.
  task task_{nullptr, nullptr};
  std::size_t count_ = 0;
  std::size_t block_ = 1;
  std::size_t blocks_ = 0;
  std::size_t next_block_ = 0;
  std::size_t failed_block_ = 0;  // lowest block that threw; blocks_ when none
  std::exception_ptr failure_;
};

}  // namespace score_lambda_detail
