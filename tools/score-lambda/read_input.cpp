/*
 * Reads a whole file or standard input in 64 KiB chunks up to a fixed cap, and turns a failed
 * open, a failed read or an oversized input into a message plus an errno.
 */
#include "read_input.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace score_lambda_cli {

std::optional<std::string> read_input(const std::string &path, std::string *error,
                                      int *error_number) {
  const bool from_stdin = path == "-";
  std::FILE *f = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error_number = errno;
    *error = std::string("cannot open: ") + std::strerror(*error_number);
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  bool too_large = false;
  for (;;) {
    std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
    // Both end of input and a read error end here; ferror tells them apart after the loop.
    if (got == 0) break;
    // Checked before appending, so the text never exceeds the cap; exactly kMaxInputBytes is still
    // accepted.
    if (text.size() + got > kMaxInputBytes) {
      too_large = true;
      break;
    }
    text.append(buffer, got);
  }
  // Saved first because fclose may overwrite errno.
  const int read_errno = errno;
  const bool failed = std::ferror(f) != 0;
  if (from_stdin)
    std::clearerr(f);
  else
    std::fclose(f);
  if (too_large) {
    *error_number = 0;
    *error = "larger than " + std::to_string(kMaxInputBytes) + " bytes; not a score matrix";
    return std::nullopt;
  }
  if (failed) {
    *error_number = read_errno;
    *error = std::string("cannot read: ") + std::strerror(read_errno);
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> read_input(const std::string &path, std::string *error) {
  int error_number = 0;
  return read_input(path, error, &error_number);
}

}  // namespace score_lambda_cli
