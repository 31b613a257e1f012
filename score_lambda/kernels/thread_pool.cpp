#include "kernels/thread_pool.hpp"

#include <pthread.h>

#include <new>
#include <system_error>

namespace score_lambda_detail {

namespace {

// The name the pool's threads show (/proc/PID/task/TID/comm, debuggers).
const char kThreadName[] = "score_lambda";

}  // namespace

thread_pool &thread_pool::shared() {
  static thread_pool pool;
  return pool;
}

thread_pool::thread_pool() : grows_(true), limit_(kMaxThreads) {}

thread_pool::thread_pool(int threads) : grows_(true), limit_(threads < 1 ? 1 : threads) {
  std::lock_guard<std::mutex> hold(mutex_);
  start_threads(limit_ - 1);
  grows_ = false;
  limit_ = static_cast<int>(workers_.size()) + 1;
}

thread_pool::~thread_pool() {
  for (worker *w : workers_) {
    {
      std::lock_guard<std::mutex> hold(w->mutex);
      w->stopping = true;
    }
    w->wake.notify_one();
  }
  // A thread of the pool that ends the process runs this destructor itself:
  // it cannot join itself, and leaves its record to the process.
  for (worker *w : workers_) {
    if (w->thread.get_id() == std::this_thread::get_id()) {
      w->thread.detach();
      continue;
    }
    w->thread.join();
    delete w;
  }
}

void thread_pool::start_threads(int wanted) {
  while (grows_ && static_cast<int>(idle_.size()) < wanted &&
         static_cast<int>(workers_.size()) + 1 < limit_) {
    worker *w = nullptr;
    try {
      workers_.reserve(workers_.size() + 1);
      idle_.reserve(workers_.size() + 1);
      w = new worker;
      w->thread = std::thread([this, w] { worker_loop(*w); });
      pthread_setname_np(w->thread.native_handle(), kThreadName);
    } catch (const std::system_error &) {  // refused: the pool keeps what it has
      delete w;
      limit_ = static_cast<int>(workers_.size()) + 1;
      return;
    } catch (const std::bad_alloc &) {
      delete w;
      limit_ = static_cast<int>(workers_.size()) + 1;
      return;
    }
    workers_.push_back(w);
    idle_.push_back(w);
  }
}

void thread_pool::run(task t, std::size_t count, std::size_t block, int width, bool more) {
  if (count == 0) return;
  if (block == 0) block = 1;
  job j;
  j.t = t;
  j.count = count;
  j.block = block;
  j.blocks = (count + block - 1) / block;
  j.failed_block.store(j.blocks, std::memory_order_relaxed);
  j.more = more;

  int helpers = (width <= 0 || width > limit_ ? limit_ : width) - 1;
  if (static_cast<std::size_t>(helpers) > j.blocks - 1) helpers = static_cast<int>(j.blocks - 1);
  worker *taken[kMaxThreads];
  int took = 0;
  if (helpers > 0) {
    std::lock_guard<std::mutex> hold(mutex_);
    start_threads(helpers);
    while (took < helpers && !idle_.empty()) {
      taken[took++] = idle_.back();
      idle_.pop_back();
    }
  }
  j.active = took;  // no thread has it yet
  for (int k = 0; k < took; k++) {
    {
      std::lock_guard<std::mutex> hold(taken[k]->mutex);
      taken[k]->assigned.store(&j, std::memory_order_release);
      taken[k]->slot = k + 1;
    }
    taken[k]->wake.notify_one();
  }

  work_on(j, 0);

  // Every block has begun: a thread that has not woken yet is not needed,
  // and goes back to the idle ones without joining.
  for (int k = 0; k < took; k++) {
    bool revoked = false;
    {
      std::lock_guard<std::mutex> hold(taken[k]->mutex);
      if (taken[k]->assigned.load(std::memory_order_relaxed) == &j) {
        taken[k]->assigned.store(nullptr, std::memory_order_relaxed);
        revoked = true;
      }
    }
    if (!revoked) continue;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      idle_.push_back(taken[k]);
    }
    std::lock_guard<std::mutex> hold(j.mutex);
    j.active--;
  }

  // The body lives in the caller's frame: every thread that joined must
  // have left before the job returns.
  // The threads still on the job are running its last blocks, which
  // usually end sooner than a wake-up through the condition variable
  // would take: watch for them for up to kLinger first.
  const auto until = std::chrono::steady_clock::now() + kLinger;
  while (j.active.load(std::memory_order_acquire) != 0 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  std::exception_ptr failure;
  {
    // Taken also when the count is 0: the last thread leaves the job only
    // when it lets go of the mutex.
    std::unique_lock<std::mutex> hold(j.mutex);
    j.left.wait(hold, [&] { return j.active == 0; });
    failure = j.failure;
  }
  if (failure) std::rethrow_exception(failure);
}

void thread_pool::work_on(job &j, int slot) {
  for (;;) {
    std::size_t b = j.next.fetch_add(1, std::memory_order_relaxed);
    if (b >= j.blocks || b > j.failed_block.load(std::memory_order_acquire)) return;
    std::size_t begin = b * j.block;
    std::size_t end = begin + j.block < j.count ? begin + j.block : j.count;
    try {
      j.t.fn(j.t.context, slot, begin, end);
    } catch (...) {
      std::lock_guard<std::mutex> hold(j.mutex);
      if (b < j.failed_block.load(std::memory_order_relaxed)) {
        j.failed_block.store(b, std::memory_order_release);
        j.failure = std::current_exception();
      }
    }
  }
}

bool thread_pool::linger(worker &w) {
  const auto until = std::chrono::steady_clock::now() + kLinger;
  for (;;) {
    for (int k = 0; k < 32; k++) {
      if (w.assigned.load(std::memory_order_acquire) != nullptr) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();  // a thread with work to do on this core goes first
  }
}

void thread_pool::worker_loop(worker &w) {
  std::unique_lock<std::mutex> hold(w.mutex);
  for (;;) {
    w.wake.wait(hold, [&] { return w.stopping || w.assigned.load() != nullptr; });
    job *j = w.assigned.load(std::memory_order_relaxed);
    if (j == nullptr) return;  // stopping, and no job
    int slot = w.slot;
    w.assigned.store(nullptr, std::memory_order_relaxed);
    const bool more = j->more;
    hold.unlock();
    work_on(*j, slot);
    {
      // Idle again before the job can end, so that its caller's next job
      // finds this thread.
      std::lock_guard<std::mutex> pool(mutex_);
      idle_.push_back(&w);
    }
    {
      // Under the job's mutex: its caller cannot see the count reach 0 and
      // leave (ending the job) before this thread is done with it.
      std::lock_guard<std::mutex> job_hold(j->mutex);
      if (--j->active == 0) j->left.notify_one();
    }
    if (more) linger(w);
    hold.lock();
  }
}

}  // namespace score_lambda_detail
