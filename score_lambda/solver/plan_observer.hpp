// What the plan meets as it meets it, for the diagnostic entries: the
// screening verdict, the determinant's zeros, each refused candidate, the
// accepted root, and the evaluations as they are made. process_array's
// solve has no observer. An observer may stop the solve by throwing a
// SolveStop (solve_stop.hpp) from any of these.
#pragma once

#include "interface/records.hpp"

// The property a letter's row or column lacks when the screening rejects.
enum class LineFault { kRowNoPositive, kRowNoNegative, kColumnNoPositive, kColumnNoNegative };

class PlanObserver {
 public:
  virtual ~PlanObserver() = default;

  // The screening rejected the matrix at `letter` (1-based).
  virtual void rejected(int /*letter*/, LineFault /*fault*/) {}
  // The screening accepted, with the search's upper end `bound`.
  virtual void screened(double /*bound*/) {}
  // The determinant scan is done: `count` zeros (zeros[0..count-1]
  // non-decreasing), or too many (null, count > 0), or it gave up (null,
  // count kDetScanGaveUp).
  virtual void zeros_located(const double * /*zeros*/, int /*count*/) {}
  // The root search of interval k (0-based) of `intervals`, over
  // (la_min, la_max], begins.
  virtual void interval(int /*k*/, int /*intervals*/, double /*la_min*/, double /*la_max*/) {}
  // The root scan of the current interval could not get storage for its
  // grid of `points` points: that interval yields no root.
  virtual void grid_refused(int /*points*/) {}
  // A refinement ended at `lambda` with `sum`, refused (flag -1): its
  // letter probabilities are p[1..n] and q[1..n].
  virtual void refused(double /*lambda*/, Sum /*sum*/, const double * /*p*/,
                       const double * /*q*/) {}
  // The plan accepted `lambda`, with p, q and JP (1-based) there.
  virtual void accepted(double /*lambda*/, const double * /*p*/, const double * /*q*/,
                        double ** /*JP*/) {}
  // `done` evaluations made so far, about `estimated_total` in all; called
  // after every batch. False cancels the solve.
  virtual bool evaluated(long long /*done*/, long long /*estimated_total*/) { return true; }
};
