// H of gapped alignment from the lengths of the islands' alignments.
#pragma once

#include <vector>

#include "gapped/tail_estimate.hpp"

namespace gapped {

// H, the relative entropy of the alignments of high score in nats per
// aligned pair, from the lengths of the islands' alignments: an alignment
// of score S spans about lambda S / H pairs plus a constant (for ungapped
// alignment exactly so, with H = lambda E[score] under the target
// frequencies). So H = lambda / b, with b the least-squares slope of the
// length (the mean of the rows and columns an island's alignment spans,
// origin to peak cell) on the peak, over the islands with peak >= c. Its
// standard error joins the jackknife spread of b over the batches with
// lambda's relative error (the two come from different features of the
// islands: their lengths and their peaks' excesses).
struct EntropyEstimate {
  bool valid = false;  // two batches or more, and peaks that differ
  double entropy = 0, error = 0;
};

// H at cutoff c from the batches' counts and extents (rows plus columns,
// summed by peak, as BatchTally has them) and lambda with its error, in
// the peaks' units.
EntropyEstimate estimate_entropy(const std::vector<PeakCounts> &counts,
                                 const std::vector<PeakCounts> &extents, int record_from,
                                 int cutoff, double lambda, double lambda_error);

}  // namespace gapped
