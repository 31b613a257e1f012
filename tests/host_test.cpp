// The library as a host uses it: loaded at run time from its file and
// entered through the one symbol process_array. Each case runs in a child
// process of its own, which loads the library afresh.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bundled_lambdas.hpp"
#include "support/child_process.hpp"
#include "support/matrix_file.hpp"

namespace {

using test_support::ChildResult;
using test_support::ScoreBlock;

const char kLibraryFile[] = SCORE_LAMBDA_LIBRARY_FILE;
// The length of the block behind the entry's pointer, a 20 x 20 matrix; FencedBlock sizes its
// fence by it.
const int kBlockDoubles = 400;
using ProcessArray = double (*)(const double *, int);

// Child exit statuses for a library that cannot be used.
const int kNoLibrary = 120;
const int kNoSymbol = 121;

// In a child: loads the library and finds the entry by its plain name.
ProcessArray load_entry() {
  // RTLD_NOW makes an unresolved symbol fail here, at load, and not in the middle of a call;
  // RTLD_LOCAL keeps the library's names out of the global scope, so the entry is reached through
  // this handle.
  void *library = dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    _exit(kNoLibrary);
  }
  void *symbol = dlsym(library, "process_array");
  if (symbol == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    _exit(kNoSymbol);
  }
  ProcessArray entry;
  // Copies the pointer's bytes because standard C++ does not guarantee a cast from an object
  // pointer to a function pointer.
  std::memcpy(&entry, &symbol, sizeof entry);
  return entry;
}

// The host's 400 doubles on a read-only page, ending exactly where the
// next, inaccessible page begins: a write, or a read past the 400th
// double, kills the child.
class FencedBlock {
 public:
  explicit FencedBlock(const ScoreBlock &scores) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void *area = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) throw std::runtime_error("mmap failed");
    area_ = static_cast<char *>(area);
    // With 4096-byte pages the block starts at offset 4096 - 3200 = 896, and its last double ends
    // at 4096. The page must hold at least 3200 bytes.
    block_ = reinterpret_cast<double *>(area_ + page_ - sizeof(double) * kBlockDoubles);
    std::memcpy(block_, scores.data(), sizeof(double) * kBlockDoubles);
    // The scores must be copied in before this call, since a later write to the page would fault.
    mprotect(area_, page_, PROT_READ);
    mprotect(area_ + page_, page_, PROT_NONE);
  }
  ~FencedBlock() { munmap(area_, 2 * page_); }
  const double *get() const { return block_; }

 private:
  std::size_t page_;
  char *area_;
  double *block_;
};

struct Call {
  ScoreBlock scores;
  int N;
};

// Runs the calls one after another in one fresh child; returns the
// child's record and the values the entry returned.
ChildResult host_run(const std::vector<Call> &calls, std::vector<double> &returned) {
  // For each call the child sends a double and then a bool. The loop below takes them back in the
  // same order and with the same types, so both sides must change together.
  ChildResult r = test_support::run_in_child([&](int fd) {
    ProcessArray entry = load_entry();
    for (const Call &c : calls) {
      FencedBlock block(c.scores);
      double lambda = entry(block.get(), c.N);
      test_support::put(fd, lambda);
      test_support::put(fd, std::memcmp(block.get(), c.scores.data(), sizeof c.scores) == 0);
    }
  });
  returned.clear();
  std::size_t at = 0;
  // A child that dies midway leaves fewer records than calls. The loop then stops early and
  // `returned` stays short, which is why the tests assert its size before indexing it.
  for (std::size_t i = 0; i < calls.size() && at < r.data.size(); i++) {
    returned.push_back(test_support::take<double>(r.data, at));
    EXPECT_TRUE(test_support::take<bool>(r.data, at)) << "call " << i << " changed the host's block";
  }
  return r;
}

// The line expected on standard output, with six decimals: -1.0 gives "Calculated Lambda:
// -1.000000" and a newline.
std::string result_line(double lambda) {
  char line[64];
  std::snprintf(line, sizeof line, "Calculated Lambda: %lf\n", lambda);
  return line;
}

// Comparing bit patterns is stricter than ==: it tells 0.0 from -0.0 and lets a NaN equal itself.
std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// A read error is recorded as a non-fatal failure, because the ASSERT macros cannot be used in a
// function that returns a value; the caller still gets a block.
ScoreBlock bundled(const char *name) {
  ScoreBlock s{};
  std::string error = test_support::read_amino_matrix(name, s);
  if (!error.empty()) ADD_FAILURE() << error;
  return s;
}

// BLOSUM62 plus 10 everywhere: no negative score, rejected by the screening.
ScoreBlock rejected() {
  ScoreBlock s = bundled("BLOSUM62");
  for (double &x : s) x += 10;
  return s;
}

std::uint64_t expected_bits(const char *name) {
  for (const auto &b : test_support::kBundledLambdas)
    if (std::string(b.file) == name) return b.bits;
  ADD_FAILURE() << "no recorded lambda for " << name;
  return 0;
}

// A failed ASSERT leaves only this helper, not the calling test, so callers go on and need their
// own size checks.
void expect_clean_exit(const ChildResult &r) {
  ASSERT_TRUE(r.exited) << "killed by signal " << r.status;
  ASSERT_EQ(r.status, test_support::kBodyReturned) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(Host, ReturnsTheLambdaAndPrintsOneResultLine) {
  struct Case {
    const char *label;
    ScoreBlock scores;
    std::uint64_t expected;
  };
  // Where there is no lambda to return, the expected value is exactly -1.0.
  const Case cases[] = {
      {"BLOSUM62", bundled("BLOSUM62"), expected_bits("BLOSUM62")},
      {"PAM30", bundled("PAM30"), expected_bits("PAM30")},
      {"PAM250, no root", bundled("PAM250"), bits(-1.0)},
      {"rejected by the screening", rejected(), bits(-1.0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<double> returned;
    ChildResult r = host_run({{c.scores, kBlockDoubles}}, returned);
    expect_clean_exit(r);
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(bits(returned[0]), c.expected);

    // Comparing the whole output also rules out extra lines before or after the result.
    EXPECT_EQ(r.out, result_line(returned[0]));
    double printed = 0;
    char end = 0;
    // The %c picks up the character after the number, so a missing newline would give 1
    // conversion, not 2.
    ASSERT_EQ(std::sscanf(r.out.c_str(), "Calculated Lambda: %lf%c", &printed, &end), 2);
    EXPECT_EQ(end, '\n');
    // Rounding to six decimals moves a value by at most half of 1e-6.
    EXPECT_NEAR(printed, returned[0], 5e-7) << "six decimals";
  }
}

TEST(Host, SizeArgumentChangesNothing) {
  const ScoreBlock scores = bundled("BLOSUM62");
  // The block holds 400 doubles whatever N says, so zero, negative and too small sizes must all
  // give the same bits.
  for (int N : {0, -5, 20, 400}) {
    SCOPED_TRACE(N);
    std::vector<double> returned;
    ChildResult r = host_run({{scores, N}}, returned);
    expect_clean_exit(r);
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(bits(returned[0]), expected_bits("BLOSUM62"));
    EXPECT_EQ(r.out, result_line(returned[0]));
  }
}

// Runs each matrix alone in a fresh process, then both in one process; state left behind by the
// first call would show as a difference in the second.
TEST(Host, ConsecutiveCallsGiveWhatEachGivesAlone) {
  const ScoreBlock blosum = bundled("BLOSUM62"), pam = bundled("PAM30"), refused = rejected();
  struct Case {
    const char *label;
    ScoreBlock first, second;
  };
  const Case cases[] = {
      {"PAM30 then BLOSUM62", pam, blosum},
      {"rejected then PAM30", refused, pam},
      {"BLOSUM62 then rejected", blosum, refused},
      {"BLOSUM62 twice", blosum, blosum},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<double> alone_first, alone_second, together;
    expect_clean_exit(host_run({{c.first, kBlockDoubles}}, alone_first));
    expect_clean_exit(host_run({{c.second, kBlockDoubles}}, alone_second));
    ChildResult r = host_run({{c.first, kBlockDoubles}, {c.second, kBlockDoubles}}, together);
    expect_clean_exit(r);
    ASSERT_EQ(together.size(), 2u);
    ASSERT_EQ(alone_first.size(), 1u);
    ASSERT_EQ(alone_second.size(), 1u);
    EXPECT_EQ(bits(together[0]), bits(alone_first[0]));
    EXPECT_EQ(bits(together[1]), bits(alone_second[0]));
    // Also fixes the order of the output: the first call's line precedes the second's.
    EXPECT_EQ(r.out, result_line(together[0]) + result_line(together[1]));
  }
}

}  // namespace
