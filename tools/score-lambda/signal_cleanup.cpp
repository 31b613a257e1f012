#include "signal_cleanup.hpp"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace score_lambda_cli {
namespace {

// Files written at once: the plot and nothing else today; room to spare.
constexpr int kSlots = 4;
// The signals that end the process after the cleanup.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

char g_paths[kSlots][PATH_MAX];
volatile sig_atomic_t g_used[kSlots];
volatile sig_atomic_t g_child = 0;
bool g_installed = false;

extern "C" void on_cleanup_signal(int signal_number) {
  if (g_child > 0) kill(static_cast<pid_t>(g_child), signal_number);
  for (int k = 0; k < kSlots; k++)
    if (g_used[k]) unlink(g_paths[k]);
  // The handler was installed with SA_RESETHAND: the signal, blocked while
  // the handler runs, takes its default action as soon as it returns.
  raise(signal_number);
}

// Runs `change` with the cleanup signals blocked, so that the handler never
// sees a slot half written.
template <typename Change>
void with_signals_blocked(Change change) {
  SignalsBlocked blocked;
  change();
}

}  // namespace

SignalsBlocked::SignalsBlocked() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int s : kCleanupSignals) sigaddset(&blocked, s);
  sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void install_signal_cleanup() {
  if (g_installed) return;
  g_installed = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_cleanup_signal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
  for (int s : kCleanupSignals) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

int remove_on_signal(const std::string &path) {
  if (path.size() >= PATH_MAX) return -1;
  int slot = -1;
  with_signals_blocked([&] {
    for (int k = 0; k < kSlots && slot < 0; k++)
      if (!g_used[k]) {
        std::memcpy(g_paths[k], path.c_str(), path.size() + 1);
        g_used[k] = 1;
        slot = k;
      }
  });
  return slot;
}

void forget_on_signal(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  with_signals_blocked([&] { g_used[slot] = 0; });
}

void pass_signal_to(pid_t child) {
  with_signals_blocked([&] { g_child = static_cast<sig_atomic_t>(child); });
}

}  // namespace score_lambda_cli
