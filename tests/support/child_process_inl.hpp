/*
 * Passes values as raw bytes with no type tag, so take must name the same trivially copyable types
 * in put's order.
 */
#pragma once

#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace test_support {

template <class T>
void put(int fd, const T &value) {
  const char *bytes = reinterpret_cast<const char *>(&value);
  std::size_t done = 0;
  while (done < sizeof value) {
    ssize_t n = ::write(fd, bytes + done, sizeof value - done);
    // A failed write leaves with 125, which body_returned does not accept.
    if (n <= 0) _exit(125);
    done += static_cast<std::size_t>(n);
  }
}

template <class T>
T take(const std::string &data, std::size_t &offset) {
  if (offset + sizeof(T) > data.size()) throw std::runtime_error("child sent too little data");
  T value;
  std::memcpy(&value, data.data() + offset, sizeof value);
  offset += sizeof value;
  return value;
}

}  // namespace test_support
