#include "child_process.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define TEST_SUPPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_SUPPORT_ASAN 1
#endif
#endif
#ifdef TEST_SUPPORT_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace test_support {

namespace {

// CPU seconds a child may use before the kernel stops it.
const rlim_t kChildCpuSeconds = 30;

std::string slurp(std::FILE *f) {
  std::string text;
  std::rewind(f);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

}  // namespace

ChildResult run_in_child(const std::function<void(int data_fd)> &body) {
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  std::FILE *data = std::tmpfile();
  if (out == nullptr || err == nullptr || data == nullptr) throw std::runtime_error("no tmpfile");

  std::fflush(nullptr);  // nothing buffered may be written twice
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
#ifdef TEST_SUPPORT_ASAN
    // A child may end the process with storage held, as the fatal paths do.
    __lsan_disable();
#endif
    rlimit cpu{kChildCpuSeconds, kChildCpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    body(fileno(data));
    std::fflush(nullptr);
    _exit(kBodyReturned);
  }

  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ChildResult result;
  result.exited = WIFEXITED(wstatus);
  result.status = result.exited ? WEXITSTATUS(wstatus) : WTERMSIG(wstatus);
  result.out = slurp(out);
  result.err = slurp(err);
  result.data = slurp(data);
  return result;
}

bool address_space_cap_available() {
#ifdef TEST_SUPPORT_ASAN
  return false;
#else
  return true;
#endif
}

void limit_address_space(unsigned long long bytes) {
  rlimit as{bytes, bytes};
  setrlimit(RLIMIT_AS, &as);
}

}  // namespace test_support
