// Nothing the user typed is lost, in a real terminal under the launcher: the
// form program cut off in the middle of a field keeps the work and offers it
// when the review is opened again; typing past a full field goes on in its
// addendum; a failing disk asks, as it does for the report; a device name is
// no review name; a program a signal ended is reported.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/headless_run.h"
#include "support/processes.h"
#include "support/run_without_terminal.h"
#include "support/test_drive.h"
#include "support/e2e_steps.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using owl_test::TmuxSession;

const std::string kTrove = std::string(OWL_BIN_DIR) + "/trove";

class RecoveryE2E : public ::testing::Test {
 protected:
  void SetUp() override { OWL_REQUIRE_TMUX(); }

  TmuxSession start(std::vector<std::pair<std::string, std::string>> env = {}) {
    env.insert(env.end(), {{"TROVE_HOME", home_.string()}, {"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}});
    return TmuxSession({.command = {kTrove}, .env = env, .working_directory = fs::temp_directory_path().string()});
  }
  // From the file selector into a new review's first field.
  static void open_new(TmuxSession& s, const std::string& name) {
    ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
    s.send_text(name);
    s.send_keys({"Enter"});
    ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  }
  // Presses Enter until the field code at the top left reads code.
  static bool enter_until(TmuxSession& s, const std::string& code) {
    for (int i = 0; i < 20; ++i) {
      if (s.wait_until([&] { return s.capture()[0].rfind(code, 0) == 0; }, 300ms)) return true;
      s.send_keys({"Enter"});
    }
    return false;
  }
  static bool row_has(const TmuxSession& s, int row, const std::string& text) {
    return s.wait_until([&] { return s.capture()[static_cast<std::size_t>(row)].find(text) != std::string::npos; });
  }
  // The program running under the launcher (waits for it to start).
  static int program_of(const TmuxSession& s) {
    int pid = 0;
    s.wait_until([&] { return (pid = owl_test::child_of(s.pid())) != 0; }, 5s);
    return pid;
  }
  // Leaves the form with F3 and the file selector with Esc.
  static void leave(TmuxSession& s) {
    owl_test::leave_form(s);
    owl_test::leave_suite(s);
  }
  std::string read(const std::string& relative) const { return owl_test::slurp(home_ / relative); }

  owl_test::TempDir tmp_{"e2e-recovery"};
  const fs::path home_ = tmp_ / "home";
};

TEST_F(RecoveryE2E, AHangUpKeepsTheFieldBeingTypedAndTheNextOpenTakesIt) {
  auto s = start();
  open_new(s, "smith");
  s.send_text("Q-42");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-2")) << s.screen();
  s.send_text("Jane Doe");  // still being edited: never saved
  ASSERT_TRUE(row_has(s, 7, "Jane Doe")) << s.screen();
  ::kill(program_of(s), SIGHUP);

  ASSERT_TRUE(s.wait_for("trove: OWL.EXE was ended by signal 1 (Hangup).")) << s.screen();
  EXPECT_FALSE(fs::exists(home_ / "DATA" / "SMITH.OWL"));  // the report is never written by the recovery
  EXPECT_TRUE(fs::exists(home_ / "DATA" / "SMITH.OWR"));
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  EXPECT_TRUE(row_has(s, 6, "*SMITH")) << s.screen();
  EXPECT_TRUE(row_has(s, 21, "* unsaved work kept when the program was cut off")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Unsaved work of SMITH was kept when the program was cut off. Take it <Y/N>?")) << s.screen();
  s.send_keys({"y"});
  ASSERT_TRUE(s.wait_for("A-1-2")) << s.screen();  // where it was left
  EXPECT_TRUE(row_has(s, 5, "Q-42")) << s.screen();
  EXPECT_TRUE(row_has(s, 7, "Jane Doe")) << s.screen();
  EXPECT_FALSE(fs::exists(home_ / "DATA" / "SMITH.OWR"));
  leave(s);
  EXPECT_NE(read("DATA/SMITH.OWL").find("Jane Doe"), std::string::npos);
}

// Closing the window of an interactive shell that runs the suite: the
// shell passes its hang-up on to the program, and the kernel sends one of
// its own, close together. The work is kept all the same.
class ClosingTheWindowE2E : public RecoveryE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClosingTheWindowE2E, TheWorkIsKept) {
  TmuxSession s({.command = {"bash", "--norc", "--noprofile", "-i"},
                 .env = {{"TROVE_HOME", home_.string()}, {"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}, {"HISTFILE", ""}},
                 .working_directory = fs::temp_directory_path().string()});
  s.send_text(kTrove);
  s.send_keys({"Enter"});
  open_new(s, "smith");
  s.send_text("Jane Doe");
  ASSERT_TRUE(row_has(s, 5, "Jane Doe")) << s.screen();
  const int launcher = program_of(s);
  const int program = launcher ? owl_test::child_of(launcher) : 0;
  ASSERT_NE(program, 0);
  if (std::string_view(GetParam()) == "kill-pane")
    s.tmux({"kill-pane", "-t", "owl"});
  else
    s.tmux({"kill-server"});
  const auto gone = [](int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto paren = line.rfind(')');
    return line.empty() || (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z');
  };
  for (int i = 0; i < 100 && !gone(program); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(gone(program));
  EXPECT_NE(read("DATA/SMITH.OWR").find("Jane Doe"), std::string::npos);
  for (const auto& e : fs::directory_iterator(home_ / "DATA"))
    EXPECT_FALSE(e.path().filename().string().starts_with(".~SMITH.OWR.")) << "left over: " << e.path();
  EXPECT_FALSE(fs::exists(home_ / "DATA" / "SMITH.OWL"));
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingTheWindowE2E, ::testing::Values("kill-pane", "kill-server"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param) == "kill-pane" ? "ThePaneKilled" : "TheServerKilled";
                         });

// The copy cannot be written (the disk is full): the launcher says so with
// the signal, and the next open of the review says so again.
TEST_F(RecoveryE2E, ACopyThatCannotBeWrittenIsToldByTheLauncherAndAtTheNextOpen) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's runtime must be loaded first";
#endif
  auto s = start({{"LD_PRELOAD", OWL_FAULT_LIBRARY},
                  {"OWL_FAULT_FILE", "SMITH.OWR"},
                  {"OWL_FAULT_ERRNO", "ENOSPC"},
                  {"XDG_STATE_HOME", (tmp_ / "state").string()}});
  open_new(s, "smith");
  s.send_text("Jane Doe");
  ASSERT_TRUE(row_has(s, 5, "Jane Doe")) << s.screen();
  ::kill(program_of(s), SIGHUP);
  ASSERT_TRUE(s.wait_for("trove: OWL.EXE was ended by signal 1 (Hangup).")) << s.screen();
  ASSERT_TRUE(s.wait_for("Unsaved work could not be kept in C:\\DATA\\SMITH.OWR (Disk full).")) << s.screen();
  EXPECT_FALSE(fs::exists(home_ / "DATA" / "SMITH.OWR"));
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  s.send_text("smith");
  s.send_keys({"Enter"});
  ASSERT_TRUE(row_has(s, 24, "Unsaved work of SMITH was lost when the program was cut off (Disk full).")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  leave(s);
}

// A review or addendum that is there and cannot be read (opening or reading
// it fails) is never taken for a new one, and nothing is written over it:
// the report's open ends the form program with exit code 1 and why; an
// addendum's opens the review read only.
TEST_F(RecoveryE2E, AReviewThatCannotBeReadIsNeverWrittenOver) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's runtime must be loaded first";
#endif
  ASSERT_EQ(owl_test::run_without_terminal({kTrove, "init", home_.string()}, {}, tmp_ / "init.log"), 0);
  const auto run = [&](const std::string& keys, std::vector<std::pair<std::string, std::string>> env) {
    env.insert(env.end(), {{"TROVE_KEYS", keys}, {"TROVE_SCREEN_DUMP", (tmp_ / "screen").string()}});
    return owl_test::run_headless({kTrove, "--home", home_.string(), "OWL", "SMITH.OWL"}, env);
  };
  const auto made = run("<Enter><Enter><Enter><Enter><Enter><Enter><A-a>Lot 7<F3>n<F3><Enter><Esc>", {});
  ASSERT_EQ(made.code, 0) << made.err;
  const std::string report = read("DATA/SMITH.OWL");
  const std::string addendum = read("ADDENDA/SMITH.OWA");
  ASSERT_NE(addendum.find("Lot 7"), std::string::npos);
  const struct {
    const char* file;
    const char* calls;
    const char* error;
    const char* said;
  } cases[] = {
      {"DATA/SMITH.OWL", "open", "EACCES", "SMITH.OWL cannot be read: Permission denied"},
      {"DATA/SMITH.OWL", "read", "EIO", "SMITH.OWL cannot be read: Input/output error"},
      {"ADDENDA/SMITH.OWA", "open", "EIO", "SMITH.OWA cannot be read: Input/output error; the review opens read only."},
      {"ADDENDA/SMITH.OWA", "read", "EIO", "SMITH.OWA cannot be read: Input/output error; the review opens read only."},
  };
  for (const auto& c : cases) {
    const std::vector<std::pair<std::string, std::string>> fault = {
        {"LD_PRELOAD", OWL_FAULT_LIBRARY}, {"OWL_FAULT_FILE", c.file}, {"OWL_FAULT_CALLS", c.calls},
        {"OWL_FAULT_ERRNO", c.error}};
    const bool addendum_case = std::string_view(c.file).starts_with("ADDENDA");
    // Up to what the program says first, then on through F3 and out.
    auto r = run("", fault);
    ASSERT_TRUE(r.finished()) << c.file;
    // Where the keys run out, "Hit RETURN when ready" stands over the start
    // of row 24.
    const std::string_view said = c.said;
    const std::string_view shown = addendum_case ? said.substr(said.find(": ") + 2) : said;
    EXPECT_NE(owl_test::slurp(tmp_ / "screen").find(shown), std::string::npos)
        << c.file << "\n" << owl_test::slurp(tmp_ / "screen");
    r = run(addendum_case ? "<Enter>changed<F3><Enter>t<Esc>" : "<Enter><Esc>", fault);
    EXPECT_EQ(r.code, addendum_case ? 0 : 1) << c.file << r.err;
    if (!addendum_case) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(read("DATA/SMITH.OWL"), report) << c.file;
    EXPECT_EQ(read("ADDENDA/SMITH.OWA"), addendum) << c.file;
  }
}

TEST_F(RecoveryE2E, TypingPastAFullFieldGoesOnInItsAddendumWithEveryCharacter) {
  auto s = start();
  open_new(s, "smith");
  ASSERT_TRUE(enter_until(s, "A-1-7")) << s.screen();  // the legal description: 71 characters
  std::string text;
  while (text.size() < 71) text += "legal desc ";
  text.resize(71);
  s.send_text(text);
  ASSERT_TRUE(s.wait_for(text.substr(40, 20))) << s.screen();
  s.send_text("XYZ");
  ASSERT_TRUE(s.wait_for("ADDENDUM")) << s.screen();
  ASSERT_TRUE(s.wait_for(text.substr(60) + "XYZ")) << s.screen();
  EXPECT_TRUE(row_has(s, 24, "Field full: typing goes on here.")) << s.screen();
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for_gone("ADDENDUM")) << s.screen();
  leave(s);
  EXPECT_NE(read("ADDENDA/SMITH.OWA").find(text.substr(50) + "XYZ"), std::string::npos);
}

struct DiskFault {
  const char* what;
  const char* error;
  const char* prompt;
  int row;
};

class FailingDiskE2E : public RecoveryE2E, public ::testing::WithParamInterface<DiskFault> {};

// The addendum's save fails once; R saves it.
TEST_P(FailingDiskE2E, TheAddendumSaveAsksAndRetries) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's runtime must be loaded first";
#endif
  auto s = start({{"LD_PRELOAD", OWL_FAULT_LIBRARY},
                  {"OWL_FAULT_FILE", "SMITH.OWA"},
                  {"OWL_FAULT_ERRNO", GetParam().error},
                  {"OWL_FAULT_TIMES", "1"}});
  open_new(s, "smith");
  ASSERT_TRUE(enter_until(s, "A-1-7")) << s.screen();
  s.send_keys({"M-a"});
  ASSERT_TRUE(s.wait_for("ADDENDUM")) << s.screen();
  s.send_text("Kept in spite of the disk");
  s.send_keys({"F2"});
  ASSERT_TRUE(row_has(s, GetParam().row, GetParam().prompt)) << s.screen();
  EXPECT_TRUE(fs::exists(home_ / "DATA" / "SMITH.OWL")) << "the report saves first";
  EXPECT_FALSE(fs::exists(home_ / "ADDENDA" / "SMITH.OWA"));
  s.send_keys({"r"});
  ASSERT_TRUE(s.wait_for_gone(GetParam().prompt)) << s.screen();
  EXPECT_NE(read("ADDENDA/SMITH.OWA").find("Kept in spite of the disk"), std::string::npos);
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("Import Addendum Field?")) << s.screen();
  s.send_keys({"n"});
  ASSERT_TRUE(s.wait_for_gone("ADDENDUM")) << s.screen();
  leave(s);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingDiskE2E,
    ::testing::Values(DiskFault{"IOError", "EIO", "Error writing C:\\ADDENDA\\SMITH.OWA:  A=Abort/R=Retry", 23},
                      DiskFault{"DiskFull", "ENOSPC", "Disk Full!: A=Abort/R=Retry", 24}),
    [](const ::testing::TestParamInfo<DiskFault>& p) { return std::string(p.param.what); });

TEST_F(RecoveryE2E, ADeviceNameIsNoReviewName) {
  auto s = start();
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  s.send_text("prn");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Not a report name: \"PRN.OWL\" (PRN is the name of a device)")) << s.screen();
  // The name may still grow into another one.
  s.send_text("t");
  ASSERT_TRUE(s.wait_for("PRNT")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  leave(s);
  EXPECT_TRUE(fs::exists(home_ / "DATA" / "PRNT.OWL"));
  EXPECT_FALSE(fs::exists(home_ / "OUTPUT" / "PRN.PRN"));
}

TEST_F(RecoveryE2E, AProgramKilledIsReportedAndTheSuiteGoesOn) {
  auto s = start();
  open_new(s, "smith");
  ::kill(program_of(s), SIGKILL);
  ASSERT_TRUE(s.wait_for("trove: OWL.EXE was ended by signal 9 (Killed).")) << s.screen();
  EXPECT_EQ(s.query("#{alternate_on}"), "0");  // said on the normal screen
  s.send_keys({"Enter"});  // the program could not restore the terminal: RETURN still ends the wait
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
}

TEST_F(RecoveryE2E, WithoutATerminalAProgramKilledEndsTheLauncher) {
  const fs::path log = tmp_ / "init.log";
  ASSERT_EQ(owl_test::run_without_terminal({kTrove, "init", home_.string()}, {}, log), 0);
  owl_test::write_script(home_ / "PROGRAMS" / "CRASH.EXE", "kill -SEGV $$");
  const fs::path run_log = tmp_ / "run.log";
  EXPECT_EQ(owl_test::run_without_terminal({kTrove, "--home", home_.string(), "CRASH"}, {}, run_log), 128 + SIGSEGV);
  EXPECT_NE(owl_test::slurp(run_log).find("trove: CRASH.EXE was ended by signal 11 (Segmentation fault)."),
            std::string::npos)
      << owl_test::slurp(run_log);
}

}  // namespace
