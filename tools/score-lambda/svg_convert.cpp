#include "svg_convert.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "signal_cleanup.hpp"

extern char **environ;

namespace score_lambda_cli {
namespace {

// Writes `data` to the pipe `fd` with SIGPIPE held back, so that a
// converter that exits without reading makes the write fail (EPIPE)
// instead of ending the process; a SIGPIPE raised meanwhile is taken off.
bool write_to_pipe(int fd, const std::string &data) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  bool ok = true;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!ok && sigismember(&previous, SIGPIPE) == 0) {
    const struct timespec no_wait = {0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

}  // namespace

std::string find_on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(start, colon - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return "";
}

bool convert_svg(const std::string &converter, const std::string &svg, const char *format,
                 int out_fd, std::string *error) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *error = std::string("no pipe to ") + kSvgConverter + ": " + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  std::vector<std::string> args = {converter, "--format", format};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child starts with no signal held back (the parent holds some back
  // while it starts it).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int spawned = 0;
  {
    // Started and registered with the cleanup signals held back, so that an
    // interrupt in between still reaches it.
    SignalsBlocked blocked;
    spawned = posix_spawn(&pid, converter.c_str(), &actions, &attributes, argv.data(), environ);
    if (spawned == 0) pass_signal_to(pid);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[0]);
  if (spawned != 0) {
    close(pipe_fds[1]);
    *error = std::string(kSvgConverter) + " did not start: " + std::strerror(spawned);
    return false;
  }
  write_to_pipe(pipe_fds[1], svg);
  close(pipe_fds[1]);
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  pass_signal_to(0);
  if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = std::string(kSvgConverter) + " failed";
    return false;
  }
  return true;
}

}  // namespace score_lambda_cli
