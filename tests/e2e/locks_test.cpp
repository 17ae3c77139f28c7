// Two reviewers on one installation, each in a terminal of their own: the
// second one to open a review is told who has it and may look at it read
// only, where nothing is saved; once the first has let go (or was killed)
// the review opens as usual; the review stays held while its holder prints
// it. Each case runs with both launchers on one home directory and with the
// second one reaching it through a symbolic link.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/processes.h"
#include "support/test_drive.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using owl_test::TmuxSession;

const std::string kTrove = std::string(OWL_BIN_DIR) + "/trove";
const std::string kAsked = "SMITH is open elsewhere (by ";
const std::string kKeys = "): R=Read only, Esc=Back";

// Every file under the directory, with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = owl_test::slurp(e.path());
  return out;
}

class LocksE2E : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    OWL_REQUIRE_TMUX();
    // The first launcher lays the installation out.
    fs::create_directories(home_);
    ASSERT_EQ(std::system((kTrove + " init " + home_.string() + " >/dev/null").c_str()), 0);
    if (GetParam()) fs::create_directory_symlink(home_, tmp_ / "alias");
  }

  // A reviewer's terminal: the first on the installation itself, the
  // second through the link when the case asks for one.
  TmuxSession reviewer(bool second) {
    const fs::path home = second && GetParam() ? tmp_ / "alias" : home_;
    return TmuxSession({.command = {kTrove, "--home", home.string()},
                        .env = {{"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}},
                        .working_directory = fs::temp_directory_path().string()});
  }
  static bool row_has(const TmuxSession& s, int row, const std::string& text) {
    return s.wait_until([&] { return s.capture()[static_cast<std::size_t>(row)].find(text) != std::string::npos; });
  }
  static void in_selector(TmuxSession& s) { ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen(); }
  // From the file selector into SMITH, new or not: its order number is typed
  // and saved with F2.
  static void first_opens_smith(TmuxSession& a) {
    in_selector(a);
    a.send_text("smith");
    a.send_keys({"Enter"});
    ASSERT_TRUE(a.wait_for("A-1-1")) << a.screen();
    a.send_text("Q-42");
    a.send_keys({"Enter"});
    ASSERT_TRUE(a.wait_for("A-1-2")) << a.screen();
    a.send_keys({"F2"});
  }
  // The second reviewer highlights SMITH (typed) and presses RETURN.
  static void second_opens_smith(TmuxSession& b) {
    in_selector(b);
    b.send_text("smith");
    b.send_keys({"Enter"});
  }
  // Leaves the form with F3 and comes to the file selector.
  static void leave_form(TmuxSession& s) {
    s.send_keys({"F3"});
    ASSERT_TRUE(s.wait_for("Are you sure")) << s.screen();
    s.send_keys({"Enter"});
  }
  static void leave_suite(TmuxSession& s) {
    in_selector(s);
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
  }
  static int program_of(const TmuxSession& s) {
    int pid = 0;
    s.wait_until([&] { return (pid = owl_test::child_of(s.pid())) != 0; }, 5s);
    return pid;
  }
  std::string note() const { return owl_test::slurp(home_ / "DATA" / ".~SMITH.OWL.lock"); }

  owl_test::TempDir tmp_{"e2e-locks"};
  const fs::path home_ = tmp_ / "home";
};

TEST_P(LocksE2E, TheSecondReviewerIsToldAndReadOnlyChangesNoByte) {
  auto a = reviewer(false);
  first_opens_smith(a);
  ASSERT_TRUE(a.wait_until([&] { return fs::exists(home_ / "DATA" / "SMITH.OWL"); })) << a.screen();

  auto b = reviewer(true);
  in_selector(b);
  EXPECT_TRUE(row_has(b, 6, "!SMITH")) << b.screen();
  EXPECT_TRUE(row_has(b, 23, "! SMITH is open elsewhere (by ")) << b.screen();
  second_opens_smith(b);
  ASSERT_TRUE(row_has(b, 24, kAsked)) << b.screen();
  EXPECT_TRUE(row_has(b, 24, kKeys)) << b.screen();
  const auto before = tree(home_);

  b.send_keys({"r"});
  ASSERT_TRUE(row_has(b, 5, "Q-42")) << b.screen();  // the review as the first one saved it
  b.send_text("XYZ");
  b.send_keys({"F2"});
  ASSERT_TRUE(row_has(b, 24, "Read only: not saved")) << b.screen();
  b.send_keys({"Enter"});
  ASSERT_TRUE(b.wait_for_gone("Read only: not saved")) << b.screen();
  leave_form(b);
  ASSERT_TRUE(row_has(b, 24, "Read only: K=Keep the changes as a new review, T=Throw them away")) << b.screen();
  b.send_keys({"t"});
  in_selector(b);
  EXPECT_EQ(tree(home_), before);

  // The first one leaves: the review is free, and opens as usual.
  leave_form(a);
  in_selector(a);
  EXPECT_FALSE(fs::exists(home_ / "DATA" / ".~SMITH.OWL.lock"));
  b.send_keys({"Down"});
  ASSERT_TRUE(row_has(b, 6, " SMITH")) << b.screen();
  b.send_keys({"Enter"});
  ASSERT_TRUE(b.wait_for("A-1-2")) << b.screen();
  EXPECT_EQ(b.capture()[24].find("open elsewhere"), std::string::npos);
  b.send_text("Jane Doe");
  b.send_keys({"Enter"});
  leave_form(b);
  leave_suite(b);
  leave_suite(a);
  EXPECT_NE(owl_test::slurp(home_ / "DATA" / "SMITH.OWL").find("Jane Doe"), std::string::npos);
}

TEST_P(LocksE2E, AfterTheFirstIsKilledTheSecondOpensTheReviewAndItsNoteIsReplaced) {
  auto a = reviewer(false);
  first_opens_smith(a);
  const int first = program_of(a);
  auto b = reviewer(true);
  second_opens_smith(b);
  ASSERT_TRUE(row_has(b, 24, kAsked)) << b.screen();
  b.send_keys({"Escape"});  // back
  in_selector(b);

  ASSERT_GT(first, 0);
  EXPECT_NE(note().find("process=" + std::to_string(first) + "\n"), std::string::npos) << note();
  ::kill(first, SIGKILL);
  ASSERT_TRUE(a.wait_for("OWL.EXE was ended by signal 9")) << a.screen();

  b.send_keys({"Enter"});
  ASSERT_TRUE(b.wait_for("A-1-")) << b.screen();
  EXPECT_EQ(b.capture()[24].find("open elsewhere"), std::string::npos) << b.screen();
  const int second = program_of(b);
  EXPECT_NE(note().find("process=" + std::to_string(second) + "\n"), std::string::npos) << note();
  leave_form(b);
  leave_suite(b);
  a.send_keys({"Enter"});
  leave_suite(a);
}

TEST_P(LocksE2E, TheReviewStaysHeldWhileItsHolderPrintsIt) {
  auto a = reviewer(false);
  first_opens_smith(a);
  a.send_keys({"F1"});
  ASSERT_TRUE(a.wait_for("<Alt> P - PRINT")) << a.screen();
  a.send_keys({"M-p"});
  ASSERT_TRUE(a.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << a.screen();

  auto b = reviewer(true);
  second_opens_smith(b);
  ASSERT_TRUE(row_has(b, 24, kAsked)) << b.screen();
  b.send_keys({"Escape"});
  in_selector(b);

  // Back in the form from the print program: still held.
  a.send_keys({"Escape"});
  ASSERT_TRUE(a.wait_for("Do you want to stop.")) << a.screen();
  a.send_keys({"y"});
  ASSERT_TRUE(a.wait_for("A-1-2")) << a.screen();
  b.send_keys({"Enter"});
  ASSERT_TRUE(row_has(b, 24, kAsked)) << b.screen();
  b.send_keys({"Escape"});
  in_selector(b);

  leave_form(a);
  in_selector(a);
  b.send_keys({"Enter"});
  ASSERT_TRUE(b.wait_for("A-1-")) << b.screen();
  EXPECT_EQ(b.capture()[24].find("open elsewhere"), std::string::npos) << b.screen();
  leave_form(b);
  leave_suite(b);
  leave_suite(a);
}

TEST_P(LocksE2E, ReadOnlyChosenOnceHoldsThroughPrintingAndBack) {
  auto a = reviewer(false);
  first_opens_smith(a);
  auto b = reviewer(true);
  second_opens_smith(b);
  ASSERT_TRUE(row_has(b, 24, kAsked)) << b.screen();
  b.send_keys({"r"});
  ASSERT_TRUE(row_has(b, 5, "Q-42")) << b.screen();
  const auto before = tree(home_);

  // The print program and the form program it comes back to ask no more.
  b.send_keys({"F1"});
  ASSERT_TRUE(b.wait_for("<Alt> P - PRINT")) << b.screen();
  b.send_keys({"M-p"});  // nothing changed: printed as it stands
  ASSERT_TRUE(b.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << b.screen();
  EXPECT_EQ(b.capture()[24].find("open elsewhere"), std::string::npos) << b.screen();
  b.send_keys({"Escape"});
  ASSERT_TRUE(b.wait_for("Do you want to stop.")) << b.screen();
  b.send_keys({"y"});
  ASSERT_TRUE(b.wait_for("A-1-")) << b.screen();
  EXPECT_EQ(b.capture()[24].find("open elsewhere"), std::string::npos) << b.screen();
  b.send_text("XYZ");
  b.send_keys({"F2"});
  ASSERT_TRUE(row_has(b, 24, "Read only: not saved")) << b.screen();
  b.send_keys({"Enter"});
  leave_form(b);
  ASSERT_TRUE(row_has(b, 24, "Read only: K=Keep the changes as a new review, T=Throw them away")) << b.screen();
  b.send_keys({"t"});
  in_selector(b);
  EXPECT_EQ(tree(home_), before);

  // The next visit asks again.
  b.send_keys({"Enter"});
  ASSERT_TRUE(row_has(b, 24, kAsked)) << b.screen();
  b.send_keys({"Escape"});
  in_selector(b);
  leave_suite(b);
  leave_form(a);
  leave_suite(a);
}

INSTANTIATE_TEST_SUITE_P(Homes, LocksE2E, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "ThroughALink" : "OneDirectory"; });

}  // namespace
