#include "gapped/batches.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

namespace gapped {

namespace {

// Streams per batch: one second sequence, kLanes first ones, room to spare.
constexpr std::uint64_t kStreamsPerBatch = 16;

// Batch k of `plan` into *tally: its sequences from their streams, then the
// tables.
void one_batch(const BatchPlan &plan, std::int64_t k, Workspace &workspace,
               std::vector<std::uint8_t> &first, std::vector<std::uint8_t> &second,
               BatchTally *tally) {
  const int length = plan.geometry.length;
  first.resize(static_cast<std::size_t>(kLanes) * length);
  second.resize(static_cast<std::size_t>(length));
  const std::uint64_t stream = plan.stream_base + static_cast<std::uint64_t>(k) * kStreamsPerBatch;
  RandomStream second_stream(plan.seed, stream);
  plan.second->draw(second_stream, second.data(), length);
  for (int lane = 0; lane < kLanes; lane++) {
    RandomStream first_stream(plan.seed, stream + 1 + lane);
    plan.first->draw(first_stream, first.data() + static_cast<std::size_t>(lane) * length, length);
  }
  run_batch(*plan.scoring, plan.geometry, first.data(), second.data(), plan.kernel, workspace,
            *tally);
}

// Takes batches off the shared counter until none are left.
void work(const BatchPlan &plan, std::int64_t begin, std::int64_t end,
          std::atomic<std::int64_t> &next, std::atomic<bool> &failed,
          std::vector<BatchTally> &tallies) {
  try {
    Workspace workspace;
    std::vector<std::uint8_t> first, second;
    for (std::int64_t k = next++; k < end && !failed; k = next++)
      one_batch(plan, k, workspace, first, second, &tallies[k - begin]);
  } catch (const std::bad_alloc &) {
    failed = true;
  }
}

}  // namespace

BatchStream::BatchStream(const BatchPlan &plan, std::int64_t limit) : plan_(plan), limit_(limit) {
  const int helpers = std::max(0, plan.threads - 1);
  helpers_.reserve(static_cast<std::size_t>(helpers));
  try {
    for (int t = 0; t < helpers; t++) helpers_.emplace_back(&BatchStream::help, this);
  } catch (const std::system_error &) {
    // Fewer helpers than asked: the ones started and the caller do the work.
  }
}

BatchStream::~BatchStream() {
  stopping_ = true;
  for (std::thread &t : helpers_) t.join();
}

bool BatchStream::run_one(std::int64_t k, Workspace &workspace, std::vector<std::uint8_t> &first,
                          std::vector<std::uint8_t> &second) {
  if (k >= limit_) return false;
  BatchTally tally;
  one_batch(plan_, k, workspace, first, second, &tally);
  std::lock_guard<std::mutex> lock(mutex_);
  finished_.emplace(k, std::move(tally));
  done_.notify_all();
  return true;
}

void BatchStream::help() {
  try {
    Workspace workspace;
    std::vector<std::uint8_t> first, second;
    while (!stopping_ && run_one(next_++, workspace, first, second)) {
    }
  } catch (const std::bad_alloc &) {
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
    done_.notify_all();
  }
}

void BatchStream::take_through(std::int64_t end, std::vector<BatchTally> *out) {
  auto all_done = [&] {
    for (std::int64_t k = taken_; k < end; k++)
      if (finished_.count(k) == 0) return false;
    return true;
  };
  // Work while batches below `end` are still to be started (a batch taken
  // just past `end` is run too: a later prefix needs it), then wait for the
  // helpers' last ones.
  while (next_ < end) run_one(next_++, caller_workspace_, caller_first_, caller_second_);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return failed_ || all_done(); });
  if (failed_) throw std::bad_alloc();
  for (; taken_ < end; taken_++) {
    auto it = finished_.find(taken_);
    out->push_back(std::move(it->second));
    finished_.erase(it);
  }
}

void run_batches(const BatchPlan &plan, std::int64_t begin, std::int64_t end,
                 std::vector<BatchTally> &tallies) {
  tallies.assign(static_cast<std::size_t>(end - begin), BatchTally{});
  std::atomic<std::int64_t> next{begin};
  std::atomic<bool> failed{false};
  std::int64_t helpers = std::min<std::int64_t>(plan.threads, end - begin) - 1;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(helpers > 0 ? helpers : 0));
  try {
    for (std::int64_t t = 0; t < helpers; t++)
      threads.emplace_back(work, std::cref(plan), begin, end, std::ref(next), std::ref(failed),
                           std::ref(tallies));
  } catch (const std::system_error &) {
    // Fewer threads than asked: the ones started and this one do the work.
  }
  work(plan, begin, end, next, failed, tallies);
  for (std::thread &t : threads) t.join();
  if (failed) throw std::bad_alloc();
}

}  // namespace gapped
