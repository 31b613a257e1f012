// Independent batches of simulated tables, on several threads. Batch k
// draws its second sequence from stream 16 k and its kLanes first sequences
// from streams 16 k + 1 .. 16 k + kLanes (offset by the plan's stream base),
// so what a batch gives depends on the seed and k alone, not on the thread
// that runs it or on how many there are.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "gapped/island_kernel.hpp"
#include "gapped/random.hpp"

namespace gapped {

struct BatchPlan {
  const Scoring *scoring = nullptr;
  Geometry geometry;
  const LetterSampler *first = nullptr;   // letters of the first sequences (p)
  const LetterSampler *second = nullptr;  // letters of the second sequence (q)
  std::uint64_t seed = 0;
  std::uint64_t stream_base = 0;
  Kernel kernel = Kernel::kScalar;
  int threads = 1;
};

// Cells of one batch.
inline std::int64_t batch_cells(const Geometry &g) {
  return static_cast<std::int64_t>(kLanes) * g.length * g.length;
}

// Runs batches begin .. end-1 on up to plan.threads threads (the calling one
// among them; the others end before the call returns) into
// tallies[k - begin]. Throws std::bad_alloc when memory runs out on any of
// them.
void run_batches(const BatchPlan &plan, std::int64_t begin, std::int64_t end,
                 std::vector<BatchTally> &tallies);

// Batches 0, 1, 2, ... of a plan, taken by the calling thread and
// plan.threads - 1 helpers that keep going between the caller's waits, so
// no thread idles while the caller decides whether to go on. The caller
// sees the batches in order, a prefix at a time; what the helpers run
// beyond the last prefix taken is dropped. Batch k depends on k alone, so
// the prefixes do not depend on the number of threads.
class BatchStream {
 public:
  // Starts the helpers; no batch at or beyond `limit` is run.
  BatchStream(const BatchPlan &plan, std::int64_t limit);
  // Stops the helpers (each ends its batch) and waits for them.
  ~BatchStream();
  BatchStream(const BatchStream &) = delete;
  BatchStream &operator=(const BatchStream &) = delete;

  // Runs batches on the calling thread too until every batch below `end`
  // (<= limit) is done, and appends the tallies of those not taken before
  // to *out, in order. Throws std::bad_alloc when memory ran out on any
  // thread.
  void take_through(std::int64_t end, std::vector<BatchTally> *out);

 private:
  void help();
  // Runs batch k into *tally with this thread's scratch; false past the limit.
  bool run_one(std::int64_t k, Workspace &workspace, std::vector<std::uint8_t> &first,
               std::vector<std::uint8_t> &second);

  const BatchPlan plan_;
  const std::int64_t limit_;
  std::atomic<std::int64_t> next_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  std::map<std::int64_t, BatchTally> finished_;  // under mutex_
  bool failed_ = false;                         // under mutex_
  std::int64_t taken_ = 0;                      // batches handed to the caller
  Workspace caller_workspace_;
  std::vector<std::uint8_t> caller_first_, caller_second_;
  std::vector<std::thread> helpers_;
};

}  // namespace gapped
