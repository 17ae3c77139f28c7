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
std::array<struct sigaction, kCaught.size()> g_previous{};
std::array<bool, kCaught.size()> g_have_previous{};

std::function<std::string()>& handler() {
  static std::function<std::string()> h;
  return h;
}

extern "C" void on_terminal_gone(int sig) {
  int none = 0;
  if (g_signal.compare_exchange_strong(none, sig)) return;
  // A second signal: what the first would have done without us.
  const int saved_errno = errno;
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

void set_terminal_gone_handler(std::function<std::string()> h) { handler() = std::move(h); }

void end_run_for_terminal_gone(const ProgramExit* backend_exit) {
  std::string message;
  // Taken out first: a handler that ends up here again (it waited for a
  // key) must not run twice.
  if (auto h = std::exchange(handler(), nullptr)) {
    try {
      message = h();
    } catch (const ProgramExit&) {
      // Keeping the work failed on its way; the run ends all the same.
    }
  }
  if (const int sig = terminal_gone_signal()) {
    const char* name = strsignal(sig);
    if (message.empty())
      message = "Ended by signal " + std::to_string(sig) + " (" + (name ? name : "unknown") + ").";
    throw ProgramExit{128 + sig, message};
  }
  ProgramExit exit = backend_exit ? *backend_exit : ProgramExit{kOutOfKeysExitCode, "The terminal has closed."};
  if (!message.empty()) exit.message = message;
  throw exit;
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
