// The C++ header in a few lines: solve a matrix, take lambda and K under a
// background, turn a score into an E-value, and stop a solve from the
// progress callable.
//
//   cxx_evalue      (prints what the README's C++ section shows)
#include <iostream>
#include <vector>

#include <score_lambda/score_lambda.hpp>

int main() {
  // DNA: +5 for a match, -4 for a mismatch, letters A C G T.
  std::vector<double> dna(16, -4.0);
  for (int i = 0; i < 4; i++) dna[i * 4 + i] = 5;

  score_lambda::Settings settings;
  settings.letters = {"A", "C", "G", "T"};
  score_lambda::Solution s = score_lambda::solve(dna, settings);
  std::cout.precision(17);
  std::cout << to_string(s.status) << ": lambda = " << *s.lambda << ", p[A] = " << s.p[0]
            << "\n";

  const std::vector<double> uniform(4, 0.25);
  score_lambda::Statistics stats = score_lambda::statistics(dna, uniform, uniform);
  std::cout << "K = " << *stats.k << ", E of a score of 150 in 1000 x 1e9 letters = "
            << stats.evalue(150, 1000, 1e9) << "\n";

  // A callable that stops the solve after 50 evaluations.
  settings.on_progress([](long long done, long long) { return done < 50; });
  score_lambda::Solution stopped = score_lambda::solve(dna, settings);
  std::cout << to_string(stopped.status) << ": " << stopped.message
            << (stopped.lambda ? "" : " (no lambda)") << "\n";

  try {
    score_lambda::solve({1, -1, -1});
  } catch (const score_lambda::Error &e) {
    std::cout << to_string(e.status()) << ": " << e.what() << "\n";
  }
}
