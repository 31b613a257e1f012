// A malloc that refuses one chosen request, for tests of the allocation
// failure paths. Linking failing_malloc.cpp into a program replaces the
// platform's malloc for the whole process (the library's requests and
// operator new included); it must not be linked into a sanitizer build,
// whose runtime brings its own malloc.
#pragma once

#include <cstddef>

namespace hardening {

// From now on counts malloc calls and refuses call number `fail_at`
// (1-based; 0 refuses none). Sizes of the first kMallocTraceLength calls
// are recorded.
void arm_malloc(long fail_at);

// Stops counting; later calls all succeed.
void disarm_malloc();

// Calls counted since arm_malloc.
long malloc_calls();

// Size asked by call `k` (1-based), or 0 beyond the trace.
std::size_t malloc_size(long k);

const long kMallocTraceLength = 1L << 16;

}  // namespace hardening
