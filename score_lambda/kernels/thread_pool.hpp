// A pool of threads that runs chunked jobs: a job is an index range cut
// into blocks, and body(begin, end) is called once per block on the
// calling thread and on as many of the pool's threads as the job asks for.
// Any chunked work fits: the solver's groups of lanes, the batch entry's
// matrices, a simulation's replicates.
//
// Lifetime: one pool serves the whole process (thread_pool::shared()). Its
// threads start when a job first asks for more than are idle, and between
// jobs each waits on a condition variable of its own (a waiting thread
// costs the machine nothing; a job wakes the threads it takes, each on its
// own, so they start side by side instead of queueing on one lock). Only
// after a job whose caller said that another follows at once (a solve's
// batches, see parallel_for_slots) does a thread watch for that next job,
// yielding its core to any other runnable thread, for at most kLinger
// before it waits. The pool is a function-local static: at exit, or when
// the shared object is unloaded, its destructor wakes every thread and
// joins it. A pool made on its own (the tests) starts its threads at once
// and joins them when it goes out of scope. The threads are named
// "score_lambda".
//
// Concurrent callers: every call is a job of its own, made on the caller's
// stack, so any number of threads may run jobs on one pool at the same
// time; threads busy with one job are simply not there for another. The
// calling thread always works on its own job, so a job finishes even when
// no pool thread is free (also a job started from inside another job's
// body), and it returns only once every thread that joined it has left.
// Blocks go to whichever thread of the job asks next, so a thread that
// wakes late takes fewer.
//
// Slots: every thread of a job has a slot, 0 for the caller and 1, 2, ...
// for the pool threads that joined, below the job's width and different
// from the other threads' of the job: a body given its slot
// (parallel_for_slots) keeps scratch per slot, used by one thread at a
// time.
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
#include <chrono>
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
  static constexpr int kMaxThreads = 256;
  // How long a thread watches for its caller's next job (see
  // parallel_for_slots) before it waits. A wake-up through the condition
  // variable takes 20 to 50 microseconds on a busy shared machine, which is
  // longer than many of a solve's batches; a solve's sequential steps
  // between two batches take less than this. Far below a scheduler's time
  // slice.
  static constexpr std::chrono::microseconds kLinger{200};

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
  int threads() const { return limit_; }

  // Calls body(begin, end) for the blocks [0, block), [block, 2 block), ...
  // covering [0, count), each block once, on the calling thread and at most
  // width - 1 of the pool's threads (width <= 0: as many as the pool may
  // use); returns when all have run. block >= 1. Rethrows as the header
  // says. Any thread may call it, also from inside a body.
  template <class Body>
  void parallel_for(std::size_t count, std::size_t block, Body &body, int width = 0) {
    auto call = [](void *context, int, std::size_t begin, std::size_t end) {
      (*static_cast<Body *>(context))(begin, end);
    };
    run({call, const_cast<void *>(static_cast<const void *>(&body))}, count, block, width, false);
  }
  // The same with body(slot, begin, end): the slot of the thread running
  // the block, 0 <= slot < width (width <= 0: threads()). `more`: the
  // caller has another job for the same threads right after this one (one
  // batch of a solve's evaluations after another); the threads then watch
  // for it for up to kLinger before they wait on their condition variable.
  template <class Body>
  void parallel_for_slots(std::size_t count, std::size_t block, Body &body, int width = 0,
                          bool more = false) {
    auto call = [](void *context, int slot, std::size_t begin, std::size_t end) {
      (*static_cast<Body *>(context))(slot, begin, end);
    };
    run({call, const_cast<void *>(static_cast<const void *>(&body))}, count, block, width, more);
  }

 private:
  // A loop body without its type: fn(context, slot, begin, end).
  struct task {
    void (*fn)(void *context, int slot, std::size_t begin, std::size_t end);
    void *context;
  };

  // One call of parallel_for, on its caller's stack.
  struct job {
    task t;
    std::size_t count = 0, block = 1, blocks = 0;
    std::atomic<std::size_t> next{0};          // the next block to claim
    std::atomic<std::size_t> failed_block{0};  // lowest block that threw; blocks when none
    std::mutex mutex;
    std::condition_variable left;  // the last pool thread has left the job
    std::atomic<int> active{0};    // pool threads on the job (written under mutex)
    std::exception_ptr failure;    // under mutex
    bool more = false;             // another job follows soon
  };

  // One thread of the pool, waiting for a job of its own.
  struct worker {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<job *> assigned{nullptr};  // written under mutex
    int slot = 0;             // under mutex
    bool stopping = false;    // under mutex
  };

  thread_pool();  // the shared pool
  void run(task t, std::size_t count, std::size_t block, int width, bool more);
  // After a job whose caller has more: true once `w` has a new job, false
  // when kLinger passes first.
  static bool linger(worker &w);
  // Runs blocks of `j` in `slot` until none is left.
  void work_on(job &j, int slot);
  void worker_loop(worker &w);
  // Starts threads until `wanted` are idle or the pool is full (where the
  // system refuses one, the pool stays at those it has). Called with mutex_
  // held.
  void start_threads(int wanted);

  bool grows_;  // starts threads on demand (the shared pool)
  int limit_;         // most threads a job may use, the caller included

  std::mutex mutex_;               // guards workers_ and idle_
  std::vector<worker *> workers_;  // every thread started, owned here
  std::vector<worker *> idle_;     // those waiting for a job
};

}  // namespace score_lambda_detail
