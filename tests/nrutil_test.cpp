// Offset-indexed vectors and matrices, the sub-matrix view, and the fatal
// report through which failed allocations end the process.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "interface/nrutil.hpp"
#include "support/address_space.hpp"
#include "support/child_process.hpp"

namespace {

using test_support::ChildResult;
using test_support::run_in_child;

// The full text expected on standard error, newlines included, so that tests can compare it
// exactly.
std::string fatal_report(const std::string &text) {
  return "Numerical support run-time error...\n" + text + "\n...now exiting to system...\n";
}

TEST(OffsetIndexed, VectorsAreSubscriptedOverTheirRange) {
  struct Range {
    int nl, nh;
  };
  // A one-based range, a single element, a range across zero with a negative lower bound, and a
  // zero-based one.
  for (Range r : {Range{1, 20}, Range{5, 5}, Range{-2, 2}, Range{0, 3}}) {
    SCOPED_TRACE(std::to_string(r.nl) + ".." + std::to_string(r.nh));
    double *d = dvector(r.nl, r.nh);
    int *iv = ivector(r.nl, r.nh);
    float *f = vector(r.nl, r.nh);
    for (int i = r.nl; i <= r.nh; i++) {
      // The three arrays get different values at each subscript, so overlapping storage would show
      // in the second loop. Halves and quarters are exact in binary, which permits EXPECT_EQ.
      d[i] = i + 0.5;
      iv[i] = 10 * i;
      f[i] = static_cast<float>(i) - 0.25f;
    }
    for (int i = r.nl; i <= r.nh; i++) {
      EXPECT_EQ(d[i], i + 0.5);
      EXPECT_EQ(iv[i], 10 * i);
      EXPECT_EQ(f[i], static_cast<float>(i) - 0.25f);
    }
    free_dvector(d, r.nl, r.nh);
    free_ivector(iv, r.nl, r.nh);
    std::free(offset_block(f, r.nl));  // the module offers no release for float vectors
  }
}

TEST(OffsetIndexed, MatrixRowsAreSeparateBlocksOverTheirRanges) {
  struct Bounds {
    int nrl, nrh, ncl, nch;
  };
  for (Bounds b : {Bounds{1, 20, 1, 20}, Bounds{0, 2, -1, 1}, Bounds{3, 3, 7, 9}}) {
    SCOPED_TRACE(std::to_string(b.nrl) + ".." + std::to_string(b.nrh) + " x " +
                 std::to_string(b.ncl) + ".." + std::to_string(b.nch));
    double **m = dmatrix(b.nrl, b.nrh, b.ncl, b.nch);
    // Each element gets its own value within these bounds, so two subscripts sharing storage would
    // be noticed.
    for (int i = b.nrl; i <= b.nrh; i++)
      for (int j = b.ncl; j <= b.nch; j++) m[i][j] = 1000.0 * i + j;
    for (int i = b.nrl; i <= b.nrh; i++)
      for (int j = b.ncl; j <= b.nch; j++) EXPECT_EQ(m[i][j], 1000.0 * i + j);
    // In one contiguous block, row i would start right after the last element of row i - 1. The
    // single-row case has no such pair and skips this loop.
    for (int i = b.nrl + 1; i <= b.nrh; i++)
      EXPECT_NE(&m[i][b.ncl], &m[i - 1][b.nch] + 1) << "row " << i << " is a block of its own";
    free_dmatrix(m, b.nrl, b.nrh, b.ncl, b.nch);
  }
}

TEST(OffsetIndexed, SubmatrixIsAViewOfTheOriginalRows) {
  float **a = matrix(1, 10, 1, 10);
  for (int i = 1; i <= 10; i++)
    for (int j = 1; j <= 10; j++) a[i][j] = static_cast<float>(10 * i + j);

  // Rows 3..5 and columns 2..10 are renumbered from 1, so view[i][j] is a[i + 2][j + 1]:
  // view[2][3] is a[4][4], and the last column, 9, is column 10 of the original.
  float **view = submatrix(a, 3, 5, 2, 10, 1, 1);
  EXPECT_EQ(&view[1][1], &a[3][2]);
  EXPECT_EQ(&view[3][1], &a[5][2]);
  EXPECT_EQ(&view[2][9], &a[4][10]);
  view[2][3] = -1.0f;
  EXPECT_EQ(a[4][4], -1.0f);

  std::free(offset_block(view, 1));  // the view owns its row table only
  // The rows must go before the row table, because a[i] is read from that table.
  for (int i = 10; i >= 1; i--) std::free(offset_block(a[i], 1));
  std::free(offset_block(a, 1));
}

TEST(FatalReport, IsThreeLinesOnStandardErrorAndExitStatusOne) {
  ChildResult r = run_in_child([](int) {
    // Without a newline or a flush the text stays in the buffer, and it reaches the parent only if
    // nrerror ends the process through a normal exit.
    std::printf("buffered, not yet flushed");
    nrerror("a message of the caller");
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, fatal_report("a message of the caller"));
  // A normal exit: buffered standard output is still written.
  EXPECT_EQ(r.out, "buffered, not yet flushed");
}

// Requests far beyond the child's address-space cap, so the platform
// allocator refuses them whatever the machine.
TEST(FatalReport, RefusedAllocationsNameTheirAllocator) {
  // The cap is 1 GiB, while the smallest request below needs 2 GiB.
  const unsigned long long kHeadroomBytes = 1ULL << 30;
  const int kHuge = 1 << 29;  // elements; 2 GiB of floats or ints, 4 GiB of doubles
  // Allocated in the parent, before any cap applies, and inherited by the submatrix case's child.
  // It has only two rows, so that case relies on the row table being refused before further rows
  // are read.
  float **small = matrix(1, 2, 1, 2);
  struct Case {
    const char *message;
    std::function<void()> request;
  };
  // Number 1 is the row table, made to fail by a huge row count; number 2 is the row storage, made
  // to fail by a huge column count with just two rows.
  const Case cases[] = {
      {"allocation failure in vector()", [=] { vector(1, kHuge); }},
      {"allocation failure in ivector()", [=] { ivector(1, kHuge); }},
      {"allocation failure in dvector()", [=] { dvector(1, kHuge); }},
      {"allocation failure 1 in matrix()", [=] { matrix(1, kHuge, 1, 1); }},
      {"allocation failure 2 in matrix()", [=] { matrix(1, 2, 1, kHuge); }},
      {"allocation failure 1 in dmatrix()", [=] { dmatrix(1, kHuge, 1, 1); }},
      {"allocation failure 2 in dmatrix()", [=] { dmatrix(1, 2, 1, kHuge); }},
      {"allocation failure in submatrix()", [=] { submatrix(small, 1, kHuge, 1, 2, 1, 1); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    ChildResult r = run_in_child([&](int) {
      // The cap is set inside the child, so the parent and the later cases keep their full address
      // space. If it cannot be set, no request is made and the missing report fails the case.
      if (!test_support::limit_address_space(kHeadroomBytes)) return;
      c.request();
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal_report(c.message));
    EXPECT_EQ(r.out, "");
  }
  for (int i = 2; i >= 1; i--) std::free(offset_block(small[i], 1));
  std::free(offset_block(small, 1));
}

}  // namespace
