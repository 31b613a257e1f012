// score_lambda_solve gives, bit for bit, the lambda of the library's own
// driver: process_array for 20 x 20 matrices, calculate_lambda otherwise;
// the same input gives the same answer on both entries, forbidden pairs
// (-inf) included.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "interface/nrutil.hpp"
#include "interface/stages.hpp"
#include "score_lambda/score_lambda.h"
#include "support/bundled_matrix.hpp"
#include "support/checks.hpp"

namespace {

using test_support::kAminoOrder;
using test_support::read_matrix_file;
using test_support::same_bits;

// Works on its own copy, so the caller's matrix stays as it was. Lambda enters only as a product
// with the scores, so a factor of 0.5 doubles the lambda that solves the matrix, and a factor of 3
// divides it by three.
std::vector<double> scaled(std::vector<double> scores, double factor) {
  for (double &s : scores) s *= factor;
  return scores;
}

// The driver's lambda for an n x n row-major block, through its 1-based view.
double driver_lambda(const std::vector<double> &scores, int n) {
  // The extra cell makes room for indices from 1: rows[i + 1][j + 1] is cells[i * n + j + 1]. For
  // n = 2 the last score sits at rows[2][2] = cells[4], the fifth cell; with only n * n cells it
  // would lie past the end.
  std::vector<double> cells(n * n + 1);
  std::vector<const double *> rows(n + 1, nullptr);
  for (int i = 0; i < n; i++) {
    rows[i + 1] = &cells[i * n];
    for (int j = 0; j < n; j++) cells[i * n + j + 1] = scores[i * n + j];
  }
  // The driver needs somewhere to write the probabilities, again indexed from 1; only its lambda
  // is used.
  std::vector<double> p(n), q(n);
  return calculate_lambda(rows.data(), n, offset_index(p.data(), 1), offset_index(q.data(), 1));
}

// A symmetric 20 x 20 matrix of integers in -4..4 with a diagonal of 4..8.
std::vector<double> random_symmetric(unsigned seed) {
  std::mt19937 gen(seed);
  // Off-diagonal scores are drawn from -4..2 and diagonal ones from 4..8. Standard libraries may
  // turn the same seed into different numbers, which does no harm because both entries get the
  // same matrix.
  std::uniform_int_distribution<int> off(-4, 2), diag(4, 8);
  std::vector<double> m(400);
  for (int i = 0; i < 20; i++) {
    m[i * 20 + i] = diag(gen);
    // Draws once per pair and writes both cells, which keeps the matrix symmetric.
    for (int j = i + 1; j < 20; j++) m[i * 20 + j] = m[j * 20 + i] = off(gen);
  }
  return m;
}

struct Case {
  std::string label;
  std::vector<double> scores;
};

// Not every matrix here has to be solvable: the test asks only that both entries agree, so
// failures belong in the list. A matrix that is fatal does not, because process_array would end
// the test program.
std::vector<Case> twenty_by_twenty() {
  std::vector<Case> cases;
  for (const char *name :
       {"BLOSUM45", "BLOSUM50", "BLOSUM62", "BLOSUM80", "BLOSUM90", "PAM30", "PAM70", "PAM250"})
    cases.push_back({name, read_matrix_file(name, kAminoOrder)});
  std::vector<double> blosum62 = read_matrix_file("BLOSUM62", kAminoOrder);
  cases.push_back({"BLOSUM62 x 0.5 (bound above 1)", scaled(blosum62, 0.5)});
  cases.push_back({"BLOSUM62 x 0.2 (bound above 4, 802 grid points)", scaled(blosum62, 0.2)});
  cases.push_back({"BLOSUM62 x 3", scaled(blosum62, 3)});
  std::vector<double> zero_row = blosum62;
  // Only the row is cleared; column 7 keeps its other scores, so the matrix is no longer
  // symmetric.
  for (int j = 0; j < 20; j++) zero_row[7 * 20 + j] = 0;
  cases.push_back({"BLOSUM62 with an all-zero row", zero_row});
  std::vector<double> overflow = blosum62;
  // exp overflows a double above about 709.78, so this cell becomes infinite once lambda passes
  // about 0.71.
  overflow[17 * 20 + 17] = 1000;  // exp overflows to inf inside the range
  cases.push_back({"BLOSUM62 with W/W = 1000", overflow});
  std::vector<double> copy = blosum62;  // letter 1 a copy of letter 0
  // Rows first, then columns: the second loop then also sets cell (1, 1) to the score of (0, 0).
  // Two equal rows make the matrix singular at any lambda.
  for (int j = 0; j < 20; j++) copy[20 + j] = copy[j];
  for (int i = 0; i < 20; i++) copy[i * 20 + 1] = copy[i * 20];
  cases.push_back({"BLOSUM62, R a copy of A: singular everywhere", copy});
  cases.push_back({"BLOSUM62 x 1e300", scaled(blosum62, 1e300)});
  std::vector<double> forbidden = blosum62;  // a forbidden pair: exp(-inf) is 0
  // Both orders of the pair are set, to keep the matrix symmetric.
  forbidden[3 * 20 + 5] = forbidden[5 * 20 + 3] = -std::numeric_limits<double>::infinity();
  cases.push_back({"BLOSUM62 with D/Q forbidden (-inf)", forbidden});
  for (unsigned seed : {1u, 2u, 3u}) cases.push_back({"random symmetric " + std::to_string(seed),
                                                       random_symmetric(seed)});
  return cases;
}

TEST(SolveIdentity, TwentyLettersMatchProcessArray) {
  for (const Case &c : twenty_by_twenty()) {
    ASSERT_EQ(c.scores.size(), 400u) << c.label;
    score_lambda_result r;
    score_lambda_solve(c.scores.data(), 20, nullptr, &r);
    double expected = process_array(c.scores.data(), 400);
    EXPECT_TRUE(same_bits(r.lambda, expected))
        << c.label << ": solve " << r.lambda << " process_array " << expected;
    // process_array has no status, so a positive return is its only sign of success.
    EXPECT_EQ(r.status == SCORE_LAMBDA_OK, expected > 0) << c.label << ": " << r.message;
  }
}

// These go through driver_lambda, with the size given explicitly. The 2 x 2 case can be checked by
// hand: exp(lambda) + exp(-2 lambda) = 2 gives exp(lambda) = 1.618..., so lambda is about 0.4812.
TEST(SolveIdentity, OtherSizesMatchTheDriver) {
  struct Sized {
    const char *label;
    std::vector<double> scores;
    int n;
  };
  const std::vector<Sized> cases = {
      {"nucleotide 4 x 4", read_matrix_file("DNAFULL", "ACGT"), 4},
      {"BLOSUM62 with B and Z, 22 x 22", read_matrix_file("BLOSUM62", "ARNDCQEGHILKMFPSTWYVBZ"), 22},
      {"PAM30 in reverse order, 20 x 20", read_matrix_file("PAM30", "VYWTSPFMKLIHGEQCDNRA"), 20},
      {"2 x 2", {1, -2, -2, 1}, 2},
  };
  for (const Sized &c : cases) {
    score_lambda_result r;
    score_lambda_solve(c.scores.data(), c.n, nullptr, &r);
    double expected = driver_lambda(c.scores, c.n);
    EXPECT_TRUE(same_bits(r.lambda, expected))
        << c.label << ": solve " << r.lambda << " driver " << expected;
    EXPECT_EQ(r.status, SCORE_LAMBDA_OK) << c.label << ": " << r.message;
  }
}

// The zeros in the result are the list that the determinant scan hands
// the driver, in its order.
TEST(SolveIdentity, ZeroListIsTheScans) {
  for (const char *name : {"BLOSUM62", "PAM30", "PAM250"}) {
    std::vector<double> scores = read_matrix_file(name, kAminoOrder);
    score_lambda_result r;
    score_lambda_solve(scores.data(), 20, nullptr, &r);

    std::vector<double> cells(401);
    std::vector<const double *> rows(21, nullptr);
    for (int i = 0; i < 20; i++) {
      rows[i + 1] = &cells[i * 20];
      for (int j = 0; j < 20; j++) cells[i * 20 + j + 1] = scores[i * 20 + j];
    }
    // The stages take no size argument, so this global must hold 20 before they are called
    // directly.
    Alphsize = 20;
    // Has to succeed before the zeros are located, as the scan is meant for a matrix whose range
    // was accepted.
    ASSERT_EQ(Check_range(rows.data()), 1) << name;
    EXPECT_TRUE(same_bits(r.upper_bound, Lambda_UB)) << name;
    int count = 0;
    double *zeros = Locate_det_zero(rows.data(), &count);
    // The count is checked first because the loop reads that many entries of both lists.
    ASSERT_EQ(r.det_zeros, count) << name;
    for (int k = 0; k < count; k++) {
      EXPECT_TRUE(same_bits(r.zeros[k], zeros[k])) << name << " zero " << k;
      EXPECT_LE(r.zeros[k], r.upper_bound) << name << " zero " << k;
    }
    // The list belongs to the caller and is released with free, not delete.
    std::free(zeros);
  }
}

}  // namespace
