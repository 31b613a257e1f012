// A pool of threads that runs chunked jobs: a job is an index range cut
// into blocks, and body(begin, end) is called once per block on the
// calling thread and on as many of the pool's threads as the job asks for.
// Any chunked work fits: the solver's groups of lanes, the batch entry's
// matrices, a simulation's replicates.
//
// Lifetime: one pool serves the whole process (thread_pool::shared()). Its
// threads start when a job first asks for more than are idle, and between
// jobs they wait on a condition variable (no spinning, no cost to the
// machine). The pool is a function-local static: at exit, or when the
// shared object is unloaded, its destructor wakes every thread and joins
// it. A pool made on its own (the tests) starts its threads at once and
// joins them when it goes out of scope.
//
// Concurrent callers: every call is a job of its own, made on the caller's
// stack, so any number of threads may run jobs on one pool at the same
// time; threads busy with one job are simply not there for another. The
// calling thread always works on its own job, so a job finishes even when
// no pool thread is free (also a job started from inside another job's
// body), and it returns only once every thread that joined it has left.
//
// Results: a body writes its results by index. Which thread runs which
// block is left to scheduling, so a body must not depend on it; the outcome
// of a job then does not depend on the number of threads.
//
// Exceptions: a body may throw. The job then runs no block past the
// failing one that has not begun, waits for the blocks in progress, and
// rethrows on the calling thread the exception of the lowest-numbered block
// that threw: the same exception a plain loop over the blocks in order would
// have ended with. No exception leaves a pool thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace score_lambda_detail {

class thread_pool {
 public:
  // Most threads the shared pool starts, whatever its callers ask for.
  static const int kMaxThreads = 256;

  // The process-wide pool: no thread until a job asks for one.
  static thread_pool &shared();

  // A pool of `threads` threads in all, the calling thread being one of
  // them: starts threads - 1 now (none for threads <= 1) and never more.
  // Where the system refuses a thread, the pool goes on with those it has;
  // it never fails.
  explicit thread_pool(int threads);
  // Wakes every thread the pool started and joins it.
  ~thread_pool();
  thread_pool(const thread_pool &) = delete;
  thread_pool &operator=(const thread_pool &) = delete;

  // Threads a job may use: the started ones and the caller (>= 1); for the
  // shared pool, kMaxThreads.
  int threads() const;

  // Calls body(begin, end) for the blocks [0, block), [block, 2 block), ...
  // covering [0, count), each block once, on the calling thread and at most
  // width - 1 of the pool's threads (width <= 0: as many as the pool may
  // use); returns when all have run. block >= 1. Rethrows as the header
  // says. Any thread may call it, also from inside a body.
  template <class Body>
  void parallel_for(std::size_t count, std::size_t block, Body &body, int width = 0) {
    auto call = [](void *context, std::size_t begin, std::size_t end) {
      (*static_cast<Body *>(context))(begin, end);
    };
    run({call, const_cast<void *>(static_cast<const void *>(&body))}, count, block, width);
  }

 private:
  // A loop body without its type: fn(context, begin, end).
  struct task {
    void (*fn)(void *context, std::size_t begin, std::size_t end);
    void *context;
  };

  // One call of parallel_for, on its caller's stack.
  struct job {
    task t;
    std::size_t count = 0, block = 1, blocks = 0;
    std::atomic<std::size_t> next{0};          // the next block to claim
    std::atomic<std::size_t> failed_block{0};  // lowest block that threw; blocks when none
    int wanted = 0;  // pool threads the job may still take (under the pool's mutex)
    int active = 0;  // pool threads working on it (under the pool's mutex)
    std::exception_ptr failure;  // under the pool's mutex
    std::condition_variable left;  // the last pool thread has left the job
  };

  thread_pool();  // the shared pool
  void run(task t, std::size_t count, std::size_t block, int width);
  // Runs blocks of `j` until none is left.
  void work_on(job &j);
  void worker_loop();
  // Starts threads until `idle_` reaches `wanted` or the pool is full;
  // called with mutex_ held.
  void start_threads(int wanted);

  const bool grows_;  // the shared pool: starts threads on demand
  int limit_;         // most threads the pool starts
  std::vector<std::thread> workers_;

  std::mutex mutex_;
  std::condition_variable wake_;  // a job wants threads, or the pool ends
  std::vector<job *> open_;       // jobs that may take more threads
  int idle_ = 0;                  // threads waiting for a job
  bool stopping_ = false;
};

}  // namespace score_lambda_detail
