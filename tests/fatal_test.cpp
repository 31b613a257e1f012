// The two ways a solve ends the process: the three-line fatal report of the
// numeric support, and the root scan's silent exit. Each case runs in a child.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "interface/ludcmp.hpp"
#include "interface/nrutil.hpp"
#include "score_lambda/score_lambda.h"
#include "interface/stages.hpp"
#include "support/child_process.hpp"
#include "support/matrix_file.hpp"
#include "support/one_based.hpp"

namespace {

using test_support::ChildResult;
using test_support::Guarded;
using test_support::run_in_child;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const char kSingular[] =
    "Numerical support run-time error...\n"
    "Singular matrix in routine LUDCMP\n"
    "...now exiting to system...\n";

void expect_fatal_report(const ChildResult &r, const std::string &report) {
  ASSERT_TRUE(r.exited) << "killed by signal " << r.status;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, report);
  EXPECT_EQ(r.out, "");
}

TEST(FatalPaths, LudcmpEndsOnARowWithoutNonZeroMagnitude) {
  struct Case {
    const char *label;
    int n;
    Guarded a;
  };
  Case cases[] = {
      {"row of zeros", 2, {{1, 2}, {0, 0}}},
      {"row of negative zeros", 2, {{-0.0, -0.0}, {1, 1}}},
      {"row of NaN", 2, {{1, 2}, {kNaN, kNaN}}},
      {"zeros and NaN, first row", 3, {{0, kNaN, 0}, {1, 2, 3}, {3, 1, 2}}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.label);
    ChildResult r = run_in_child([&](int) {
      int indx[4];
      double d;
      ludcmp(c.a.get(), c.n, indx, &d);
    });
    expect_fatal_report(r, kSingular);
  }
}

// A host's matrix with a row of NaN passes the screening as an all-zero
// row; the first determinant then meets a row of NaN in the LU step. The
// result line is never printed.
TEST(FatalPaths, EntryPointEndsWithTheReportAndPrintsNoResult) {
  test_support::ScoreBlock scores;
  ASSERT_EQ(test_support::read_amino_matrix("BLOSUM62", scores), "");
  for (int j = 0; j < 20; j++) scores[j] = kNaN;
  ChildResult r = run_in_child([&](int) { process_array(scores.data(), 400); });
  expect_fatal_report(r, kSingular);
}

// With one letter scored 0, the inverse sum is exactly 1 at every lambda:
// the first grid value is exactly 0 and no probe settles its sign.
TEST(FatalPaths, RootScanEndsSilentlyWhenNoProbeSettlesTheSign) {
  struct Case {
    const char *label;
    std::function<void(const double **)> call;
  };
  const Case cases[] = {
      {"Find_JP on (0, 1]",
       [](const double **m) {
         double **JP = dmatrix(1, 1, 1, 1);
         double p[2], q[2];
         Alphsize = 1;
         Find_JP(m, 0.0, 1.0, JP, p, q);
       }},
      // The bound is ln(1) * 1.1 / 1e11 = 0 and the determinant is 1: one
      // interval, (0, 0], is searched.
      {"whole solve of the 1 x 1 zero matrix",
       [](const double **m) {
         double p[2], q[2];
         calculate_lambda(m, 1, p, q);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    test_support::OneBased zero{{0}};
    ChildResult r = run_in_child([&](int) { c.call(zero.get()); });
    ASSERT_TRUE(r.exited) << "killed by signal " << r.status;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
