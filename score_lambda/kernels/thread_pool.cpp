#include "kernels/thread_pool.hpp"

#include <new>
#include <system_error>

namespace score_lambda_detail {

thread_pool::thread_pool(int threads) {
  if (threads <= 1) return;
  try {
    workers_.reserve(static_cast<std::size_t>(threads - 1));
    for (int k = 1; k < threads; k++) workers_.emplace_back([this] { worker_loop(); });
  } catch (const std::system_error &) {  // no more threads to be had: go on with these
  } catch (const std::bad_alloc &) {
  }
}

thread_pool::~thread_pool() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread &worker : workers_) worker.join();
}

void thread_pool::run(task t, std::size_t count, std::size_t block) {
  if (count == 0) return;
  if (block == 0) block = 1;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    task_ = t;
    count_ = count;
    block_ = block;
    blocks_ = (count + block - 1) / block;
    next_block_ = 0;
    failed_block_ = blocks_;
    failure_ = nullptr;
    busy_workers_ = static_cast<int>(workers_.size());
    generation_++;
  }
  wake_.notify_all();
  work_on_blocks();

  // The body lives in the caller's frame: every worker must have left the
  // loop before it returns.
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> hold(mutex_);
    finished_.wait(hold, [this] { return busy_workers_ == 0; });
    failure = failure_;
    failure_ = nullptr;
    task_ = {nullptr, nullptr};
  }
  if (failure) std::rethrow_exception(failure);
}

void thread_pool::work_on_blocks() {
  std::unique_lock<std::mutex> hold(mutex_);
  while (next_block_ < blocks_ && next_block_ < failed_block_) {
    std::size_t b = next_block_++;
    std::size_t begin = b * block_;
    std::size_t end = begin + block_ < count_ ? begin + block_ : count_;
    task t = task_;
    hold.unlock();
    std::exception_ptr thrown;
    try {
      t.fn(t.context, begin, end);
    } catch (...) {
      thrown = std::current_exception();
    }
    hold.lock();
    if (thrown && b < failed_block_) {
      failed_block_ = b;
      failure_ = thrown;
    }
  }
}

void thread_pool::worker_loop() {
  unsigned long long seen = 0;
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    wake_.wait(hold, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    hold.unlock();
    work_on_blocks();
    hold.lock();
    if (--busy_workers_ == 0) finished_.notify_one();
  }
}

}  // namespace score_lambda_detail
