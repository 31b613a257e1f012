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
// Exit status of a child whose body returned but left unreachable storage
// behind (found only under the leak checker).
inline constexpr int kBodyLeaked = 23;
// Seconds of wall-clock time a child gets unless the caller says otherwise.
inline constexpr unsigned kChildTimeoutSeconds = 120;

// Forks; in the child, standard output and error go to files of their own,
// `body` runs with a descriptor for raw result bytes (see put), and the
// child exits with kBodyReturned if the body returns, or kBodyLeaked if the
// leak checker then finds storage nothing points to. A body that ends the
// process through exit keeps its own status and is not leak-checked: such
// paths abandon their storage by design. SIGALRM kills a child still
// running after `timeout_seconds`, so a fault cannot hang the suite. The
// parent waits and collects.
ChildResult run_in_child(const std::function<void(int data_fd)> &body,
                         unsigned timeout_seconds = kChildTimeoutSeconds);

// True when the child's body ran to its end: exit status kBodyReturned.
bool body_returned(const ChildResult &r);

// One line describing the outcome, for failure messages.
std::string describe(const ChildResult &r);

// Writes the bytes of `value` to `fd` (for use inside a child's body).
template <class T>
void put(int fd, const T &value);

// Reads the values put() wrote, in order; `offset` advances past each.
template <class T>
T take(const std::string &data, std::size_t &offset);

}  // namespace test_support

#include "child_process_inl.hpp"
