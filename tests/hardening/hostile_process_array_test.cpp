// Hostile and extreme score matrices through process_array, each in a child
// process: what the host sees (exit status, standard output, standard error,
// the returned value). Every case is quick; a timeout means a search that
// should have given up went on.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "support/address_space.hpp"
#include "support/child_process.hpp"
#include "score_lambda/score_lambda.h"
#include "score_matrices.hpp"

namespace {

using test_support::ChildResult;
using hardening::Scores;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const unsigned kTimeoutSeconds = 120;
// Address space left to a child that must see a large request refused.
const unsigned long long kHeadroomBytes = 1ull << 30;

const char kMinusOneLine[] = "Calculated Lambda: -1.000000\n";
const char kSingularReport[] =
    "Numerical support run-time error...\n"
    "Singular matrix in routine LUDCMP\n"
    "...now exiting to system...\n";

// Letter indices in the order ARNDCQEGHILKMFPSTWYV.
const int kA = 0, kR = 1, kN = 2, kW = 17;

enum class Ends {
  kMinusOne,  // returns -1 and prints it
  kLambda,    // returns a positive lambda and prints it
  kSingular,  // the three-line LU report, exit status 1, nothing on stdout
};

struct HostileCase {
  const char *label;
  std::function<Scores()> build;
  Ends ends;
  bool cap_address_space;  // run with little address space left
};

const Scores &blosum62() {
  static const Scores m = hardening::published("BLOSUM62");
  return m;
}

Scores blosum62_times(double factor) { return hardening::scaled(blosum62(), factor); }

Scores blosum62_with(int i, int j, double value) {
  return hardening::with_score(blosum62(), i, j, value);
}

// Every positive score +DBL_MAX, every negative one -DBL_MAX.
Scores blosum62_extremes() {
  Scores m = blosum62();
  for (double &x : m.s) x = x > 0 ? DBL_MAX : (x < 0 ? -DBL_MAX : 0.0);
  return m;
}

std::string lambda_line(double lambda) {
  char line[64];
  std::snprintf(line, sizeof line, "Calculated Lambda: %lf\n", lambda);
  return line;
}

// The child puts process_array's result when it returns.
ChildResult run_process_array(const HostileCase &c) {
  Scores m = c.build();
  return test_support::run_in_child(
      [&m, &c](int fd) {
        if (c.cap_address_space && !test_support::limit_address_space(kHeadroomBytes)) return;
        test_support::put(fd, process_array(m.s.data(), 400));
      },
      kTimeoutSeconds);
}

// The lambda the child put; NaN when it put none.
double lambda_of(const ChildResult &got) {
  std::size_t at = 0;
  return got.data.size() == sizeof(double) ? test_support::take<double>(got.data, at) : std::nan("");
}

void expect_outcome(const HostileCase &c, const ChildResult &got) {
  SCOPED_TRACE(c.label);
  SCOPED_TRACE(test_support::describe(got));
  switch (c.ends) {
    case Ends::kMinusOne:
      ASSERT_TRUE(test_support::body_returned(got));
      EXPECT_EQ(lambda_of(got), -1.0);
      EXPECT_EQ(got.out, kMinusOneLine);
      EXPECT_EQ(got.err, "");
      break;
    case Ends::kLambda:
      ASSERT_TRUE(test_support::body_returned(got));
      EXPECT_GT(lambda_of(got), 0.0);
      EXPECT_TRUE(std::isfinite(lambda_of(got)));
      EXPECT_EQ(got.out, lambda_line(lambda_of(got)));
      EXPECT_EQ(got.err, "");
      break;
    case Ends::kSingular:
      EXPECT_TRUE(got.exited);
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(got.data, "");
      EXPECT_EQ(got.out, "");
      EXPECT_EQ(got.err, kSingularReport);
      break;
  }
}

void run_table(const std::vector<HostileCase> &cases) {
  for (const HostileCase &c : cases) expect_outcome(c, run_process_array(c));
}

TEST(HostileProcessArray, NonFiniteScores) {
  run_table({
      // Screening ignores NaN; every determinant and inverse sum is NaN, so
      // no zero is recorded and the root scan has no first sign.
      {"NaN at A/A", [] { return blosum62_with(kA, kA, kNaN); }, Ends::kMinusOne, false},
      // exp(inf * lambda) = inf; the row's scaling factor 0 times inf is NaN.
      {"+inf at A/A", [] { return blosum62_with(kA, kA, kInf); }, Ends::kMinusOne, false},
      // exp(-inf * lambda) = 0: a pair that never occurs, a finite E.
      {"-inf at A/R", [] { return blosum62_with(kA, kR, -kInf); }, Ends::kLambda, false},
      {"-inf at A/A", [] { return blosum62_with(kA, kA, -kInf); }, Ends::kMinusOne, false},
      // Screening counts a row of NaN as all zero; LU finds no non-zero
      // magnitude in it at the first grid point.
      {"row A all NaN", [] { return hardening::with_row(blosum62(), kA, kNaN); }, Ends::kSingular,
       false},
  });
}

TEST(HostileProcessArray, ExtremeMagnitudes) {
  run_table({
      // Bound 3.3e-11 from the 1e11 cap; every exp(lambda * s) is 0, 1 or inf.
      {"BLOSUM62 x 1e300", [] { return blosum62_times(1e300); }, Ends::kMinusOne, false},
      {"BLOSUM62 scores +-DBL_MAX", blosum62_extremes, Ends::kMinusOne, false},
      // Bound 8.2e299: the grid count does not fit an int, the scan gives up.
      {"BLOSUM62 x 1e-300", [] { return blosum62_times(1e-300); }, Ends::kMinusOne, false},
      // Subnormal scores: the bound overflows to +inf.
      {"BLOSUM62 x 4.9e-324", [] { return blosum62_times(4.9e-324); }, Ends::kMinusOne, false},
      // Bound 8.2e7: 1.6e10 grid points, beyond an int.
      {"BLOSUM62 x 1e-8", [] { return blosum62_times(1e-8); }, Ends::kMinusOne, false},
      // Bound 8.2e6: 1.6e9 grid points fit an int, but two arrays of 13 GB
      // each are refused; without the give-up this would scan for days.
      {"BLOSUM62 x 1e-7, storage refused", [] { return blosum62_times(1e-7); }, Ends::kMinusOne,
       true},
      // exp(1000 lambda) overflows above lambda = 0.71, inside the range:
      // columns without a usable pivot, yet the root below is found.
      {"W/W = 1000", [] { return blosum62_with(kW, kW, 1000); }, Ends::kLambda, false},
  });
}

TEST(HostileProcessArray, AllEqualScores) {
  run_table({
      // All zero: E is all ones at every lambda, every grid point a zero.
      {"all 0", [] { return hardening::filled(20, 0.0); }, Ends::kMinusOne, false},
      {"all -0", [] { return hardening::filled(20, -0.0); }, Ends::kMinusOne, false},
      // One sign only: rejected by the screening.
      {"all 1", [] { return hardening::filled(20, 1.0); }, Ends::kMinusOne, false},
      {"all -1", [] { return hardening::filled(20, -1.0); }, Ends::kMinusOne, false},
      {"all 1e300", [] { return hardening::filled(20, 1e300); }, Ends::kMinusOne, false},
      {"all +inf", [] { return hardening::filled(20, kInf); }, Ends::kMinusOne, false},
      {"all -inf", [] { return hardening::filled(20, -kInf); }, Ends::kMinusOne, false},
      // Screened as all zero; E is all NaN.
      {"all NaN", [] { return hardening::filled(20, kNaN); }, Ends::kSingular, false},
  });
}

TEST(HostileProcessArray, SingularAtEveryLambda) {
  run_table({
      // Two exact zero pivots: every grid determinant is negligible, so
      // there are too many zeros.
      {"rows R, N copies of row A",
       [] { return hardening::with_copied_row(blosum62(), kA, {kR, kN}); }, Ends::kMinusOne, false},
      // One zero pivot, 1e-20: the determinant is negligible only near 0
      // and its sign wanders, so the range is cut into some twenty
      // intervals; the inverse sum is rounding noise of either sign with
      // negative letter probabilities, and every root found is refused.
      {"row R copy of row A", [] { return hardening::with_copied_row(blosum62(), kA, {kR}); },
       Ends::kMinusOne, false},
  });
}

}  // namespace
