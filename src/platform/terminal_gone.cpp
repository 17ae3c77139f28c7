#include "platform/terminal_gone.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace platform {
namespace {

constexpr std::array<int, 2> kCaught = {SIGHUP, SIGTERM};

std::atomic<int> g_signal{0};
// From the moment a handler is installed until it has run: what it keeps
// must be in place before any later signal may end the process.
std::atomic<bool> g_keeping{false};
std::array<struct sigaction, kCaught.size()> g_previous{};
std::array<bool, kCaught.size()> g_have_previous{};

std::function<std::string()>& handler() {
  static std::function<std::string()> h;
  return h;
}

extern "C" void on_terminal_gone(int sig);

// Later signals, ignored while the work is kept, should not cut short the
// host calls that keep it: they are restarted.
void restart_calls_after_later_signals() {
  for (int s : kCaught) {
    struct sigaction now {};
    if (sigaction(s, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler != on_terminal_gone) continue;
    now.sa_flags |= SA_RESTART;
    sigaction(s, &now, nullptr);
  }
}

extern "C" void on_terminal_gone(int sig) {
  const int saved_errno = errno;
  int none = 0;
  if (g_signal.compare_exchange_strong(none, sig)) {
    // The first one has cut short the wait it came in (it was caught
    // without SA_RESTART); from now on none needs to.
    if (g_keeping.load()) restart_calls_after_later_signals();
    errno = saved_errno;
    return;
  }
  // Closing a window sends two (the shell's and the kernel's), close
  // together: the second is no reason to lose what the first is keeping.
  if (g_keeping.load()) {
    errno = saved_errno;
    return;
  }
  // A later signal: what the first would have done without us.
  for (std::size_t i = 0; i < kCaught.size(); ++i) {
    if (kCaught[i] != sig) continue;
    if (g_have_previous[i]) sigaction(sig, &g_previous[i], nullptr);
    else signal(sig, SIG_DFL);
  }
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN &&
      now.sa_handler != on_terminal_gone)
    now.sa_handler(sig);
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved_errno;
}

}  // namespace

void catch_terminal_gone() {
  for (std::size_t i = 0; i < kCaught.size(); ++i) {
    struct sigaction old {};
    if (sigaction(kCaught[i], nullptr, &old) != 0) continue;
    // A signal the program was started ignoring stays ignored (nohup).
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == on_terminal_gone) continue;
    struct sigaction sa {};
    sa.sa_handler = on_terminal_gone;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a blocking read of the terminal comes back at once.
    sa.sa_flags = 0;
    if (sigaction(kCaught[i], &sa, nullptr) == 0) {
      g_previous[i] = old;
      g_have_previous[i] = true;
    }
  }
}

int terminal_gone_signal() { return g_signal.load(); }
bool terminal_gone() { return g_signal.load() != 0; }

void set_terminal_gone_handler(std::function<std::string()> h) {
  g_keeping = static_cast<bool>(h);
  if (h && terminal_gone()) restart_calls_after_later_signals();
  handler() = std::move(h);
}

void end_run_for_terminal_gone(const ProgramExit* backend_exit) {
  std::string message;
  // Taken out first: a handler that ends up here again (it waited for a
  // key) must not run twice.
  if (auto h = std::exchange(handler(), nullptr)) {
    // Once what was kept is in place (or keeping it failed), a signal may
    // end the process again.
    struct Kept {
      ~Kept() { g_keeping = false; }
    } kept;
    try {
      message = h();
    } catch (const ProgramExit&) {
      // Keeping the work failed on its way; the run ends all the same.
    }
  }
  g_keeping = false;
  if (const int sig = terminal_gone_signal()) {
    if (message.empty()) message = ended_by_signal_message(sig);
    throw ProgramExit{128 + sig, message};
  }
  ProgramExit exit = backend_exit ? *backend_exit : ProgramExit{kOutOfKeysExitCode, "The terminal has closed."};
  if (!message.empty()) exit.message = message;
  throw exit;
}

std::string ended_by_signal_message(int sig) {
  const char* name = strsignal(sig);
  return "Ended by signal " + std::to_string(sig) + " (" + (name ? name : "unknown") + ").";
}

void end_process_as_signalled() {
  const int sig = terminal_gone_signal();
  if (sig == 0) return;
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

}  // namespace platform
