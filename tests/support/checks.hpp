// Checks shared by several tests: equality to the bit, and the answer of an
// interval search that found no root.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "interface/stages.hpp"

namespace test_support {

// True when x and y are the same double, bit for bit (so -0 is not 0 and a
// NaN equals only the same NaN).
inline bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// A search that met no root answers [0, 1000000] with flag -1.
inline void expect_no_root(const Lambda &r) {
  EXPECT_EQ(r.min, 0);
  EXPECT_EQ(r.max, 1000000);
  EXPECT_EQ(r.flag, -1);
}

}  // namespace test_support
