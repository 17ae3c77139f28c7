#include "terminal/terminal_guard.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform::terminal_guard {
namespace {

// What the restore path of a signal needs, prepared while the terminal is
// set up: a signal handler may only write() and tcsetattr().
struct ProcessGuard {
  std::atomic<bool> armed{false};
  int out_fd = -1;
  int in_fd = -1;
  termios saved{};
  bool have_termios = false;
  std::array<char, 256> restore{};
  std::size_t restore_len = 0;
};
ProcessGuard g_guard;

constexpr std::array<int, 9> kGuardedSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<bool, kGuardedSignals.size()> g_installed{};

void restore_from_signal() {
  if (!g_guard.armed.exchange(false)) return;
  if (g_guard.restore_len) {
    [[maybe_unused]] const auto n = ::write(g_guard.out_fd, g_guard.restore.data(), g_guard.restore_len);
  }
  if (g_guard.have_termios) tcsetattr(g_guard.in_fd, TCSANOW, &g_guard.saved);
}

extern "C" void on_guarded_signal(int sig) {
  const int saved_errno = errno;
  restore_from_signal();
  // Back to the default action (SA_RESETHAND has done so already) and the
  // signal again, so that the process ends as the signal meant: a crash
  // still dumps, a kill is reported as one.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  errno = saved_errno;
}

}  // namespace

void install(int input_fd, int output_fd) {
  g_guard.out_fd = output_fd;
  g_guard.in_fd = input_fd;
  g_guard.have_termios = tcgetattr(input_fd, &g_guard.saved) == 0;
  for (std::size_t i = 0; i < kGuardedSignals.size(); ++i) {
    struct sigaction old {};
    if (sigaction(kGuardedSignals[i], nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = on_guarded_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = static_cast<int>(SA_RESETHAND);
    g_installed[i] = sigaction(kGuardedSignals[i], &sa, nullptr) == 0;
  }
}

void set_restore_sequence(std::string_view bytes) {
  g_guard.restore_len = std::min(bytes.size(), g_guard.restore.size());
  std::memcpy(g_guard.restore.data(), bytes.data(), g_guard.restore_len);
}

void arm(bool on) { g_guard.armed = on; }

bool has_modes() { return g_guard.have_termios; }

void restore_modes() { tcsetattr(g_guard.in_fd, TCSANOW, &g_guard.saved); }

void remove_handlers() {
  for (std::size_t i = 0; i < kGuardedSignals.size(); ++i) {
    if (!g_installed[i]) continue;
    struct sigaction cur {};
    if (sigaction(kGuardedSignals[i], nullptr, &cur) == 0 && !(cur.sa_flags & SA_SIGINFO) &&
        cur.sa_handler == on_guarded_signal)
      std::signal(kGuardedSignals[i], SIG_DFL);
    g_installed[i] = false;
  }
}

void uninstall() {
  g_guard.armed = false;
  if (g_guard.have_termios) restore_modes();
  remove_handlers();
}

}  // namespace platform::terminal_guard
