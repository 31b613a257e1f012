// A file replaced whole or not at all. The new content goes to a temporary
// file beside the target (same directory, so the same file system), which
// is renamed over the target only once everything is written and flushed;
// a failure, or an interrupt (signal_cleanup.hpp), removes it and leaves
// the file that was there as it was.
//
// A target that exists and is not a regular file (a device such as
// /dev/null, a pipe) cannot be replaced and is written in place. A symbolic
// link is followed: the file it points to is replaced.
#pragma once

#include <string>

namespace score_lambda_cli {

class PendingFile {
 public:
  // Opens the temporary file for `target` (or `target` itself, for a
  // device or a pipe). On failure ok() is false and error() says why
  // ("cannot write: No such file or directory").
  explicit PendingFile(const std::string &target);
  ~PendingFile();  // removes the temporary file unless committed
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string &error() const { return error_; }

  // The open file, to write to or to hand to a child process.
  int fd() const { return fd_; }

  // Writes all of `data`; false, with error(), when a write fails.
  bool write(const std::string &data);

  // True when the file is a temporary one: its size can be checked.
  bool replaces() const { return !in_place_; }

  // Gives the file the permissions of the file it replaces (or those a new
  // file gets), flushes it to disk and
  // renames it over the target. False, with error(), when any of that fails
  // (the temporary file is then removed, the target untouched).
  bool commit();

  // Removes the temporary file; the target stays as it was.
  void abandon();

 private:
  bool fail(const char *what, int error_number);

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  int slot_ = -1;
  bool in_place_ = false;
  unsigned mode_ = 0;  // permissions of the file replaced; 0: a new file
  std::string error_;
};

}  // namespace score_lambda_cli
