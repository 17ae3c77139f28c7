// The programs started the way a user starts them, in a real terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_drive.h"
#include "support/e2e_steps.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using owl_test::TmuxSession;

const std::string kBin = OWL_BIN_DIR;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { OWL_REQUIRE_TMUX(); }

  TmuxSession start(std::vector<std::string> command) {
    return TmuxSession({.command = std::move(command),
                        .env = {{"TROVE_BLOCK", ""}, {"TROVE_HOME", home_.string()}, {"LANG", "C.UTF-8"}},
                        .working_directory = fs::temp_directory_path().string()});
  }
  owl_test::TempDir tmp_{"e2e"};
  const fs::path home_ = tmp_ / "home";  // not there yet: the launcher lays it out
};

TEST_F(StartupTest, FormProgramStartedDirectlyAsksForTheLauncher) {
  auto s = start({kBin + "/owl", "SMITH.OWL"});
  ASSERT_TRUE(s.wait_for("Hit RETURN when ready")) << s.screen();
  const auto rows = s.capture();
  EXPECT_EQ(rows[23].substr(0, 19), "MUST RUN WITH TROVE");
  EXPECT_EQ(rows[24].substr(0, 21), "Hit RETURN when ready");
  s.send_keys({"x", "Escape", "F1"});  // every other key is ignored
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(s.exited());
  s.send_keys({"Enter"});
  EXPECT_EQ(s.wait_until_exit(), 1) << s.screen();
}

TEST_F(StartupTest, LauncherLaysOutAnInstallationAndRunsTheFormProgram) {
  {
    auto init = start({kBin + "/trove", "init", home_.string()});
    EXPECT_EQ(init.wait_until_exit(), 0) << init.screen();
  }
  EXPECT_TRUE(fs::exists(home_ / "TROVE.INI"));
  EXPECT_TRUE(fs::is_symlink(home_ / "PROGRAMS" / "OWL.EXE"));
  // Without a report the form program hands straight back; the launcher
  // then ends with its exit code, and its last message stands on the
  // normal screen, as it stood on the PC's.
  auto s = start({kBin + "/trove", "--home", home_.string(), "OWL"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
  EXPECT_EQ(s.query("#{alternate_on}"), "0");
  EXPECT_EQ(s.capture()[0], "Loading Previous Program...") << s.screen();
}

TEST_F(StartupTest, LauncherWithoutACommandOpensTheFileSelectorAndEscLeaves) {
  auto s = start({kBin + "/trove"});
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  EXPECT_TRUE(fs::exists(home_ / "TROVE.INI"));  // laid out on first use
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
  EXPECT_EQ(s.query("#{alternate_on}"), "0");  // the launcher gives the screen back
}

TEST_F(StartupTest, TheAlternateScreenIsKeptAcrossProgramsAndGivenBackAtTheEnd) {
  auto s = start({kBin + "/trove"});
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  s.send_text("smith");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  // Between the programs the terminal stays in the alternate screen: the
  // shell's screen never shows through.
  EXPECT_EQ(s.query("#{alternate_on}"), "1");
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("Are you sure")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  EXPECT_EQ(s.query("#{alternate_on}"), "1");
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
  EXPECT_EQ(s.query("#{alternate_on}"), "0");
}

TEST_F(StartupTest, AMissingProgramIsReportedReadablyAndTheFormComesBack) {
  auto s = start({kBin + "/trove", "OWL", "SMITH.OWL"});
  ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_keys({"M-i"});
  ASSERT_TRUE(s.wait_for("Scan Data Into Form?")) << s.screen();
  s.send_keys({"Enter"});
  // The scanning program is not installed: the launcher says so on the
  // shell's own screen, waits for RETURN, and brings the form back.
  ASSERT_TRUE(s.wait_for("trove: cannot start")) << s.screen();
  EXPECT_EQ(s.query("#{alternate_on}"), "0");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("SMITH")) << s.screen();
  ASSERT_TRUE(s.wait_until([&] { return s.capture()[0].rfind("A-1-", 0) == 0 || s.screen().find("Please Make") != std::string::npos; }))
      << s.screen();
}

// The current directory outlives a program, as it did on the PC: the
// sketch program starts in the directory the form program made current.
TEST_F(StartupTest, TheSketchProgramStartsInItsDirectory) {
  {
    auto init = start({kBin + "/trove", "init", home_.string()});
    ASSERT_EQ(init.wait_until_exit(), 0) << init.screen();
  }
  // A stand-in sketch program that notes where it runs.
  owl_test::write_script(home_ / "APEX" / "APEX.EXE", "pwd > WHERE.TXT");

  auto s = start({kBin + "/trove", "OWL", "SMITH.OWL"});
  ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_keys({"M-d"});
  ASSERT_TRUE(s.wait_for("DRAW MENU")) << s.screen();
  s.send_keys({"Down", "Enter"});
  // The form program comes back after the sketch program.
  ASSERT_TRUE(s.wait_until([&] { return fs::exists(home_ / "APEX" / "WHERE.TXT"); })) << s.screen();
  ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  std::string where = owl_test::slurp(home_ / "APEX" / "WHERE.TXT");
  while (!where.empty() && where.back() == '\n') where.pop_back();
  EXPECT_EQ(fs::canonical(where), fs::canonical(home_ / "APEX"));
  owl_test::leave_form(s);
  owl_test::leave_suite(s);
}

}  // namespace
