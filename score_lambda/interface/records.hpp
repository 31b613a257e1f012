// The small records the stages hand back.
#pragma once

// Result of one interval search: {root, root, 1}, or {0, 1000000, -1}.
struct Lambda {
  double min;
  double max;
  int flag;
};

// Inverse sum at one lambda; flag 1 when no letter probability is negative,
// -1 otherwise (and -1 for a refinement that stalled).
struct Sum {
  double value;
  int flag;
};
