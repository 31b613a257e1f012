// The thread pool: every index of a loop is run exactly once whatever the
// threads and blocks, a pool serves loop after loop, the shared pool serves
// many callers at once (also a job started inside a job) with each thread
// of a job in a slot of its own below the job's width, and an exception
// reaches the caller as a plain loop in order would have met it.
// .ci/tsan runs this under ThreadSanitizer.

#include "kernels/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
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

// Callers on several threads run jobs on the shared pool at once, some
// asking to have the threads again soon, some starting a job from inside a
// block: every index runs once, a job's threads hold distinct slots below
// its width, and no job has more threads than its width.
TEST(ThreadPool, SharedPoolServesConcurrentCallersInSlots) {
  const int kCallers = 6, kJobs = 40;
  const std::size_t kCount = 97;
  thread_pool &pool = thread_pool::shared();
  std::atomic<int> failures{0};
  auto caller = [&](int who) {
    for (int job = 0; job < kJobs; job++) {
      const int width = 1 + (who + job) % 5;
      std::vector<std::atomic<int>> runs(kCount);
      std::mutex seen_mutex;
      std::vector<std::set<std::thread::id>> thread_of_slot(static_cast<std::size_t>(width));
      std::set<std::thread::id> threads;
      auto body = [&](int slot, std::size_t begin, std::size_t end) {
        if (slot < 0 || slot >= width) {
          failures++;
          return;
        }
        {
          std::lock_guard<std::mutex> hold(seen_mutex);
          thread_of_slot[static_cast<std::size_t>(slot)].insert(std::this_thread::get_id());
          threads.insert(std::this_thread::get_id());
        }
        if (begin == 0 && job % 7 == 0) {  // a job inside a job
          std::atomic<int> inner{0};
          auto count = [&](std::size_t b, std::size_t e) { inner += static_cast<int>(e - b); };
          pool.parallel_for(10, 1, count, 3);
          if (inner.load() != 10) failures++;
        }
        for (std::size_t k = begin; k < end; k++) runs[k]++;
      };
      pool.parallel_for_slots(kCount, 1 + job % 4, body, width, job % 2 == 0);
      for (std::size_t k = 0; k < kCount; k++) failures += runs[k].load() != 1;
      for (const std::set<std::thread::id> &ids : thread_of_slot) failures += ids.size() > 1;
      failures += static_cast<int>(threads.size()) > width;
    }
  };
  std::vector<std::thread> callers;
  for (int who = 0; who < kCallers; who++) callers.emplace_back(caller, who);
  for (std::thread &t : callers) t.join();
  EXPECT_EQ(failures.load(), 0);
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
