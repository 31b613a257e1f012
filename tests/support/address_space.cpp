#include "address_space.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "sanitizers.hpp"

#ifdef SCORE_LAMBDA_TEST_ASAN
// Under AddressSanitizer a refused request must come back as null, as from
// the platform allocator, rather than end the process with a report.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace test_support {

namespace {
struct rlimit saved_limit;
bool saved = false;
}  // namespace

bool limit_address_space(unsigned long long headroom_bytes) {
  // /proc/self/statm starts with the mapped size in pages. A sanitizer
  // runtime maps terabytes of shadow memory, so the cap is relative.
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  if (!(statm >> pages)) return false;
  unsigned long long mapped = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
  saved_limit = limit;
  saved = true;
  rlim_t wanted = static_cast<rlim_t>(mapped + headroom_bytes);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) wanted = limit.rlim_max;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

void restore_address_space() {
  if (saved) setrlimit(RLIMIT_AS, &saved_limit);
  saved = false;
}

}  // namespace test_support
