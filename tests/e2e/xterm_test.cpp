// The programs in a real xterm (under Xvfb, typed into and clicked with
// xdotool): xterm sends Alt as the eighth bit unless asked for ESC
// prefixes, grows to 80 x 25 when asked and allowed, reports clicks and
// brackets pastes while a program asks for them. Skipped where xvfb, xterm,
// xdotool or xprop (x11-utils) are not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/processes.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const auto end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Starts a program (no shell) with its output thrown away; returns its pid.
pid_t spawn(const std::vector<std::string>& args, int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null_fd, fd);
    for (int fd = 3; fd < 256; ++fd)
      if (fd != keep_fd) ::close(fd);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Runs a program to its end; its exit status.
int run(const std::vector<std::string>& args) {
  const pid_t pid = spawn(args);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

template <class Pred>
bool wait_until(Pred done, std::chrono::milliseconds timeout = 15s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class XtermE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xterm", "xdotool", "xprop"})
      if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh --tests)";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
  }
  void TearDown() override {
    stop(xterm_);
    stop(xvfb_);
    ::unsetenv("DISPLAY");
  }

  // Types keys (xdotool names) into the focused window.
  static void press(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"xdotool", "key", "--delay", "150"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(run(args), 0);
  }

  // A click of the left button in the middle of a cell of the xterm (80 x
  // 25 cells inside its border).
  void click_cell(int row, int col) {
    const fs::path geometry = tmp_ / "geometry";
    ASSERT_EQ(run({"sh", "-c",
                   "xdotool getwindowgeometry --shell $(xdotool search --class xterm | head -1) > '" +
                       geometry.string() + "'"}),
              0);
    const std::string g = owl_test::slurp(geometry);
    const auto value = [&](const std::string& name) {
      const auto at = g.find(name + "=");
      return at == std::string::npos ? 0 : std::atoi(g.c_str() + at + name.size() + 1);
    };
    constexpr int kBorder = 2;
    const int width = value("WIDTH") - 2 * kBorder;
    const int height = value("HEIGHT") - 2 * kBorder;
    ASSERT_GT(width, 0) << g;
    const int x = kBorder + (2 * col + 1) * width / 160;
    const int y = kBorder + (2 * row + 1) * height / 50;
    ASSERT_EQ(run({"sh", "-c",
                   "xdotool mousemove --window $(xdotool search --class xterm | head -1) " + std::to_string(x) + " " +
                       std::to_string(y) + " click 1"}),
              0);
    std::this_thread::sleep_for(150ms);
  }

  owl_test::TempDir tmp_{"e2e-xterm"};
  pid_t xvfb_ = -1;
  pid_t xterm_ = -1;
  std::string display_;
};

// The key echo in a stock xterm of 80 x 24 (window operations allowed, as a
// user may have them): it grows to 80 x 25, Alt-A, Alt-H, Alt-= and Alt-P
// arrive as Alt keys, a click arrives with its cell, what xterm pastes
// (Shift-Insert) arrives as pasted, and after the program
// xterm's Alt is as it was (the eighth bit: Alt-a is "á") and a click sends
// nothing.
TEST_F(XtermE2E, AltKeysClicksAndPastesArriveAndXtermsOwnSettingIsPutBack) {
  const fs::path dump = tmp_ / "screen.txt";
  const fs::path pid_file = tmp_ / "shell.pid";
  const fs::path ready = tmp_ / "ready";
  const fs::path after = tmp_ / "after";
  const std::string script = "echo $$ > '" + pid_file.string() + "'; TROVE_SCREEN_DUMP='" + dump.string() + "' '" +
                             OWL_BIN_DIR "/trove' --key-echo; stty raw -echo; echo > '" + ready.string() +
                             "'; dd bs=1 count=2 of='" + after.string() + "' 2>/dev/null; stty sane";
  ::setenv("LC_ALL", "C.UTF-8", 1);
  xterm_ = spawn({"xterm", "-geometry", "80x24", "-xrm", "XTerm*allowWindowOps: true", "-e", "sh", "-c", script});
  ::unsetenv("LC_ALL");

  // The key echo is running once the terminal has left canonical mode.
  ASSERT_TRUE(wait_until([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; })) << "xterm did not start";
  const std::string shell = owl_test::slurp(pid_file);
  const fs::path tty = fs::read_symlink("/proc/" + shell.substr(0, shell.find('\n')) + "/fd/0");
  const int tty_fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(tty_fd, 0) << tty;
  ASSERT_TRUE(wait_until([&] {
    termios t{};
    return tcgetattr(tty_fd, &t) == 0 && !(t.c_lflag & ICANON);
  })) << "the key echo did not start";
  ::close(tty_fd);
  std::this_thread::sleep_for(300ms);

  // Keyboard focus on the xterm (there is no window manager).
  ASSERT_EQ(run({"sh", "-c", "xdotool windowfocus $(xdotool search --class xterm | head -1)"}), 0);
  press({"alt+a", "alt+h", "alt+equal", "alt+p"});
  click_cell(10, 40);
  // What xterm pastes when nothing is selected: the first cut buffer.
  ASSERT_EQ(run({"xprop", "-root", "-format", "CUT_BUFFER0", "8s", "-set", "CUT_BUFFER0", "x\ty"}), 0);
  press({"shift+Insert"});
  press({"Escape", "Escape", "Escape"});
  ASSERT_TRUE(wait_until([&] { return fs::exists(ready); })) << "the key echo did not end";
  const std::string screen = owl_test::slurp(dump);
  EXPECT_NE(screen.find("#001  pair 1E00"), std::string::npos) << "Alt-A, and the terminal grew\n" << screen;
  EXPECT_NE(screen.find("#002  pair 2300"), std::string::npos) << "Alt-H\n" << screen;
  EXPECT_NE(screen.find("#003  pair 8300"), std::string::npos) << "Alt-=\n" << screen;
  EXPECT_NE(screen.find("#004  pair 1900"), std::string::npos) << "Alt-P\n" << screen;
  EXPECT_NE(screen.find("#005  pair F100  code F100  click on row 10, column 40"), std::string::npos) << screen;
  EXPECT_NE(screen.find("#006  pair 2D78  code 0078  'x' (pasted)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("#007  pair 0F09  code 0009  Tab (pasted)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("#008  pair 1579  code 0079  'y' (pasted)"), std::string::npos) << screen;

  click_cell(10, 40);
  press({"alt+a"});
  ASSERT_TRUE(wait_until([&] { return fs::exists(after) && fs::file_size(after) >= 2; }));
  EXPECT_EQ(owl_test::slurp(after), "\xC3\xA1") << "xterm's own Alt again";
}

// A program of the suite killed outright (SIGKILL) while it runs in a stock
// xterm: the launcher puts xterm's Alt back as it was and turns the mouse
// reports off, as the program's own end would have. After it, a click sends
// nothing and Alt-a is the eighth bit again ("á").
TEST_F(XtermE2E, AKilledProgramLeavesXtermsOwnSettingAsItWas) {
  const fs::path home = tmp_ / "home";
  const fs::path pid_file = tmp_ / "shell.pid";
  const fs::path ready = tmp_ / "ready";
  const fs::path after = tmp_ / "after";
  const std::string script = "echo $$ > '" + pid_file.string() + "'; '" OWL_BIN_DIR "/trove' --home '" +
                             home.string() + "'; stty raw -echo; echo > '" + ready.string() + "'; dd bs=1 count=2 of='" +
                             after.string() + "' 2>/dev/null; stty sane";
  ::setenv("LC_ALL", "C.UTF-8", 1);
  xterm_ = spawn({"xterm", "-geometry", "80x25", "-e", "sh", "-c", script});
  ::unsetenv("LC_ALL");

  ASSERT_TRUE(wait_until([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; })) << "xterm did not start";
  const std::string shell = owl_test::slurp(pid_file);
  const int shell_pid = std::atoi(shell.c_str());
  int program = 0;
  // The file selector, once it has the terminal (out of canonical mode).
  const fs::path tty = fs::read_symlink("/proc/" + std::to_string(shell_pid) + "/fd/0");
  const int tty_fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(tty_fd, 0) << tty;
  ASSERT_TRUE(wait_until([&] {
    const int trove = owl_test::child_of(shell_pid);
    program = trove ? owl_test::child_of(trove) : 0;
    termios t{};
    return program != 0 && tcgetattr(tty_fd, &t) == 0 && !(t.c_lflag & ICANON);
  })) << "the file selector did not start";
  ::close(tty_fd);
  std::this_thread::sleep_for(300ms);
  ::kill(program, SIGKILL);

  ASSERT_EQ(run({"sh", "-c", "xdotool windowfocus $(xdotool search --class xterm | head -1)"}), 0);
  std::this_thread::sleep_for(300ms);
  press({"Return"});  // the launcher's "Press RETURN to continue."
  ASSERT_TRUE(wait_until([&] { return fs::exists(ready); })) << "the launcher did not end";
  click_cell(10, 40);
  press({"alt+a"});
  ASSERT_TRUE(wait_until([&] { return fs::exists(after) && fs::file_size(after) >= 2; }));
  EXPECT_EQ(owl_test::slurp(after), "\xC3\xA1") << "xterm's own Alt again, and no mouse report";
}

}  // namespace
