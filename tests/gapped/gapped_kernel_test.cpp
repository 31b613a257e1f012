// The island kernels: the islands and peaks of a table worked by hand, the
// scalar and AVX2 kernels giving the same islands, and the letter streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "gapped/island_kernel.hpp"
#include "gapped/random.hpp"
#include "support/bundled_matrix.hpp"

namespace {

using gapped::kLanes;

// Every lane's islands as sorted (origin, peak, peak cell) triples.
using Island = std::tuple<std::uint32_t, std::int32_t, std::uint32_t>;
std::vector<std::vector<Island>> islands_of(const gapped::Workspace &w) {
  std::vector<std::vector<Island>> all(kLanes);
  for (int lane = 0; lane < kLanes; lane++) {
    w.islands[lane].for_each([&](std::uint32_t origin, std::int32_t peak, std::uint32_t cell) {
      all[lane].emplace_back(origin, peak, cell);
    });
    std::sort(all[lane].begin(), all[lane].end());
  }
  return all;
}

// The letters of one batch, uniform over the 20 amino acids: the kLanes
// first sequences and the second they share, from the stream (seed, id).
struct BatchLetters {
  std::vector<std::uint8_t> first, second;
};

BatchLetters uniform_letters(int length, std::uint64_t seed, std::uint64_t id) {
  const std::vector<double> uniform(test_support::kAmino, 1.0 / test_support::kAmino);
  gapped::LetterSampler letters(uniform.data(), test_support::kAmino);
  BatchLetters b{std::vector<std::uint8_t>(kLanes * length), std::vector<std::uint8_t>(length)};
  gapped::RandomStream stream(seed, id);
  letters.draw(stream, b.first.data(), kLanes * length);
  letters.draw(stream, b.second.data(), length);
  return b;
}

gapped::Scoring blosum62(int open, int extend) {
  gapped::Scoring s;
  test_support::ScoreBlock block = test_support::bundled("BLOSUM62");
  s.n = test_support::kAmino;
  for (double x : block) s.s.push_back(static_cast<std::int32_t>(x));
  s.open_extend = open + extend;
  s.extend = extend;
  return s;
}

// Two letters, +1 for a match and -1 else, gaps too dear to open: AAAA
// against AAAA has one island per diagonal. The main diagonal's starts at
// (1,1) and peaks at 4; the diagonal starting at (1,2) or (2,1) peaks at 3,
// and so on: peaks 4, 3, 3, 2, 2, 1, 1, each at the end of its diagonal,
// whose alignments span 4 + 4, 3 + 3, ... rows and columns. With margin 1
// only the island of (2,2)... none: (2,2) continues the island of (1,1),
// so no island starts inside and none is counted.
TEST(GappedKernel, EachIslandIsCountedOnceAtItsPeak) {
  gapped::Scoring s;
  s.n = 2;
  s.s = {1, -1, -1, 1};
  s.open_extend = 100;
  s.extend = 1;
  std::vector<std::uint8_t> first(kLanes * 4, 0), second(4, 0);
  struct Case {
    const char *label;
    int margin;
    std::vector<std::int64_t> counts;   // by peak from 1
    std::vector<std::int64_t> extents;  // rows plus columns, summed by peak
  } cases[] = {
      {"no margin", 0, {2 * kLanes, 2 * kLanes, 2 * kLanes, kLanes},
       {4 * kLanes, 8 * kLanes, 12 * kLanes, 8 * kLanes}},
      {"margin 1", 1, {}, {}},
  };
  for (const Case &c : cases) {
    for (gapped::Kernel kernel : {gapped::Kernel::kScalar, gapped::best_kernel()}) {
      gapped::Workspace w;
      gapped::BatchTally tally;
      gapped::run_batch(s, {4, c.margin, 1}, first.data(), second.data(), kernel, w, tally);
      EXPECT_EQ(tally.counts, c.counts) << c.label;
      EXPECT_EQ(tally.extents, c.extents) << c.label;
      for (int lane = 0; lane < kLanes; lane++) EXPECT_EQ(tally.table_max[lane], 4) << c.label;
    }
  }
}

// A gap joins two matches into the island of the first. Rows A B B A,
// columns A A B B; A against A scores +5, anything else -10; a gap of k
// costs 1 + k. The match at (1,1) goes down through a gap of 2 (cost 3) to
// (3,1) with H = 2, and the match at (4,2) lifts it to 7: the island of
// (1,1) peaks at 7, while the matches at (1,2) and (4,1) start islands that
// peak at 5. From a peak of 6 on, one island per lane is recorded, with
// origin (1,1) and peak cell (4,2): its alignment spans 4 rows and 2
// columns.
TEST(GappedKernel, AGapCarriesTheOriginOfItsIsland) {
  gapped::Scoring s;
  s.n = 2;
  s.s = {5, -10, -10, -10};
  s.open_extend = 2;  // open 1 + extend 1
  s.extend = 1;
  const int length = 4;
  std::vector<std::uint8_t> first(kLanes * length), second(length, 1);
  const std::uint8_t down[] = {0, 1, 1, 0};
  second[0] = 0;
  second[1] = 0;  // A A B B across
  for (int lane = 0; lane < kLanes; lane++)
    std::copy(down, down + length, first.begin() + lane * length);
  for (gapped::Kernel kernel : {gapped::Kernel::kScalar, gapped::best_kernel()}) {
    gapped::Workspace w;
    gapped::BatchTally tally;
    gapped::run_batch(s, {length, 0, 6}, first.data(), second.data(), kernel, w, tally);
    // Only the island of (1,1) reaches 6, at 7.
    EXPECT_EQ(tally.counts, (std::vector<std::int64_t>{0, kLanes}));
    EXPECT_EQ(tally.extents, (std::vector<std::int64_t>{0, 6 * kLanes}));
    auto islands = islands_of(w);
    for (int lane = 0; lane < kLanes; lane++) {
      ASSERT_EQ(islands[lane].size(), 1u);
      EXPECT_EQ(islands[lane][0], Island(1u * (length + 1) + 1, 7, 4u * (length + 1) + 2));
    }
  }
}

// Random BLOSUM62 tables, every island recorded: both kernels find the same
// islands with the same peaks and the same best scores, for gap costs from
// weak to prohibitive.
TEST(GappedKernel, ScalarAndAvx2KernelsFindTheSameIslands) {
  if (gapped::best_kernel() != gapped::Kernel::kAvx2) GTEST_SKIP() << "no AVX2 here";
  const int length = 301;  // odd: the AVX2 kernel's pairs of rows and its last row alone
  const std::pair<int, int> gaps[] = {{5, 1}, {11, 1}, {0, 2}, {1000, 1}};
  for (auto [open, extend] : gaps) {
    gapped::Scoring s = blosum62(open, extend);
    const BatchLetters b = uniform_letters(length, 7, static_cast<std::uint64_t>(open));
    gapped::Workspace scalar_w, avx2_w;
    gapped::BatchTally scalar_t, avx2_t;
    gapped::run_batch(s, {length, 20, 1}, b.first.data(), b.second.data(),
                      gapped::Kernel::kScalar, scalar_w, scalar_t);
    gapped::run_batch(s, {length, 20, 1}, b.first.data(), b.second.data(), gapped::Kernel::kAvx2,
                      avx2_w, avx2_t);
    EXPECT_EQ(scalar_t.counts, avx2_t.counts) << open << "/" << extend;
    EXPECT_FALSE(scalar_t.counts.empty());
    EXPECT_TRUE(std::equal(scalar_t.table_max, scalar_t.table_max + kLanes, avx2_t.table_max));
    EXPECT_EQ(islands_of(scalar_w), islands_of(avx2_w)) << open << "/" << extend;
  }
}

// The AVX2 kernel's tiles: every shape, down to single cells and up to one
// band of whole rows (the sweep row by row), gives the islands and best
// scores of whole rows, on tables whose side is no multiple of the strip or
// of the band, with bands of odd and even rows.
TEST(GappedKernel, EveryTileShapeFindsTheIslandsOfWholeRows) {
  if (gapped::best_kernel() != gapped::Kernel::kAvx2) GTEST_SKIP() << "no AVX2 here";
  struct Case {
    const char *label;
    int length, open, extend;
    std::uint64_t seed;
  } cases[] = {
      {"300, 11/1", 300, 11, 1, 3},
      {"301, 5/1 (islands merge)", 301, 5, 1, 4},
      {"257, 0/2", 257, 0, 2, 5},
      {"130, 1000/1 (no gaps)", 130, 1000, 1, 6},
  };
  const gapped::Tiles shapes[] = {{1, 1}, {1, 2}, {3, 1}, {7, 5}, {64, 2}, {100, 33},
                                  {256, 64}, {129, 1000}, {1000, 7}};
  for (const Case &c : cases) {
    gapped::Scoring s = blosum62(c.open, c.extend);
    const BatchLetters b = uniform_letters(c.length, c.seed, 0);
    const gapped::Geometry g{c.length, 10, 1};
    gapped::Workspace rows_w;
    std::int32_t rows_max[kLanes];
    gapped::tables_avx2(s, g, b.first.data(), b.second.data(), rows_w, rows_max,
                        gapped::Tiles{c.length, 2});
    const auto whole_rows = islands_of(rows_w);
    for (const gapped::Tiles &t : shapes) {
      gapped::Workspace w;
      std::int32_t best[kLanes];
      gapped::tables_avx2(s, g, b.first.data(), b.second.data(), w, best, t);
      EXPECT_EQ(islands_of(w), whole_rows) << c.label << ", tiles " << t.strip_columns << " x "
                                           << t.band_rows;
      EXPECT_TRUE(std::equal(best, best + kLanes, rows_max)) << c.label;
    }
  }
}

// A stream is a function of (seed, stream, counter) alone; letters of
// frequency 0 are never drawn and the others come at their frequencies.
TEST(GappedKernel, LetterStreamsAreReproducibleAndFollowTheFrequencies) {
  gapped::RandomStream a(42, 3), b(42, 3), other(42, 4), reseeded(43, 3);
  std::uint64_t wa = a.next();
  EXPECT_EQ(wa, b.next());
  EXPECT_NE(wa, other.next());
  EXPECT_NE(wa, reseeded.next());
  const double f[] = {0.5, 0.0, 0.25, 0.25, 0.0};
  gapped::LetterSampler sampler(f, 5);
  std::vector<std::uint8_t> letters(100000);
  gapped::RandomStream s(1, 0);
  sampler.draw(s, letters.data(), static_cast<int>(letters.size()));
  std::vector<int> count(5, 0);
  for (std::uint8_t x : letters) count[x]++;
  EXPECT_EQ(count[1], 0);
  EXPECT_EQ(count[4], 0);
  // Within 4 standard deviations (about 160 of 100000 for 0.5, 140 for 0.25).
  EXPECT_NEAR(count[0], 50000, 640);
  EXPECT_NEAR(count[2], 25000, 560);
  EXPECT_NEAR(count[3], 25000, 560);
}

}  // namespace
