#include "child_process.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "leak_check.hpp"

namespace test_support {

namespace {

std::string slurp(std::FILE *f) {
  std::string text;
  std::rewind(f);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

#ifdef SCORE_LAMBDA_TEST_LSAN
// A body that ends the process through exit abandons what its call had
// allocated, by design; the library's offset-indexed addresses point just
// outside their blocks, so a leak checker cannot even see them from the
// stack. Such a child ends at once with the body's status, without the
// at-exit leak check (a body that returns is checked in the child).
void end_without_leak_check(int status, void *) {
  std::fflush(nullptr);
  _exit(status);
}
#endif

}  // namespace

ChildResult run_in_child(const std::function<void(int data_fd)> &body, unsigned timeout_seconds) {
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  std::FILE *data = std::tmpfile();
  if (out == nullptr || err == nullptr || data == nullptr) throw std::runtime_error("no tmpfile");

  std::fflush(nullptr);  // nothing buffered may be written twice
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    alarm(timeout_seconds);
#ifdef SCORE_LAMBDA_TEST_LSAN
    on_exit(end_without_leak_check, nullptr);
#endif
    body(fileno(data));
    std::fflush(nullptr);
    _exit(leaks_now() != 0 ? kBodyLeaked : kBodyReturned);
  }

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  ChildResult result;
  result.exited = WIFEXITED(wstatus);
  result.status = result.exited ? WEXITSTATUS(wstatus) : WTERMSIG(wstatus);
  result.out = slurp(out);
  result.err = slurp(err);
  result.data = slurp(data);
  return result;
}

bool body_returned(const ChildResult &r) { return r.exited && r.status == kBodyReturned; }

std::string describe(const ChildResult &r) {
  std::ostringstream text;
  if (r.exited)
    text << "exit status " << r.status << (r.status == kBodyLeaked ? " (leaked)" : "");
  else
    text << "killed by signal " << r.status << (r.status == SIGALRM ? " (timeout)" : "");
  text << "; " << r.data.size() << " data bytes; stdout \"" << r.out << "\"; stderr \"" << r.err
       << "\"";
  return text.str();
}

}  // namespace test_support
