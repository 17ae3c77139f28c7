// The terminal going away: SIGHUP and SIGTERM leave a mark, the run ends in
// order, and while the program keeps its work every later signal waits for
// it. Each case runs in a child process of its own, which the signals end.
#include "platform/terminal_gone.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_drive.h"

namespace {

struct Ending {
  bool signalled = false;
  int signal = 0;
  int code = -1;
};

// Runs body in a child process; how the child ended.
Ending in_child(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status), -1};
  return {false, 0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class TerminalGoneTest : public ::testing::Test {
 protected:
  // What the child got done, one line each, in the order it did it.
  void note(const std::string& line) const {
    const std::string before = owl_test::slurp(notes_);
    owl_test::write_file(notes_, before + line + "\n");
  }
  std::string notes() const { return owl_test::slurp(notes_); }

  owl_test::TempDir dir_{"terminal-gone"};
  const std::filesystem::path notes_ = dir_ / "notes";
};

// The signals a closed window sends come while the work is being kept: they
// wait for it, and the process ends by the first one once the run is over.
TEST_F(TerminalGoneTest, LaterSignalsWaitForTheWorkToBeKept) {
  const std::vector<std::vector<int>> cases = {{SIGHUP}, {SIGHUP, SIGTERM}, {SIGTERM, SIGHUP, SIGHUP}};
  for (const auto& later : cases) {
    std::filesystem::remove(notes_);
    const Ending e = in_child([&] {
      platform::catch_terminal_gone();
      platform::set_terminal_gone_handler([&] {
        for (const int sig : later) ::raise(sig);
        note("kept");
        return std::string("Kept.");
      });
      ::raise(SIGHUP);
      ::raise(later.front());  // before the run has seen the first one
      note("marked");
      try {
        platform::end_run_for_terminal_gone();
      } catch (const platform::ProgramExit& exit) {
        note("ended " + std::to_string(exit.code) + " " + exit.message);
      }
      platform::end_process_as_signalled();
    });
    EXPECT_TRUE(e.signalled) << later.size();
    EXPECT_EQ(e.signal, SIGHUP) << later.size();
    EXPECT_EQ(notes(), "marked\nkept\nended 129 Kept.\n") << later.size();
  }
}

// With nothing to keep, or once it is kept, a later signal ends the process
// at once, as it would have without any of this.
TEST_F(TerminalGoneTest, WithNothingLeftToKeepALaterSignalEndsAtOnce) {
  Ending e = in_child([&] {
    platform::catch_terminal_gone();
    ::raise(SIGHUP);
    note("marked");
    ::raise(SIGTERM);
    note("still here");
  });
  EXPECT_TRUE(e.signalled);
  EXPECT_EQ(e.signal, SIGTERM);
  EXPECT_EQ(notes(), "marked\n");

  std::filesystem::remove(notes_);
  e = in_child([&] {
    platform::catch_terminal_gone();
    platform::set_terminal_gone_handler([] { return std::string("Kept."); });
    ::raise(SIGTERM);
    try {
      platform::end_run_for_terminal_gone();
    } catch (const platform::ProgramExit& exit) {
      note("ended " + std::to_string(exit.code));
    }
    ::raise(SIGHUP);
    note("still here");
  });
  EXPECT_TRUE(e.signalled);
  EXPECT_EQ(e.signal, SIGHUP);
  EXPECT_EQ(notes(), "ended 143\n");
}

}  // namespace
