// Independent batches of simulated tables, on several threads. Batch k
// draws its second sequence from stream 16 k and its kLanes first sequences
// from streams 16 k + 1 .. 16 k + kLanes (offset by the plan's stream base),
// so what a batch gives depends on the seed and k alone, not on the thread
// that runs it or on how many there are.
#pragma once

#include <cstdint>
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

}  // namespace gapped
