/*
 * Reads in blocks until fread returns nothing, then works out why the loop ended: size limit, read
 * error or end of file.
 */
#include "readers/bounded_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "score_lambda/score_lambda.h"

namespace readers {

bool read_bounded_file(const char *path, std::string *text, int *error_number, std::string *what) {
  text->clear();
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr) {
    *error_number = errno;
    *what = std::string("cannot open: ") + std::strerror(*error_number);
    return false;
  }
  char buffer[1 << 16];
  bool too_large = false;
  for (;;) {
    std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
    if (got == 0) break;
    // Tested before appending, so *text never grows past the limit; a file of exactly that size is
    // accepted.
    if (text->size() + got > SCORE_LAMBDA_MAX_INPUT_BYTES) {
      too_large = true;
      break;
    }
    text->append(buffer, got);
  }
  // Saved first, because fclose may change errno.
  const int read_errno = errno;
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (too_large) {
    // Drops the blocks already read, so a failed call never leaves partial text behind.
    text->clear();
    *error_number = 0;
    *what = "larger than " + std::to_string(SCORE_LAMBDA_MAX_INPUT_BYTES) + " bytes";
    return false;
  }
  if (failed) {
    text->clear();
    *error_number = read_errno;
    *what = std::string("cannot read: ") + std::strerror(read_errno);
    return false;
  }
  return true;
}

}  // namespace readers
