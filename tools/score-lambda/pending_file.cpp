#include "pending_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "signal_cleanup.hpp"

namespace score_lambda_cli {
namespace {

// Suffix of the temporary file's name, after the target's own name.
constexpr const char *kTemporarySuffix = ".partial-XXXXXX";
// Permissions of a new file before the umask, as open(2) gives them.
constexpr mode_t kNewFileMode = 0666;

// The directory part of `path` with its slash ("dir/"), or "" for a bare name.
std::string directory_of(const std::string &path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string base_of(const std::string &path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's umask, read without changing it for good.
mode_t current_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

PendingFile::PendingFile(const std::string &target) : target_(target) {
  install_signal_cleanup();
  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    in_place_ = true;
    fd_ = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) fail("cannot write", errno);
    return;
  }
  std::string real = target_;
  char resolved[PATH_MAX];
  if (lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      realpath(target_.c_str(), resolved) != nullptr)
    real = resolved;
  target_ = real;
  if (stat(target_.c_str(), &st) == 0) mode_ = st.st_mode & 07777;
  temporary_ = directory_of(real) + "." + base_of(real) + kTemporarySuffix;
  // Created and registered with the signals held back: a signal in
  // between would leave the file behind.
  SignalsBlocked blocked;
  fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    fail("cannot write", errno);
    temporary_.clear();
    return;
  }
  slot_ = remove_on_signal(temporary_);
}

PendingFile::~PendingFile() { abandon(); }

bool PendingFile::fail(const char *what, int error_number) {
  error_ = std::string(what) + ": " + std::strerror(error_number);
  return false;
}

bool PendingFile::write(const std::string &data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write", n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool PendingFile::commit() {
  if (fd_ < 0) return false;
  if (in_place_) {
    int closed = close(fd_);
    fd_ = -1;
    return closed == 0 || fail("cannot write", errno);
  }
  const mode_t mode = mode_ != 0 ? mode_ : kNewFileMode & ~current_umask();
  bool ok = fchmod(fd_, mode) == 0 || fail("cannot write", errno);
  ok = ok && (fsync(fd_) == 0 || fail("cannot write", errno));
  int closed = close(fd_);
  fd_ = -1;
  ok = ok && (closed == 0 || fail("cannot write", errno));
  ok = ok && (rename(temporary_.c_str(), target_.c_str()) == 0 || fail("cannot write", errno));
  if (!ok) {
    abandon();
    return false;
  }
  forget_on_signal(slot_);
  slot_ = -1;
  temporary_.clear();
  return true;
}

void PendingFile::abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  forget_on_signal(slot_);
  slot_ = -1;
}

}  // namespace score_lambda_cli
