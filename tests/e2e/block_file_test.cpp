// The launcher's environment block file goes however the launcher's run
// ends: at its normal end, on a hang-up, on SIGTERM; and a file that a
// killed launcher left (kill -9) is removed by the next launcher, while the
// file of a launcher that still runs stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_run.h"
#include "support/test_drive.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kTrove = std::string(OWL_BIN_DIR) + "/trove";

class BlockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(run_dir_);
    ASSERT_EQ(owl_test::run_headless({kTrove, "init", home_.string()}).code, 0);
    // A program that notes its block file and process, then runs until the
    // test lets it end.
    owl_test::write_script(home_ / "PROGRAMS" / "WAIT.EXE",
                           "echo \"$TROVE_BLOCK\" > '" + (tmp_ / "block").string() + "'\n"
                           "echo $$ > '" + (tmp_ / "pid").string() + "'\n"
                           "while [ ! -e '" + (tmp_ / "stop").string() + "' ]; do sleep 0.05; done");
  }
  void TearDown() override {
    owl_test::write_file(tmp_ / "stop", "");
    for (const pid_t pid : started_) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // trove WAIT in the background, without a terminal, in a process group
  // of its own; returns once the program runs.
  pid_t start_waiting_launcher() {
    fs::remove(tmp_ / "block");
    fs::remove(tmp_ / "pid");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::unsetenv("TROVE_BLOCK");
      ::setenv("XDG_RUNTIME_DIR", run_dir_.c_str(), 1);
      ::execl(kTrove.c_str(), kTrove.c_str(), "--home", home_.c_str(), "WAIT", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    started_.push_back(pid);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (owl_test::slurp(tmp_ / "pid").empty() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(50ms);  // the pid file written whole
    return pid;
  }
  fs::path block_of_program() const {
    std::string b = owl_test::slurp(tmp_ / "block");
    while (!b.empty() && b.back() == '\n') b.pop_back();
    return b;
  }
  pid_t program_pid() const { return std::atoi(owl_test::slurp(tmp_ / "pid").c_str()); }
  std::vector<std::string> block_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(run_dir_)) names.push_back(e.path().filename().string());
    return names;
  }
  // A launcher that starts a program that ends at once.
  owl_test::HeadlessRun short_run() {
    return owl_test::run_headless({kTrove, "--home", home_.string(), "OWL"}, {{"XDG_RUNTIME_DIR", run_dir_.string()}});
  }
  static int wait_status(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  owl_test::TempDir tmp_{"e2e-block"};
  const fs::path home_ = tmp_ / "home";
  const fs::path run_dir_ = tmp_ / "run";
  std::vector<pid_t> started_;
};

TEST_F(BlockFileTest, AKilledLaunchersFileIsRemovedByTheNextAndALiveOnesStays) {
  const pid_t first = start_waiting_launcher();
  const fs::path first_block = block_of_program();
  ASSERT_FALSE(first_block.empty());
  EXPECT_EQ(first_block.parent_path(), run_dir_);
  ASSERT_TRUE(fs::exists(first_block));

  // Another launcher runs and ends meanwhile: the live launcher's file
  // stays, the other's own is gone with it.
  auto r = short_run();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(block_files(), std::vector<std::string>{first_block.filename().string()});

  // kill -9 leaves the file behind ...
  ::kill(first, SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(wait_status(first)));
  started_.clear();
  ::kill(program_pid(), SIGKILL);
  EXPECT_TRUE(fs::exists(first_block));
  // ... and the next launcher removes it.
  r = short_run();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(block_files().empty()) << block_files().front();
}

// SIGTERM or a hang-up sent to the launcher: the program running goes on to
// its end (a hang-up of the terminal reaches it too), nothing is started
// after it, the file goes, and the launcher ends by the signal.
class EndingSignalTest : public BlockFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignalTest, TheLauncherEndsAfterItsProgramAndRemovesItsFile) {
  const pid_t launcher = start_waiting_launcher();
  const fs::path block = block_of_program();
  ASSERT_TRUE(fs::exists(block));
  ::kill(launcher, GetParam());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(::waitpid(launcher, nullptr, WNOHANG), 0) << "the launcher left its program running";
  EXPECT_TRUE(fs::exists(block)) << "the program's block went while it ran";
  owl_test::write_file(tmp_ / "stop", "");
  const int status = wait_status(launcher);
  started_.clear();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_TRUE(block_files().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

// A real hang-up: the terminal window the launcher runs in goes away.
TEST_F(BlockFileTest, ClosingTheTerminalRemovesTheFile) {
  OWL_REQUIRE_TMUX();
  fs::remove(tmp_ / "pid");
  owl_test::TmuxSession s({.command = {kTrove, "--home", home_.string(), "WAIT"},
                           .env = {{"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}, {"XDG_RUNTIME_DIR", run_dir_.string()}},
                           .working_directory = tmp_.path().string()});
  ASSERT_TRUE(s.wait_until([&] { return !owl_test::slurp(tmp_ / "pid").empty(); })) << s.screen();
  const int launcher = s.pid();
  const fs::path block = block_of_program();
  ASSERT_TRUE(fs::exists(block));
  s.tmux({"kill-session", "-t", "owl"});
  const auto end = std::chrono::steady_clock::now() + 10s;
  while ((::kill(launcher, 0) == 0 || ::kill(program_pid(), 0) == 0) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(20ms);
  EXPECT_NE(::kill(launcher, 0), 0) << "the launcher outlived its terminal";
  EXPECT_TRUE(block_files().empty());
}

}  // namespace
