// Calls process_array over and over on published and edge matrices, one of
// each path that returns (accepted lambda and every -1 path), and
// score_lambda_solve on every status that stops a solve early (fatal,
// stopped by the evaluation limit, cancelled), and the readers on text that
// reads and text that does not, and checks every result. Run
// under valgrind memcheck or LeakSanitizer: any storage a path forgets to
// release shows up as lost once the loop has run.
//
//   leak_driver [ROUNDS]     (default 25 rounds of every case)
//
// Exit status 0 when every call gave its expected result, 1 otherwise.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/address_space.hpp"
#include "score_lambda/score_lambda.h"
#include "score_matrices.hpp"

namespace {

using hardening::Scores;

const int kDefaultRounds = 25;
// The whole loop must end well within this.
const unsigned kTimeoutSeconds = 1800;
// Address space left while a grid request must be refused.
const unsigned long long kHeadroomBytes = 1ull << 30;

struct LoopCase {
  const char *label;
  Scores scores;
  bool has_lambda;         // a positive lambda, else -1
  bool cap_address_space;  // call with little address space left
};

std::vector<LoopCase> cases() {
  const Scores blosum62 = hardening::published("BLOSUM62");
  return {
      {"BLOSUM62", blosum62, true, false},
      {"PAM30 (several intervals)", hardening::published("PAM30"), true, false},
      {"BLOSUM45 (no determinant zero)", hardening::published("BLOSUM45"), true, false},
      {"W/W = 1000", hardening::with_score(blosum62, 17, 17, 1000), true, false},
      {"all 1: rejected", hardening::filled(20, 1.0), false, false},
      {"all 0: too many zeros", hardening::filled(20, 0.0), false, false},
      {"rows R, N copies of row A: too many zeros",
       hardening::with_copied_row(blosum62, 0, {1, 2}), false, false},
      {"PAM250: no acceptable root", hardening::published("PAM250"), false, false},
      {"BLOSUM62 x 1e-8: grid count beyond an int", hardening::scaled(blosum62, 1e-8), false,
       false},
      {"BLOSUM62 x 1e-7: grid storage refused", hardening::scaled(blosum62, 1e-7), false, true},
      {"NaN at A/A", hardening::with_score(blosum62, 0, 0, std::nan("")), false, false},
      {"+inf at A/A", hardening::with_score(blosum62, 0, 0, HUGE_VAL), false, false},
      {"BLOSUM62 x 1e300", hardening::scaled(blosum62, 1e300), false, false},
  };
}

// The diagnostic solves that stop early: each must release all it held.
struct StopCase {
  const char *label;
  Scores scores;
  long long max_evaluations;
  bool cancel;  // the progress callback cancels at once
  score_lambda_status status;
};

std::vector<StopCase> stop_cases() {
  const Scores blosum62 = hardening::published("BLOSUM62");
  // Row A all zero, the other diagonal scores 4, every other score -1e300:
  // the root scan cannot settle its first sign.
  Scores unsettled = hardening::filled(20, -1e300);
  for (int j = 0; j < 20; j++) unsettled.s[j] = 0;
  for (int i = 1; i < 20; i++) unsettled.s[i * 20 + i] = 4;
  return {
      {"1 x 1 (0): fatal", hardening::filled(1, 0.0), 0, false, SCORE_LAMBDA_FATAL},
      {"20 x 20 unsettled root scan: fatal", unsettled, 0, false, SCORE_LAMBDA_FATAL},
      {"BLOSUM62, limit 804: stopped in a root scan", blosum62, 804, false,
       SCORE_LAMBDA_TOO_EXPENSIVE},
      {"BLOSUM62, limit 991: stopped in a bisection", blosum62, 991, false,
       SCORE_LAMBDA_TOO_EXPENSIVE},
      {"PAM250, cancelled", hardening::published("PAM250"), 0, true, SCORE_LAMBDA_CANCELLED},
  };
}

int cancel_at_once(long long, long long, void *) { return 1; }

// The readers, each result released: a matrix with a row left out, one
// that fails after its header was stored, a file that is not there, the
// named table fitted to its letters and to others, and a table that fails.
// Returns the calls that did not give what they should.
int reader_round() {
  int wrong = 0;
  const char *const texts[] = {"A C\nA 1 -inf\nC -1 1\nN 0 0\n", "A C G\nA 1 -1 0\nC 1 x 0\n"};
  const score_lambda_read_status want[] = {SCORE_LAMBDA_READ_OK, SCORE_LAMBDA_READ_BAD_TEXT};
  for (int k = 0; k < 2; k++) {
    score_lambda_matrix m;
    score_lambda_matrix_init(&m);
    wrong += score_lambda_parse_matrix(texts[k], std::strlen(texts[k]), &m) != want[k];
    score_lambda_matrix_free(&m);
  }
  score_lambda_matrix missing;
  score_lambda_matrix_init(&missing);
  wrong += score_lambda_read_matrix_file("no/such/matrix", &missing) != SCORE_LAMBDA_READ_CANNOT_READ;
  score_lambda_matrix_free(&missing);

  score_lambda_background b;
  score_lambda_background_init(&b);
  wrong += score_lambda_read_background("robinson", &b) != SCORE_LAMBDA_READ_OK;
  const char *amino[] = {"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I",
                         "L", "K", "M", "F", "P", "S", "T", "W", "Y", "V"};
  score_lambda_frequencies f;
  score_lambda_frequencies_init(&f);
  wrong += score_lambda_background_fit(&b, amino, 20, &f) != SCORE_LAMBDA_READ_OK;
  wrong += score_lambda_background_fit(&b, amino, 4, &f) != SCORE_LAMBDA_READ_DOES_NOT_FIT;
  score_lambda_background_free(&b);
  const char bad[] = "A 0.5\nC 0.25\nA 0.25\n";
  wrong += score_lambda_parse_background(bad, sizeof bad - 1, &b) != SCORE_LAMBDA_READ_BAD_TEXT;
  score_lambda_background_free(&b);
  return wrong;
}

}  // namespace

int main(int argc, char **argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
  alarm(kTimeoutSeconds);

  std::vector<LoopCase> loop = cases();
  std::vector<double> first(loop.size(), 0.0);
  int calls = 0, wrong = 0;
  for (int round = 0; round < rounds; round++) {
    for (std::size_t k = 0; k < loop.size(); k++) {
      const LoopCase &c = loop[k];
      if (c.cap_address_space && !test_support::limit_address_space(kHeadroomBytes)) {
        std::fprintf(stderr, "%s: cannot limit the address space\n", c.label);
        return 1;
      }
      double lambda = process_array(c.scores.s.data(), 400);
      if (c.cap_address_space) test_support::restore_address_space();
      calls++;
      if (round == 0) first[k] = lambda;
      bool as_expected = c.has_lambda ? lambda > 0 : lambda == -1.0;
      // Repetition changes nothing: the same bits every round.
      if (std::memcmp(&lambda, &first[k], sizeof lambda) != 0) as_expected = false;
      if (!as_expected) {
        std::fprintf(stderr, "round %d, %s: got %.17g\n", round, c.label, lambda);
        wrong++;
      }
    }
  }
  int solves = 0;
  std::vector<StopCase> stops = stop_cases();
  for (int round = 0; round < rounds; round++)
    for (const StopCase &c : stops) {
      score_lambda_config config;
      score_lambda_config_init(&config);
      config.max_evaluations = c.max_evaluations;
      if (c.cancel) config.progress = cancel_at_once;
      score_lambda_result r;
      score_lambda_status status = score_lambda_solve_with(c.scores.s.data(), c.scores.n, &config, &r);
      solves++;
      if (status != c.status) {
        std::fprintf(stderr, "round %d, %s: got status %d (%s)\n", round, c.label, status,
                     r.message);
        wrong++;
      }
    }
  for (int round = 0; round < rounds; round++) wrong += reader_round();
  std::fprintf(stderr,
               "leak_driver: %d calls of process_array, %d stopped solves, %d rounds of the "
               "readers, %d unexpected results\n",
               calls, solves, rounds, wrong);
  return wrong == 0 ? 0 : 1;
}
