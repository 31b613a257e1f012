/*
 * Counts malloc calls while armed, keeps their first sizes and returns null for one chosen call;
 * the rest go to glibc. The count stays readable after disarm_malloc.
 */
#include "failing_malloc.hpp"

#include <cstdlib>

// glibc's own allocator, under the name it keeps for interposers.
extern "C" void *__libc_malloc(std::size_t size);

namespace hardening {

namespace {
bool armed = false;
long calls = 0;
long refuse = 0;
// Fixed storage: a growing container would call malloc from inside malloc.
std::size_t trace[kMallocTraceLength];
}  // namespace

void arm_malloc(long fail_at) {
  calls = 0;
  refuse = fail_at;
  armed = true;
}

void disarm_malloc() { armed = false; }

long malloc_calls() { return calls; }

std::size_t malloc_size(long k) { return k >= 1 && k <= kMallocTraceLength ? trace[k - 1] : 0; }

}  // namespace hardening

extern "C" void *malloc(std::size_t size) {
  using namespace hardening;
  if (armed) {
    calls++;
    if (calls <= kMallocTraceLength) trace[calls - 1] = size;
    if (calls == refuse) return nullptr;
  }
  return __libc_malloc(size);
}
