// Hostile and extreme score matrices through score_lambda_solve: bad input
// is refused before the solver runs, grids too large are refused before
// anything is allocated or computed, and no matrix ends the process.

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "support/address_space.hpp"
#include "support/child_process.hpp"
#include "interface/stages.hpp"
#include "score_lambda/score_lambda.h"
#include "score_matrices.hpp"

namespace {

using hardening::Scores;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Row and column indices in a 20-letter matrix; kV = 19 is the last one, so V/V is the last score
// stored.
const int kA = 0, kW = 17, kV = 19;
// Alphsize before a call that must not reach the solver.
const int kUntouchedAlphsize = 7777;
// A refusal without any grid work comes back at once.
const double kAtOnceSeconds = 1.0;
const unsigned kTimeoutSeconds = 120;
// 1 GiB, far below the 13 GB the grid of BLOSUM62 x 1e-7 needs, yet room for the child's small
// requests.
const unsigned long long kHeadroomBytes = 1ull << 30;

// Built on the first call and shared by the tests; a test that alters scores works on a copy.
const Scores &blosum62() {
  static const Scores m = hardening::published("BLOSUM62");
  return m;
}

Scores blosum62_with(int i, int j, double value) {
  return hardening::with_score(blosum62(), i, j, value);
}

// An empty message_part matches every message, because strstr finds "" at the start of any string.
struct SolveCase {
  const char *label;
  Scores scores;
  long long max_evaluations;  // 0: the default
  score_lambda_status status;
  const char *message_part;  // a piece the message must contain, or ""
};

// The returned status is dropped here: callers check the copy in `out.status`. Only the call
// itself is timed, not the building of the matrix.
score_lambda_result solve(const Scores &m, long long max_evaluations, double *seconds) {
  score_lambda_options options{max_evaluations};
  score_lambda_result out;
  auto start = std::chrono::steady_clock::now();
  score_lambda_solve(m.s.data(), m.n, &options, &out);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

// Checks the rule that ties lambda to the status: positive on SCORE_LAMBDA_OK, exactly -1 on every
// other status, so a caller cannot mistake a failure for a root.
void expect_solve(const SolveCase &c, const score_lambda_result &out) {
  SCOPED_TRACE(c.label);
  SCOPED_TRACE(out.message);
  EXPECT_EQ(out.status, c.status);
  EXPECT_NE(std::strstr(out.message, c.message_part), nullptr) << "want \"" << c.message_part << "\"";
  if (c.status == SCORE_LAMBDA_OK) {
    EXPECT_GT(out.lambda, 0.0);
  } else {
    EXPECT_EQ(out.lambda, -1.0);
  }
}

TEST(HostileSolve, NaNAndPlusInfinityAreBadInputBeforeTheSolverRuns) {
  // With the bad value in the last place, a check that stops short of the 400th score would miss
  // it.
  Scores bad_last = blosum62_with(kV, kV, kNaN);
  const SolveCase cases[] = {
      {"NaN at A/A", blosum62_with(kA, kA, kNaN), 0, SCORE_LAMBDA_BAD_INPUT, "row 0, column 0"},
      {"NaN at V/V, the last score", bad_last, 0, SCORE_LAMBDA_BAD_INPUT, "row 19, column 19"},
      {"+inf at A/A", blosum62_with(kA, kA, kInf), 0, SCORE_LAMBDA_BAD_INPUT, "is +inf"},
      // process_array ends the process on these two.
      {"row A all NaN", hardening::with_row(blosum62(), kA, kNaN), 0, SCORE_LAMBDA_BAD_INPUT,
       "not a number"},
      {"all NaN", hardening::filled(20, kNaN), 0, SCORE_LAMBDA_BAD_INPUT, "not a number"},
  };
  for (const SolveCase &c : cases) {
    // Set again for each case, so a change made by an earlier solve, in this test or another,
    // cannot pass for one made by this call.
    Alphsize = kUntouchedAlphsize;
    double seconds;
    score_lambda_result out = solve(c.scores, c.max_evaluations, &seconds);
    expect_solve(c, out);
    EXPECT_EQ(Alphsize, kUntouchedAlphsize) << c.label << ": the solver ran";
    // Still 0 because the input is refused before a bound is derived from the scores.
    EXPECT_EQ(out.upper_bound, 0.0) << c.label;
  }
}

// A score of -inf is a forbidden pair (its exponential is 0): solved as
// process_array solves it.
TEST(HostileSolve, MinusInfinityIsAForbiddenPair) {
  // In the 4 x 4 case only row 3 gets a negative score, the -inf. Rows 0 to 2 are all 1, so the
  // rejection names letter 0, the first of them.
  const SolveCase cases[] = {
      {"-inf at A/R", blosum62_with(kA, 1, -kInf), 0, SCORE_LAMBDA_OK, "λ = 0.3267927970348094"},
      {"4 x 4 of 1, -inf at the end", hardening::with_score(hardening::filled(4, 1), 3, 3, -kInf),
       0, SCORE_LAMBDA_REJECTED, "at letter 0: its row has no negative score"},
  };
  for (const SolveCase &c : cases) {
    double seconds;
    expect_solve(c, solve(c.scores, c.max_evaluations, &seconds));
  }
}

TEST(HostileSolve, SizesOutOfRangeAreBadInput) {
  // A single readable double stands behind every non-null pointer, so a size out of range has to
  // be refused before the scores are read: n = 65 would otherwise mean 4225 of them.
  const double one = 1.0;
  const struct {
    const char *label;
    const double *scores;
    int n;
  } cases[] = {
      {"null scores", nullptr, 20},   {"n = 0", &one, 0},
      {"n = -1", &one, -1},           {"n = 65", &one, SCORE_LAMBDA_MAX_ALPHABET + 1},
      {"n = INT_MAX", &one, INT_MAX}, {"n = INT_MIN", &one, INT_MIN},
  };
  for (const auto &c : cases) {
    score_lambda_result out;
    EXPECT_EQ(score_lambda_solve(c.scores, c.n, nullptr, &out), SCORE_LAMBDA_BAD_INPUT) << c.label;
    EXPECT_EQ(out.status, SCORE_LAMBDA_BAD_INPUT) << c.label;
    EXPECT_GT(std::strlen(out.message), 0u) << c.label;
  }
  // Without a result struct the return value is the only report. The score and the size are valid
  // here, which leaves the null result as the sole reason for the refusal.
  EXPECT_EQ(score_lambda_solve(&one, 1, nullptr, nullptr), SCORE_LAMBDA_BAD_INPUT);
}

TEST(HostileSolve, GridsTooLargeAreRefusedAtOnce) {
  // The point count grows as the scores shrink: a factor of 1e-6 gives 164765202 points and 1e-7
  // ten times that, still under INT_MAX (2147483647). At 1e-8 it would be about 1.6e10, so the
  // message can no longer give a number. The last case shows that the caller's limit counts too:
  // 402 points against 100.
  const SolveCase cases[] = {
      // process_array would scan 1.6e8 points for hours.
      {"BLOSUM62 x 1e-6", hardening::scaled(blosum62(), 1e-6), 0, SCORE_LAMBDA_TOO_EXPENSIVE,
       "164765202 points"},
      {"BLOSUM62 x 1e-7", hardening::scaled(blosum62(), 1e-7), 0, SCORE_LAMBDA_TOO_EXPENSIVE,
       "1647652602 points"},
      {"BLOSUM62 x 1e-8, count beyond an int", hardening::scaled(blosum62(), 1e-8), 0,
       SCORE_LAMBDA_TOO_EXPENSIVE, "more points than an int holds"},
      {"BLOSUM62 x 1e-300", hardening::scaled(blosum62(), 1e-300), 0, SCORE_LAMBDA_TOO_EXPENSIVE,
       "more points than an int holds"},
      {"BLOSUM62 x 4.9e-324, bound +inf", hardening::scaled(blosum62(), 4.9e-324), 0,
       SCORE_LAMBDA_TOO_EXPENSIVE, "(0, inf]"},
      {"BLOSUM62 with a limit of 100", blosum62(), 100, SCORE_LAMBDA_TOO_EXPENSIVE, "402 points"},
  };
  for (const SolveCase &c : cases) {
    double seconds;
    score_lambda_result out = solve(c.scores, c.max_evaluations, &seconds);
    expect_solve(c, out);
    // The status alone would not show whether the grid was scanned before the refusal; the time
    // does.
    EXPECT_LT(seconds, kAtOnceSeconds) << c.label;
  }
}

TEST(HostileSolve, RefusedGridStorageIsAStatus) {
  // The limit lets the 1.6e9-point grid through; its 13 GB are refused.
  Scores m = hardening::scaled(blosum62(), 1e-7);
  // Run in a child so that the lowered address space limit ends with it and does not starve the
  // tests that follow.
  test_support::ChildResult got = test_support::run_in_child(
      [&m](int fd) {
        if (!test_support::limit_address_space(kHeadroomBytes)) return;
        // With the default limit this matrix is SCORE_LAMBDA_TOO_EXPENSIVE, as in the test above,
        // and the allocation would never be tried.
        score_lambda_options options{LLONG_MAX};
        score_lambda_result out;
        // The child's memory is not shared with the parent, so the status travels through `fd` and
        // is taken back below as the same type.
        test_support::put(fd, score_lambda_solve(m.s.data(), 20, &options, &out));
      },
      kTimeoutSeconds);
  SCOPED_TRACE(test_support::describe(got));
  // Stops the test here if the child died, since there would then be no status to take.
  ASSERT_TRUE(test_support::body_returned(got));
  std::size_t at = 0;
  EXPECT_EQ(test_support::take<score_lambda_status>(got.data, at), SCORE_LAMBDA_NO_MEMORY);
}

TEST(HostileSolve, ExtremeFiniteMatricesGetAStatus) {
  Scores extremes = blosum62();
  // Keeps the sign pattern of BLOSUM62 and leaves its zeros at 0, so each row still mixes signs
  // and the screening does not reject it.
  for (double &x : extremes.s) x = x > 0 ? DBL_MAX : (x < 0 ? -DBL_MAX : 0.0);
  // Each case ends at a different stage: screening for one-signed matrices, the determinant grid
  // for singular ones, the root scan for the rest. With all scores 0 every exponential is 1, so
  // the determinant is zero at each of the 402 grid points.
  const SolveCase cases[] = {
      {"BLOSUM62 x 1e300", hardening::scaled(blosum62(), 1e300), 0, SCORE_LAMBDA_NO_ROOT,
       "never sum to 1"},
      {"BLOSUM62 scores +-DBL_MAX", extremes, 0, SCORE_LAMBDA_NO_ROOT, "never sum to 1"},
      {"W/W = 1000", blosum62_with(kW, kW, 1000), 0, SCORE_LAMBDA_OK, "λ ="},
      {"all 0", hardening::filled(20, 0.0), 0, SCORE_LAMBDA_TOO_MANY_ZEROS,
       "402 zeros on a grid of 402 points"},
      {"all 1", hardening::filled(20, 1.0), 0, SCORE_LAMBDA_REJECTED, "letter 0"},
      {"all -1e300", hardening::filled(20, -1e300), 0, SCORE_LAMBDA_REJECTED, "letter 0"},
      {"rows R, N copies of row A", hardening::with_copied_row(blosum62(), kA, {1, 2}), 0,
       SCORE_LAMBDA_TOO_MANY_ZEROS, "singular at too many"},
      // The inverse sum of a 1 x 1 matrix (0) is exactly 1 at every lambda:
      // the root scan cannot settle its first sign, which would end
      // process_array's host.
      {"1 x 1 (0)", hardening::filled(1, 0.0), 0, SCORE_LAMBDA_FATAL, "cannot start"},
      {"1 x 1 (1e-300)", hardening::filled(1, 1e-300), 0, SCORE_LAMBDA_REJECTED, "letter 0"},
  };
  for (const SolveCase &c : cases) {
    double seconds;
    expect_solve(c, solve(c.scores, c.max_evaluations, &seconds));
  }
  // A fatal status leaves the entry usable.
  double seconds;
  // Solved in the same process after the fatal 1 x 1 case, so state left behind by it would show
  // here.
  score_lambda_result after = solve(blosum62(), 0, &seconds);
  EXPECT_EQ(after.status, SCORE_LAMBDA_OK);
}

TEST(HostileSolve, UndeterminedMatricesAreFlagged) {
  double seconds;
  // A row of zeros has exponential 1 at every lambda. The unchanged matrix below is the
  // counterpart: the flag has to be clear there, not merely set here.
  score_lambda_result zero_row = solve(hardening::with_row(blosum62(), kA, 0.0), 0, &seconds);
  EXPECT_EQ(zero_row.undetermined, 1);
  score_lambda_result plain = solve(blosum62(), 0, &seconds);
  EXPECT_EQ(plain.undetermined, 0);
}

}  // namespace
