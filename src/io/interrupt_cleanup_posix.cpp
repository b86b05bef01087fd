// SIGINT and SIGTERM remove the file, then end the run as their default
// action does. The handler calls only unlink() and raise(), which are
// async-signal-safe.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "interrupt_cleanup.hpp"

namespace score2cs {
namespace {

constexpr int caught_signals[] = {SIGINT, SIGTERM};

char removed_path[4096];
// Whether removed_path holds a path to remove: set only once the path is
// whole, cleared before it changes.
volatile sig_atomic_t armed = 0;

extern "C" void remove_and_die(int signal_number) {
  if (armed) unlink(removed_path);
  // SA_RESETHAND has restored the default action; the signal, blocked while
  // the handler runs, is delivered as it returns.
  raise(signal_number);
}

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal_number : caught_signals) {
    struct sigaction old_action;
    // A signal that the run was started ignoring (nohup) stays ignored.
    if (sigaction(signal_number, nullptr, &old_action) != 0 || old_action.sa_handler == SIG_IGN)
      continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_and_die;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

bool remove_on_interrupt(const std::string& path) {
  install_handlers();
  armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.size() >= sizeof removed_path) return false;
  std::memcpy(removed_path, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed = 1;
  return true;
}

void forget_on_interrupt() {
  armed = 0;
}

}  // namespace score2cs
