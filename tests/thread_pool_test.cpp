// The thread pool: every index of a loop is run exactly once whatever the
// threads and blocks, a pool serves loop after loop, and an exception
// reaches the caller as a plain loop in order would have met it.
// .ci/tsan runs this under ThreadSanitizer.

#include "kernels/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using score_lambda_detail::thread_pool;

TEST(ThreadPool, EveryIndexRunsOnce) {
  struct Case {
    const char *label;
    int threads;
    std::size_t count, block;
  } cases[] = {
      {"caller only", 1, 100, 7},   {"threads <= 1", -3, 10, 1},  {"empty loop", 4, 0, 3},
      {"one index", 8, 1, 1},       {"block of one", 3, 257, 1},  {"ragged last block", 4, 1000, 64},
      {"block past the end", 2, 5, 100}, {"more threads than blocks", 8, 3, 1},
  };
  for (const Case &c : cases) {
    thread_pool pool(c.threads);
    std::vector<std::atomic<int>> runs(c.count);
    std::atomic<int> bad_block{0};
    auto body = [&](std::size_t begin, std::size_t end) {
      if (end <= begin || end - begin > c.block || begin % c.block != 0) bad_block++;
      for (std::size_t k = begin; k < end; k++) runs[k]++;
    };
    pool.parallel_for(c.count, c.block, body);
    EXPECT_EQ(bad_block.load(), 0) << c.label;
    for (std::size_t k = 0; k < c.count; k++) ASSERT_EQ(runs[k].load(), 1) << c.label << " " << k;
  }
}

TEST(ThreadPool, ThreadCountIncludesTheCaller) {
  EXPECT_EQ(thread_pool(0).threads(), 1);
  EXPECT_EQ(thread_pool(1).threads(), 1);
  EXPECT_EQ(thread_pool(3).threads(), 3);
}

TEST(ThreadPool, ServesManyLoopsWithResultsByIndex) {
  thread_pool pool(4);
  const std::size_t count = 300;
  for (int round = 0; round < 200; round++) {
    std::vector<long long> out(count, -1);
    auto body = [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; k++) out[k] = static_cast<long long>(k) * round;
    };
    pool.parallel_for(count, 1 + round % 9, body);
    for (std::size_t k = 0; k < count; k++)
      ASSERT_EQ(out[k], static_cast<long long>(k) * round) << "round " << round;
  }
}

TEST(ThreadPool, OtherThreadsDoShareTheWork) {
  thread_pool pool(4);
  std::atomic<int> others{0};
  const std::thread::id caller = std::this_thread::get_id();
  auto body = [&](std::size_t, std::size_t) {
    if (std::this_thread::get_id() != caller) others++;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  pool.parallel_for(64, 1, body);
  EXPECT_GT(others.load(), 0);
}

// The exception of the lowest-numbered block that throws reaches the
// caller, with every block below it run; the pool works on afterwards.
TEST(ThreadPool, CarriesTheFirstExceptionInOrder) {
  struct Case {
    const char *label;
    int threads;
    std::vector<std::size_t> throwing;  // blocks that throw
    std::size_t expected;               // block whose exception arrives
  } cases[] = {
      {"caller only", 1, {5, 2, 9}, 2},
      {"two threads", 2, {40, 3, 17}, 3},
      {"eight threads, last block", 8, {63}, 63},
      {"eight threads, first block", 8, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
  };
  const std::size_t blocks = 64;
  for (const Case &c : cases) {
    thread_pool pool(c.threads);
    std::vector<std::atomic<int>> ran(blocks);
    auto body = [&](std::size_t begin, std::size_t) {
      ran[begin]++;
      for (std::size_t b : c.throwing)
        if (b == begin) throw std::runtime_error("block " + std::to_string(b));
    };
    std::string caught;
    try {
      pool.parallel_for(blocks, 1, body);
    } catch (const std::runtime_error &e) {
      caught = e.what();
    }
    EXPECT_EQ(caught, "block " + std::to_string(c.expected)) << c.label;
    for (std::size_t b = 0; b <= c.expected; b++) EXPECT_EQ(ran[b].load(), 1) << c.label << " " << b;

    std::atomic<int> after{0};
    auto count_all = [&](std::size_t begin, std::size_t end) {
      after += static_cast<int>(end - begin);
    };
    pool.parallel_for(blocks, 1, count_all);
    EXPECT_EQ(after.load(), static_cast<int>(blocks)) << c.label;
  }
}

}  // namespace
