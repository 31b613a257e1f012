// The distinct scores of a score matrix, so that exp(lambda * score) is
// computed once per distinct score at each lambda. Scores with equal bits
// give equal products with lambda, and exp is a function, so every entry of
// the exponentiated matrix comes out as the same double as one exp per entry.
#pragma once

#include <cstdint>

// Largest alphabet whose scores are classified; larger ones take one exp per
// entry.
const int kMaxClassifiedAlphabet = 64;
// Most distinct scores kept; a matrix with more takes one exp per entry (it
// would gain little).
const int kMaxScoreClasses = 64;

struct ScoreClasses {
  int n;      // alphabet size the classes were made for
  int count;  // distinct scores, or 0 when not classified
  double value[kMaxScoreClasses];
  // class_of[(i - 1) * n + (j - 1)]: the class of mat_b[i][j].
  std::uint8_t class_of[kMaxClassifiedAlphabet * kMaxClassifiedAlphabet];
};

// Classifies mat_b[1..n][1..n] by the bits of each score. Leaves count 0
// (one exp per entry) when n or the number of distinct scores is too large.
void classify_scores(const double **mat_b, int n, ScoreClasses *classes);
