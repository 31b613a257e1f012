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

// Takes batches off the shared counter until none are left.
void work(const BatchPlan &plan, std::int64_t begin, std::int64_t end,
          std::atomic<std::int64_t> &next, std::atomic<bool> &failed,
          std::vector<BatchTally> &tallies) {
  try {
    const int length = plan.geometry.length;
    Workspace workspace;
    std::vector<std::uint8_t> first(static_cast<std::size_t>(kLanes) * length), second(length);
    for (std::int64_t k = next++; k < end && !failed; k = next++) {
      const std::uint64_t stream =
          plan.stream_base + static_cast<std::uint64_t>(k) * kStreamsPerBatch;
      RandomStream second_stream(plan.seed, stream);
      plan.second->draw(second_stream, second.data(), length);
      for (int lane = 0; lane < kLanes; lane++) {
        RandomStream first_stream(plan.seed, stream + 1 + lane);
        plan.first->draw(first_stream, first.data() + static_cast<std::size_t>(lane) * length,
                         length);
      }
      run_batch(*plan.scoring, plan.geometry, first.data(), second.data(), plan.kernel, workspace,
                tallies[k - begin]);
    }
  } catch (const std::bad_alloc &) {
    failed = true;
  }
}

}  // namespace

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
