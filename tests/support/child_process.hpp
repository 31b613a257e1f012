// Runs a piece of a test in a forked child, for paths that end the process
// and for cases that must not share the test's address space.
#pragma once

#include <functional>
#include <string>

namespace test_support {

struct ChildResult {
  bool exited = false;  // ended through exit (else killed by a signal)
  int status = -1;      // exit status when exited, else the signal number
  std::string out;      // everything the child wrote to standard output
  std::string err;      // everything it wrote to standard error
  std::string data;     // bytes the body wrote to its data descriptor
};

// Exit status of a child whose body returned normally.
inline constexpr int kBodyReturned = 0;

// Forks; in the child, standard output and error go to files of their own,
// `body` runs with a descriptor for raw result bytes, and the child exits
// with kBodyReturned if the body returns. The parent waits and collects.
// The child's CPU time is capped so that a fault cannot hang the suite.
ChildResult run_in_child(const std::function<void(int data_fd)> &body);

// Writes the bytes of `value` to `fd` (for use inside a child's body).
template <class T>
void put(int fd, const T &value);

// Reads the values put() wrote, in order; `offset` advances past each.
template <class T>
T take(const std::string &data, std::size_t &offset);

// Caps the child's address space at `bytes`, so that a large allocation
// is refused whatever the machine's memory and overcommit policy.
void limit_address_space(unsigned long long bytes);

// False in a build with the address sanitizer, whose shadow memory does
// not fit under such a cap.
bool address_space_cap_available();

}  // namespace test_support

#include "child_process_inl.hpp"
