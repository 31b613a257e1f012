// Every bundled amino-acid matrix keeps the exact lambda it has today, and
// the stages keep the exact values they give at one lambda. A lambda alone
// would hide many rounding changes (the bisection often lands on the same
// double); the determinant, the inverse sum and the letter probabilities
// show each of them.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "score_lambda/nrutil.hpp"
#include "score_lambda/score_lambda.h"
#include "score_lambda/stages.hpp"
#include "support/bundled_lambdas.hpp"
#include "support/matrix_file.hpp"
#include "support/one_based.hpp"

namespace {

// Runs the whole solve once per table entry and compares the returned double with the stored bits,
// its decimal form and the line printed on the way.
TEST(Regression, BundledMatricesKeepTheirBits) {
  for (const auto &b : test_support::kBundledLambdas) {
    SCOPED_TRACE(b.file);
    test_support::ScoreBlock scores;
    // An empty string means the file was read. A failed ASSERT leaves the whole test, so the
    // matrices after this one go unchecked.
    ASSERT_EQ(test_support::read_amino_matrix(b.file, scores), "");

    // Capture brackets this one call, so the text compared below is exactly what the solve
    // printed; one extra character would fail it.
    testing::internal::CaptureStdout();
    double lambda = process_array(scores.data(), 400);
    std::string printed = testing::internal::GetCapturedStdout();

    std::uint64_t got;
    std::memcpy(&got, &lambda, sizeof got);
    char decimal[32];
    // 17 significant digits tell any two different doubles apart, so this column is as strict as
    // the bits.
    std::snprintf(decimal, sizeof decimal, "%.17g", lambda);
    EXPECT_EQ(got, b.bits) << "now " << decimal << " (0x" << std::hex << got << ")";
    EXPECT_STREQ(decimal, b.decimal) << "the table's two columns disagree";

    char line[64];
    std::snprintf(line, sizeof line, "Calculated Lambda: %lf\n", lambda);
    EXPECT_EQ(printed, line);
  }
}

// FNV-1a over the bytes of p[1..n], then q[1..n].
std::uint64_t probability_hash(const double *p, const double *q, int n) {
  std::uint64_t h = 1469598103934665603ULL;
  // Takes the bytes in memory order, so the hashes in the table below depend on the machine's byte
  // order.
  auto mix = [&](double x) {
    unsigned char bytes[sizeof x];
    std::memcpy(bytes, &x, sizeof x);
    for (unsigned char b : bytes) {
      h ^= b;
      h *= 1099511628211ULL;
    }
  };
  for (int i = 1; i <= n; i++) mix(p[i]);
  for (int i = 1; i <= n; i++) mix(q[i]);
  return h;
}

// Comparing as integers tells 0.0 from -0.0 and lets a NaN match itself, which == on doubles would
// not.
std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

TEST(Regression, StageValuesKeepTheirBits) {
  const double kLambda = 0.25;
  struct Case {
    const char *file;
    std::uint64_t determinant, inverse_sum, probabilities;
  };
  const Case cases[] = {
      {"BLOSUM45", 0x42cd4385549b7680, 0x3fef5dbf406f9c32, 0xa60b63a1b781bb3f},
      {"BLOSUM50", 0x43015b1da29f4199, 0x3fef5e7c6fc4829a, 0x30cac61a47fa859e},
      {"BLOSUM62", 0x421b4bc08a60bcfe, 0x3ff14ddd4a1e5c56, 0xc558affce139639a},
      {"BLOSUM80", 0x4409084a827e643d, 0x3fee3496b4adf878, 0x0c78762a4d20c6e1},
      {"BLOSUM90", 0x42bb22b9c47b2eaa, 0x3ff2d8494ce153d2, 0x4d4befe476b4a722},
      {"PAM30", 0x439274e2595cdb43, 0x3ff7de9dfc5ca739, 0x1d36c0f0693b94b0},
      {"PAM70", 0x42f7c5ed512a42fa, 0x3ff45921a7d8a142, 0x0822a0574164648f},
      {"PAM250", 0x41725fe61dd9c9b2, 0x3ff016db70be909f, 0xbc09ddc4698d9a95},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    test_support::ScoreBlock scores;
    ASSERT_EQ(test_support::read_amino_matrix(c.file, scores), "");
    test_support::OneBased m(scores, 20);
    // The stage calls take no size argument, so this global has to be set before them.
    Alphsize = 20;
    double **a = dmatrix(1, 20, 1, 20);
    // Letters are numbered from 1: 21 entries give p[1..20], and entry 0 is neither set nor
    // hashed.
    double p[21], q[21];
    double det = Check_det(m.get(), a, kLambda);
    Sum sum = Check_root(m.get(), a, kLambda, p, q);
    free_dmatrix(a, 1, 20, 1, 20);
    // On a mismatch the new value is printed in hex, the notation of the table, but without the
    // 0x.
    EXPECT_EQ(bits(det), c.determinant) << std::hex << bits(det);
    EXPECT_EQ(bits(sum.value), c.inverse_sum) << std::hex << bits(sum.value);
    EXPECT_EQ(probability_hash(p, q, 20), c.probabilities) << std::hex << probability_hash(p, q, 20);
  }
}

}  // namespace
