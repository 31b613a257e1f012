/*
 * Bytes collect in a 64 KiB buffer that goes to file descriptor 1 when it fills, on a flush, and
 * in finish(). The first failed write leaves its errno in failure_, which turns each later write
 * into a refusal, so finish() must come last to report the outcome.
 */
#include "standard_output.hpp"

#include <unistd.h>

#include <cerrno>

namespace score_lambda_cli {
namespace {

constexpr std::size_t kBufferBytes = 1 << 16;

}  // namespace

StandardOutput::StandardOutput() : buffer_(kBufferBytes) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool StandardOutput::write_all(const char *data, std::size_t size) {
  if (failure_ != 0) return false;
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 would repeat forever here, so it counts as EIO.
    if (n <= 0) {
      failure_ = n < 0 ? errno : EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool StandardOutput::drain() {
  const bool ok = write_all(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // Emptied even after a failure: the pending bytes are dropped.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int StandardOutput::sync() { return drain() ? 0 : -1; }

std::streamsize StandardOutput::xsputn(const char *data, std::streamsize size) {
  const std::size_t n = static_cast<std::size_t>(size);
  if (n <= static_cast<std::size_t>(epptr() - pptr())) {
    traits_type::copy(pptr(), data, n);
    pbump(static_cast<int>(n));
    return size;
  }
  // The buffered bytes must leave first to keep the output in order; the block then bypasses the
  // buffer.
  if (!drain() || !write_all(data, n)) return 0;
  return size;
}

int StandardOutput::finish() {
  drain();
  return failure_;
}

}  // namespace score_lambda_cli
