#include "child_process.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "support/leak_check.hpp"

namespace hardening {

namespace {

void write_all(int fd, const void *data, std::size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Reads the three pipes until all are closed, so that no child blocks on a
// full pipe while the parent waits for another.
void drain(int out_fd, int err_fd, int value_fd, std::string &out, std::string &err,
           std::string &value) {
  struct pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {value_fd, POLLIN, 0}};
  std::string *sinks[3] = {&out, &err, &value};
  int open_fds = 3;
  char buffer[4096];
  while (open_fds > 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int k = 0; k < 3; k++) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[k].fd);
        fds[k].fd = -1;
        open_fds--;
      }
    }
  }
}

#ifdef SCORE_LAMBDA_TEST_LSAN
// A body that ends the process through exit abandons what its call had
// allocated, by design; the library's offset-indexed addresses point just
// outside their blocks, so a leak checker cannot even see them from the
// stack. Such a child ends at once with the body's status, without the
// at-exit leak check (a body that returns is checked above).
void end_without_leak_check(int status, void *) {
  std::fflush(nullptr);
  _exit(status);
}
#endif

}  // namespace

ChildOutcome run_in_child(const std::function<double()> &body, unsigned timeout_seconds) {
  int out_pipe[2], err_pipe[2], value_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(value_pipe) != 0) {
    std::perror("pipe");
    return {};
  }
  std::fflush(nullptr);  // the child must not repeat the parent's buffers
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return {};
  }
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(value_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    alarm(timeout_seconds);
#ifdef SCORE_LAMBDA_TEST_LSAN
    on_exit(end_without_leak_check, nullptr);
#endif
    double value = body();
    std::fflush(nullptr);
    write_all(value_pipe[1], &value, sizeof value);
    if (test_support::leaks_now() != 0) _exit(kLeakStatus);
    _exit(0);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(value_pipe[1]);

  ChildOutcome outcome;
  std::string value;
  drain(out_pipe[0], err_pipe[0], value_pipe[0], outcome.out, outcome.err, value);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    outcome.exited = true;
    outcome.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    outcome.signal = WTERMSIG(wstatus);
  }
  if (value.size() == sizeof(double)) {
    double v;
    std::memcpy(&v, value.data(), sizeof v);
    outcome.result = v;
  }
  return outcome;
}

std::string describe(const ChildOutcome &outcome) {
  std::ostringstream text;
  if (outcome.exited)
    text << "exit status " << outcome.status;
  else
    text << "killed by signal " << outcome.signal << (outcome.signal == SIGALRM ? " (timeout)" : "");
  if (outcome.result) text << ", returned " << *outcome.result;
  text << "; stdout \"" << outcome.out << "\"; stderr \"" << outcome.err << "\"";
  return text.str();
}

}  // namespace hardening
