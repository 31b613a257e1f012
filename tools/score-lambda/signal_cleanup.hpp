// What an interrupted run leaves behind: nothing. Files being written are
// registered here, and so is a child process writing one; on SIGINT, SIGTERM
// or SIGHUP the handler removes the files, passes the signal on to the
// child, and ends the process by the same signal.
//
// The handler only calls unlink, kill and raise on data laid out before the
// signal can come (paths are copied into fixed buffers with the signals
// blocked), so it is safe whenever the signal arrives.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace score_lambda_cli {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (a signal the
// process was started with ignored stays ignored), and ignores SIGXFSZ, so
// that a write beyond the file-size limit fails (EFBIG) and is reported
// instead of ending the process. Later calls do nothing.
void install_signal_cleanup();

// Registers `path` for removal when a signal ends the process. Returns a
// slot for forget_on_signal, or -1 when the path is too long to register or
// every slot is taken (the file is then not protected).
int remove_on_signal(const std::string &path);

// Forgets the path in `slot` (-1: nothing to forget).
void forget_on_signal(int slot);

// The child process a signal is passed on to (0: none).
void pass_signal_to(pid_t child);

// Holds the cleanup signals back for its lifetime (they are delivered when
// it ends), so that a file can be created and registered with no signal in
// between.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked &) = delete;
  SignalsBlocked &operator=(const SignalsBlocked &) = delete;

 private:
  sigset_t previous_;
};

}  // namespace score_lambda_cli
