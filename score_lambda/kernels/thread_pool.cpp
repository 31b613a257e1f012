#include "kernels/thread_pool.hpp"

#include <algorithm>
#include <new>
#include <system_error>

namespace score_lambda_detail {

thread_pool &thread_pool::shared() {
  static thread_pool pool;
  return pool;
}

thread_pool::thread_pool() : grows_(true), limit_(kMaxThreads) {}

thread_pool::thread_pool(int threads) : grows_(false), limit_(threads < 1 ? 1 : threads) {
  std::lock_guard<std::mutex> hold(mutex_);
  const int wanted = limit_ - 1;
  limit_ = 1;  // start_threads counts up to what it got
  int got = 0;
  try {
    workers_.reserve(static_cast<std::size_t>(wanted));
  } catch (const std::bad_alloc &) {
    return;
  }
  for (; got < wanted; got++) {
    try {
      workers_.emplace_back([this] { worker_loop(); });
    } catch (const std::system_error &) {  // no more threads to be had: go on with these
      break;
    }
    idle_++;
  }
  limit_ = got + 1;
}

thread_pool::~thread_pool() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // A thread of the pool that ends the process runs this destructor itself:
  // it cannot join itself, and lets the process take it.
  for (std::thread &worker : workers_) {
    if (worker.get_id() == std::this_thread::get_id())
      worker.detach();
    else
      worker.join();
  }
}

int thread_pool::threads() const {
  return limit_;
}

void thread_pool::start_threads(int wanted) {
  if (!grows_) return;
  while (idle_ < wanted && static_cast<int>(workers_.size()) + 1 < limit_) {
    try {
      workers_.emplace_back([this] { worker_loop(); });
    } catch (const std::system_error &) {  // refused: the pool keeps what it has
      limit_ = static_cast<int>(workers_.size()) + 1;
      return;
    } catch (const std::bad_alloc &) {
      limit_ = static_cast<int>(workers_.size()) + 1;
      return;
    }
    idle_++;
  }
}

void thread_pool::run(task t, std::size_t count, std::size_t block, int width) {
  if (count == 0) return;
  if (block == 0) block = 1;
  job j;
  j.t = t;
  j.count = count;
  j.block = block;
  j.blocks = (count + block - 1) / block;
  j.failed_block.store(j.blocks, std::memory_order_relaxed);

  int helpers = (width <= 0 || width > limit_ ? limit_ : width) - 1;
  if (static_cast<std::size_t>(helpers) > j.blocks - 1) helpers = static_cast<int>(j.blocks - 1);
  int wake = 0;
  if (helpers > 0) {
    std::lock_guard<std::mutex> hold(mutex_);
    start_threads(helpers);
    wake = std::min(helpers, idle_);
    j.wanted = helpers;
    open_.push_back(&j);
  }
  if (wake > 0 && wake >= idle_)
    wake_.notify_all();
  else
    for (int k = 0; k < wake; k++) wake_.notify_one();

  work_on(j);

  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> hold(mutex_);
    if (helpers > 0) {
      // The body lives in the caller's frame: every thread that joined
      // must have left before the job returns.
      open_.erase(std::find(open_.begin(), open_.end(), &j));
      j.wanted = 0;
      j.left.wait(hold, [&] { return j.active == 0; });
    }
    failure = j.failure;
  }
  if (failure) std::rethrow_exception(failure);
}

void thread_pool::work_on(job &j) {
  for (;;) {
    std::size_t b = j.next.fetch_add(1, std::memory_order_relaxed);
    if (b >= j.blocks || b > j.failed_block.load(std::memory_order_acquire)) return;
    std::size_t begin = b * j.block;
    std::size_t end = begin + j.block < j.count ? begin + j.block : j.count;
    try {
      j.t.fn(j.t.context, begin, end);
    } catch (...) {
      std::lock_guard<std::mutex> hold(mutex_);
      if (b < j.failed_block.load(std::memory_order_relaxed)) {
        j.failed_block.store(b, std::memory_order_release);
        j.failure = std::current_exception();
      }
    }
  }
}

void thread_pool::worker_loop() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    job *j = nullptr;
    wake_.wait(hold, [&] {
      if (stopping_) return true;
      for (job *open : open_)
        if (open->wanted > 0 && open->next.load(std::memory_order_relaxed) < open->blocks) {
          j = open;
          return true;
        }
      return false;
    });
    if (stopping_) return;
    j->wanted--;
    j->active++;
    idle_--;
    hold.unlock();
    work_on(*j);
    hold.lock();
    idle_++;
    if (--j->active == 0) j->left.notify_all();
  }
}

}  // namespace score_lambda_detail
