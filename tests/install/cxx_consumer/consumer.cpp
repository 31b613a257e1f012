// Solves a 4 x 4 nucleotide matrix through the installed C++ header, takes
// lambda and K under the uniform background, and prints lambda and the
// E-value of a score of 120 between 1000 and 1000000 letters; then shows
// that refused input throws. Exit status 0 when all of that works.
#include <cstdio>
#include <vector>

#include <score_lambda/score_lambda.hpp>

int main() {
  const std::vector<double> scores = {5, -4, -4, -4, -4, 5, -4, -4,
                                      -4, -4, 5, -4, -4, -4, -4, 5};
  score_lambda::Settings settings;
  settings.letters = {"A", "C", "G", "T"};
  long long calls = 0;
  settings.on_progress([&calls](long long, long long) { calls++; });
  score_lambda::Solution solution = score_lambda::solve(scores, settings);
  if (!solution.ok() || calls == 0) return 1;
  const std::vector<double> uniform(4, 0.25);
  score_lambda::Statistics statistics = score_lambda::statistics(scores, uniform, uniform);
  if (!statistics.k) return 1;
  std::printf("lambda = %.17g, K = %.4g, E(score 120 in 1000 x 1000000) = %.4g\n", *solution.lambda,
              *statistics.k, statistics.evalue(120, 1000, 1e6));
  try {
    score_lambda::solve(std::vector<double>{1, 2, 3});
  } catch (const score_lambda::Error &e) {
    std::printf("%s: %s\n", score_lambda::to_string(e.status()).c_str(), e.what());
    return 0;
  }
  return 1;
}
