// Runs a piece of code in a forked child process and collects what it leaves
// behind: exit status, standard output, standard error and a returned double.
// Paths that end the process are tested this way, so the test program lives.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace hardening {

struct ChildOutcome {
  bool exited = false;           // ended by exit, not by a signal
  int status = -1;               // exit status when `exited`
  int signal = 0;                // the signal that ended it otherwise
  std::string out;               // everything written to standard output
  std::string err;               // everything written to standard error
  std::optional<double> result;  // the body's value, when the body returned
};

// Runs `body` in a child and waits for it. A body that returns ends the
// child with status 0 after its value is handed back. The child is killed
// by SIGALRM after `timeout_seconds`. Under LeakSanitizer a body that
// returns is checked for leaks (a leak: exit status kLeakStatus); a body
// that ends the process through exit is not.
ChildOutcome run_in_child(const std::function<double()> &body, unsigned timeout_seconds);

// Exit status of a child whose body returned but leaked.
const int kLeakStatus = 23;

// One line describing the outcome, for failure messages.
std::string describe(const ChildOutcome &outcome);

}  // namespace hardening
