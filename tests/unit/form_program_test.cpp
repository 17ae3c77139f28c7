// The form program's main loop: where a run starts, what leaving saves, and
// the command lines it leaves for the launcher.
#include "startup/form_program.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "addendum/addendum_store.h"
#include "form/report_file.h"
#include "platform/bios_keys.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/terminal_gone.h"
#include "startup/environment.h"
#include "startup/read_only_changes.h"
#include "startup/recovery.h"
#include "support/other_station.h"
#include "support/second_user.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
namespace st = platform::settings;

// Each test runs the whole form program on a temporary drive with a typed key script, then judges
// it by what it left behind: the files, the two command lines and the rows shown at each wait for
// a key. A run ends by a thrown ProgramExit, which run_on_back_end() turns into a value; run()
// puts the recording back end round it. root_ and block_ live as long as the test, so a second run
// in the same test finds the files and settings the first one left.
class FormProgramTest : public ::testing::Test {
 protected:
  // The directories named here must be among those root_ creates, since "\\DATA\\" is C:\DATA to
  // the program and DATA under root_ to the test. Programs 1 and 2 are the names that come back in
  // the hand-off command lines, such as C:\PROGRAMS\POWL.EXE.
  void SetUp() override {
    block_.marked()
        .module()
        .path(platform::MASPATH, "\\")
        .path(platform::DATPATH, "\\DATA\\")
        .path(platform::DEFPATH, "\\DEFAULTS\\")
        .path(platform::ADDPATH, "\\ADDENDA\\")
        .program(0, "\\PROGRAMS\\")
        .program(1, "\\PROGRAMS\\", "OWL.EXE")
        .program(2, "\\PROGRAMS\\", "POWL.EXE")
        .colours([](int) { return 0x17; })
        .zero_text(0, "0");
  }

  // screens and bottom_rows are filled from the same shots, so one index means the same wait for a
  // key in both. An entry of screens is row 0, a line feed and row 1, so substr(0, 5) reads the
  // start of row 0.
  struct Run {
    platform::ProgramExit exit;
    std::string command;
    std::string ret;
    std::vector<std::string> screens;
    std::vector<std::string> bottom_rows;
  };

  // The program on the back end installed, to its end (its locks let go
  // as the run ends).
  platform::ProgramExit run_on_back_end(std::vector<std::string> args) {
    screen::Keys k;
    screen::Screen s(k);
    platform::ProgramExit exit{0, ""};
    // The program is built inside the try so that an exit thrown by its constructor is caught as
    // well, and it is destroyed before the handler copies the exit. A run that returns without
    // throwing gives code 0 and an empty message.
    try {
      startup::FormProgram p(s, *block_, std::move(args), "1.63.01");
      p.run();
    } catch (const platform::ProgramExit& e) {
      exit = e;
    }
    // The test process lives on after the run, so its end cannot drop the locks; without this call
    // the review would still be held when the next run or check comes.
    platform::dos::end_of_program_locks();
    return exit;
  }

  Run run(std::vector<std::string> args, const std::string& keys) {
    const auto& rec = owl_test::install<owl_test::ScreenShots>(keys);
    // What an earlier run drew must not turn up in the first shot of this one. The command lines
    // are emptied for the same reason: an empty command afterwards then proves that this run left
    // none.
    platform::video().reset();
    startup::write_command("");
    startup::write_return_command("");
    Run r;
    r.exit = run_on_back_end(std::move(args));
    r.command = startup::read_command();
    r.ret = startup::read_return_command();
    // Rows 0 and 1, and the bottom row, each time the program waited for a key.
    for (const auto& shot : rec.seen) {
      r.screens.push_back(platform::row_text(shot, 0) + "\n" + platform::row_text(shot, 1));
      r.bottom_rows.push_back(platform::row_text(shot, 24));
    }
    return r;
  }

  std::string report_bytes(const char* name = "SMITH.OWL") { return root_.read(fs::path("DATA") / name); }

  owl_test::TempDrive root_{"program", {"DATA", "DEFAULTS", "ADDENDA", "PROGRAMS"}};
  owl_test::TestBlock block_;
};

TEST_F(FormProgramTest, ANewReportStartsAtSectionAAndIsSavedOnLeaving) {
  // The name is given in lower case, while report_bytes() below reads SMITH.OWL.
  const auto r = run({"smith.owl"}, "<F3><Enter>");
  ASSERT_FALSE(r.screens.empty());
  EXPECT_EQ(r.screens[0].substr(0, 5), "A-1-1");
  EXPECT_EQ(r.exit.code, 0);
  EXPECT_EQ(r.exit.message, "Loading File Selector...");
  EXPECT_EQ(r.command, "chooser.exe");
  EXPECT_EQ(r.ret, "");
  const std::string bytes = report_bytes();
  // The size is asserted before single bytes are looked at, because bytes[18] on a shorter report
  // would be out of range.
  ASSERT_GE(bytes.size(), 129u + 263u);
  EXPECT_EQ(bytes.substr(0, 4), "OWL:");
  // Byte 18 holds the letter of the section the program was left from: A here, C once the next
  // test has moved there.
  EXPECT_EQ(bytes[18], 'A');
}

// Three runs on one report: the first leaves from section C, the second must start there without
// being told, and by leaving from C it keeps the saved letter. The third therefore has a position
// that CREATE must override to start at A-1-1.
TEST_F(FormProgramTest, ASavedPositionIsResumedAndCreateStartsAtA) {
  run({"SMITH.OWL"}, "<F1>c<F3><Enter>");  // leave from section C
  ASSERT_EQ(report_bytes()[18], 'C');
  auto r = run({"SMITH.OWL"}, "<F3><Enter>");
  ASSERT_FALSE(r.screens.empty());
  EXPECT_EQ(r.screens[0].substr(0, 5), "C-1-1");
  r = run({"SMITH.OWL", "CREATE"}, "<F3><Enter>");
  ASSERT_FALSE(r.screens.empty());
  EXPECT_EQ(r.screens[0].substr(0, 5), "A-1-1");
}

TEST_F(FormProgramTest, WithoutAValidPositionTheSelectionScreenComesFirst) {
  run({"SMITH.OWL"}, "<F3><Enter>");
  std::string bytes = report_bytes();
  bytes[18] = 'G';  // a section after E is not resumed
  root_.write("DATA/SMITH.OWL", bytes);
  // The b answers the selection screen, so the first shot shows the selection and the second,
  // taken at the next wait, shows B-1-1.
  const auto r = run({"SMITH.OWL"}, "b<F3><Enter>");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_NE(r.screens[0].find("Please Make a Selection"), std::string::npos);
  EXPECT_EQ(r.screens[1].substr(0, 5), "B-1-1");
}

TEST_F(FormProgramTest, EscThenLeavingWithoutSavingLeavesTheReportUntouched) {
  run({"SMITH.OWL"}, "Q-1<Enter><F3><Enter>");
  const std::string before = report_bytes();
  // The Enter puts "changed" into the form before Esc, so only leaving without a save can keep the
  // file as it was; y is the answer that confirms leaving.
  const auto r = run({"SMITH.OWL"}, "changed<Enter><Esc>y");
  EXPECT_EQ(r.command, "chooser.exe");
  EXPECT_EQ(report_bytes(), before);
}

TEST_F(FormProgramTest, EscThenNoStaysAndSavesLater) {
  // The n returns to the form with Q-9 still in it, and the ordinary way out by F3 then writes it.
  const auto r = run({"SMITH.OWL"}, "Q-9<Enter><Esc>n<F3><Enter>");
  EXPECT_EQ(r.command, "chooser.exe");
  EXPECT_NE(report_bytes().find("Q-9"), std::string::npos);
}

TEST_F(FormProgramTest, HandOffsOfTheExitKeys) {
  // With this setting at 1 leaving goes to intake.exe instead of chooser.exe. Neither gets a
  // return command, whereas the print program started below gets the line that brings OWL.EXE back
  // with the same report.
  block_->setting(st::kFileSelector) = 1;
  auto r = run({"SMITH.OWL"}, "<F3><Enter>");
  EXPECT_EQ(r.command, "intake.exe");
  EXPECT_EQ(r.ret, "");

  r = run({"SMITH.OWL"}, "<F1><A-p>");
  EXPECT_EQ(r.exit.message, "Loading Print Program...");
  EXPECT_EQ(r.command, "C:\\PROGRAMS\\POWL.EXE SMITH.OWL");
  EXPECT_EQ(r.ret, "C:\\PROGRAMS\\OWL.EXE SMITH.OWL");
}

TEST_F(FormProgramTest, TheReviewResultStaysOnlyForTheReview) {
  // With a result file present Alt-R hands that file to the viewer, not the report. The file must
  // outlive that run because the viewer reads it afterwards; the second run leaves by F3 and
  // removes it.
  root_.write("DATA/SMITH.$R$", "done");
  auto r = run({"SMITH.OWL"}, "<F1><A-r><Enter>");
  EXPECT_EQ(r.exit.message, "");
  EXPECT_EQ(r.command.substr(0, 9), "VIEW.EXE ");
  EXPECT_NE(r.command.find("SMITH.$R$ /S:3 /B"), std::string::npos);
  // This message is drawn after the last wait for a key, so no shot has it and the row is read
  // from the screen memory as the run left it.
  EXPECT_EQ(platform::row_text(platform::video(), 24).substr(0, 35), "On-Screen Auditrix...Please Wait...");
  EXPECT_TRUE(fs::exists(root_ / "DATA" / "SMITH.$R$"));
  r = run({"SMITH.OWL"}, "<F3><Enter>");
  EXPECT_FALSE(fs::exists(root_ / "DATA" / "SMITH.$R$"));
}

// The names fail for different reasons: a directory part, a semicolon, another extension, nine
// characters before the period, and a dollar sign with brackets. The key script is empty, so the
// refusal has to come before the program waits for a key.
TEST_F(FormProgramTest, ABadReportNameIsRefusedAndNothingIsWritten) {
  for (const char* bad : {"../X.OWL", "A;B.OWL", "SMITH.TXT", "NINECHARS.OWL", "$(ID).OWL"}) {
    const auto r = run({bad}, "");
    EXPECT_EQ(r.exit.code, 1) << bad;
    EXPECT_NE(r.exit.message.find("Not a report name"), std::string::npos) << bad;
    EXPECT_EQ(r.command, "") << bad;
  }
  EXPECT_TRUE(fs::is_empty(root_ / "DATA"));
}

// Six Enters lead from A-1-1 to A-1-7. Alt-A then takes the typed text out of the field, leaving a
// reference in its place, so the two halves of the result are looked for in two files: the
// reference in the report and the text in SMITH.OWA.
TEST_F(FormProgramTest, AltAMovesAFieldsTextIntoItsAddendumSection) {
  // Field A-1-7 (the legal description) belongs to addendum section A.
  const auto r = run({"SMITH.OWL"}, "<Enter><Enter><Enter><Enter><Enter><Enter>Lot 7 Block 3<A-a><F3>n<F3><Enter>");
  EXPECT_EQ(r.command, "chooser.exe");
  const std::string bytes = report_bytes();
  EXPECT_NE(bytes.find("See Attached Addendum."), std::string::npos);
  const std::string addendum = root_.read("ADDENDA/SMITH.OWA");
  EXPECT_NE(addendum.find("Lot 7 Block 3"), std::string::npos);
}

TEST_F(FormProgramTest, TheSectionsMenuOpensTheAddendumEditor) {
  // Here the editor is reached through the menu of the selection screen, not from a field. The
  // script ends on F3 with no Enter behind it, and the chooser.exe command shows that leaving from
  // there needed no further key.
  const auto r = run({"SMITH.OWL"}, "<F1><A-a>1<Enter>Opening remarks<F3><Esc><F3>");
  EXPECT_EQ(r.command, "chooser.exe") << r.exit.message;
  const std::string addendum = root_.read("ADDENDA/SMITH.OWA");
  EXPECT_NE(addendum.find("Opening remarks"), std::string::npos);
}

TEST_F(FormProgramTest, F6InAFieldReachesTheDocumentCommands) {
  const auto r = run({"SMITH.OWL"}, "<F6><Esc><F3><Enter>");
  EXPECT_EQ(r.command, "chooser.exe") << r.exit.message;
  // After F6 the document commands prompt in the status line's message area.
  ASSERT_GE(r.bottom_rows.size(), 2u);
  // Shot 0 is taken before F6 is read and shot 1 after it, so the same 22 cells from column 50
  // must be blank in the first and hold something in the second.
  EXPECT_EQ(r.bottom_rows[0].substr(50, 22), std::string(22, ' '));
  EXPECT_NE(r.bottom_rows[1].substr(50, 22), std::string(22, ' ')) << r.bottom_rows[1];
}

// ---- a review open elsewhere ------------------------------------------------------

// Every file of the installation with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
  // Keys are paths relative to the root, so comparing two of these maps finds a changed byte as
  // well as a file that was added or removed. Directories are not entered, so an empty one makes
  // no difference.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = owl_test::slurp(e.path());
  return out;
}

TEST_F(FormProgramTest, TheReviewIsHeldWhileTheProgramHasItOpen) {
  auto& watch = owl_test::install<owl_test::WatchedBackend>("Q-1<Enter><F3><Enter>");
  // Minus one means that the program never waited for a key, which keeps that failure apart from
  // 0, not held. Only the first wait asks, while the form is open, and it asks from a second
  // process because the holder has to be another process for the review to count as held
  // elsewhere.
  int held_while_open = -1;
  watch.on_wait = [&] {
    if (held_while_open < 0)
      held_while_open = owl_test::in_other_process(
          [] { return platform::dos::held_elsewhere("C:\\DATA\\SMITH.OWL") ? 1 : 0; });
  };
  run_on_back_end({"SMITH.OWL"});
  EXPECT_EQ(held_while_open, 1);
  EXPECT_FALSE(platform::dos::held_elsewhere("C:\\DATA\\SMITH.OWL"));
  EXPECT_FALSE(fs::exists(root_ / "DATA" / ".~SMITH.OWL.lock"));
}

TEST_F(FormProgramTest, AReviewOpenElsewhereIsToldWhoHasItAndReadOnlySavesNothing) {
  run({"SMITH.OWL"}, "Q-1<Enter><F1><A-a>1<Enter>Opening remarks<F3><Esc><F3>");
  ASSERT_TRUE(fs::exists(root_ / "ADDENDA" / "SMITH.OWA"));
  owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); });
  const auto before = tree(root_);
  const auto held = platform::dos::held_elsewhere("C:\\DATA\\SMITH.OWL");
  ASSERT_TRUE(held);

  // R; a change, F2 (a key after each message), on the selection screen F2,
  // the draw menu and the scanning program (which would write into the
  // review), then F3 out of the form, where the change is thrown away (X is
  // no answer there either).
  const auto r = run({"SMITH.OWL"}, "Xr changed<Enter><F2>x<F1><F2>x<A-d>x<A-i>x<F4><F3><Enter>xt");
  ASSERT_GE(r.bottom_rows.size(), 2u);
  const std::string question = "SMITH is open elsewhere (by " + held->user + " on " + held->host + " since " +
                               held->since + "): R=Read only, Esc=Back";
  EXPECT_EQ(r.bottom_rows[0].substr(0, question.size()), question);
  EXPECT_EQ(r.bottom_rows[1], r.bottom_rows[0]) << "X is not an answer";
  EXPECT_EQ(r.screens[2].substr(0, 4), "A-1-") << "the review is shown";
  int told = 0;
  for (const auto& row : r.bottom_rows) told += row.starts_with("Read only: not saved") ? 1 : 0;
  EXPECT_EQ(told, 4);  // F2, F2, Alt-D, Alt-I
  int asked = 0;
  for (const auto& row : r.bottom_rows) asked += row.starts_with(startup::kReadOnlyLeaving) ? 1 : 0;
  EXPECT_EQ(asked, 2);  // leaving, and again after the X
  EXPECT_EQ(r.exit.message, "Loading File Selector...");
  EXPECT_EQ(r.command, "chooser.exe");
  EXPECT_EQ(tree(root_), before);  // not one byte
}

// Leaving a review shown read only after changes asks about them: Esc goes
// back to the review, T throws them away, K keeps them, with the addendum,
// as a review of its own under the name typed (SMITH-R2, or the next free
// number, offered), which must be a free review name. Without changes it
// leaves at once.
TEST_F(FormProgramTest, ChangesToAReviewShownReadOnlyAreKeptAsANewReviewOnRequest) {
  run({"SMITH.OWL"}, "Q-1<Enter><F1><A-a>1<Enter>Opening remarks<F3><Esc><F3>");
  root_.write("DATA/SMITH-R2.OWL", "not free");
  owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); });
  const auto before = tree(root_);
  const auto asked = [](const Run& r, std::string_view text) {
    int n = 0;
    for (const auto& row : r.bottom_rows) n += row.find(text) != std::string::npos ? 1 : 0;
    return n;
  };

  Run r = run({"SMITH.OWL"}, "r<F3><Enter>");
  EXPECT_EQ(asked(r, startup::kReadOnlyLeaving), 0) << "nothing changed";
  EXPECT_EQ(r.exit.message, "Loading File Selector...");

  // Back, typing on, then T.
  r = run({"SMITH.OWL"}, "rchanged<Enter><F3><Enter><Esc> again<F3><Enter>t");
  EXPECT_EQ(asked(r, startup::kReadOnlyLeaving), 2);
  EXPECT_EQ(r.exit.message, "Loading File Selector...");
  EXPECT_EQ(tree(root_), before);

  // K: a taken name, a device's name, Esc back to the question, K again and
  // a name of the user's.
  r = run({"SMITH.OWL"}, "rchanged<Enter><F3><Enter>k<C-y>smith<Enter>x<C-y>prn<Enter>x<Esc>k<C-y>kept 1<Enter>x");
  EXPECT_EQ(asked(r, "Keep the changes as the review SMITH-R3"), 2) << "R2 is taken";
  EXPECT_EQ(asked(r, "SMITH is taken: choose another name"), 1);
  EXPECT_EQ(asked(r, "SMITH-R3 is taken"), 0);
  EXPECT_EQ(asked(r, "Not a report name: \"PRN.OWL\" (PRN is the name of a device)"), 1);
  EXPECT_EQ(asked(r, "The changes are kept as the review KEPT1"), 1);
  EXPECT_EQ(r.exit.message, "Loading File Selector...");
  const std::string kept = report_bytes("KEPT1.OWL");
  EXPECT_NE(kept.find("changed"), std::string::npos);
  EXPECT_NE(root_.read("ADDENDA/KEPT1.OWA").find("Opening remarks"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ / "DATA" / "SMITH-R3.OWL"));
  auto now = tree(root_);
  for (const char* added : {"DATA/KEPT1.OWL", "ADDENDA/KEPT1.OWA"}) now.erase(added);
  EXPECT_EQ(now, before) << "SMITH and the rest not one byte";
}

// F2 says that it saved, where the document commands speak (columns 50 to
// 71 of row 24), in a field and at the end-of-page prompt; a save that did
// not happen (read only) says nothing of the kind.
TEST_F(FormProgramTest, F2SaysThatItSaved) {
  const auto said = [](const Run& r, std::string_view start) {
    for (const auto& row : r.bottom_rows)
      if (row.starts_with(start) && row.size() > 72 && row.substr(50, 9) == "Saved at " && row[61] == ':') return true;
    return false;
  };
  Run r = run({"SMITH.OWL"}, "Q-1<F2>x<F10><F2>y<F3><Enter>");
  EXPECT_TRUE(said(r, " OVERTYPE")) << "in a field";
  EXPECT_TRUE(said(r, "Are these OK <Y/N>? Y")) << "at the end-of-page prompt";
  EXPECT_NE(report_bytes().find("x-1"), std::string::npos) << "typed over after the save";
  owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); });
  r = run({"SMITH.OWL"}, "r<F2>x<F3><Enter>t");
  EXPECT_FALSE(said(r, ""));
}

TEST_F(FormProgramTest, EscAtTheQuestionGoesBackToTheFileSelector) {
  run({"SMITH.OWL"}, "Q-1<Enter><F3><Enter>");
  owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); });
  const auto before = tree(root_);
  const auto r = run({"SMITH.OWL"}, "<Esc>");
  // One shot means that the question was the only wait: Esc goes straight to the ordinary
  // hand-off, with code 0 and no return command, and the review is never shown.
  EXPECT_EQ(r.screens.size(), 1u);
  EXPECT_EQ(r.exit.code, 0);
  EXPECT_EQ(r.exit.message, "Loading File Selector...");
  EXPECT_EQ(r.command, "chooser.exe");
  EXPECT_EQ(r.ret, "");
  EXPECT_EQ(tree(root_), before);
}

TEST_F(FormProgramTest, OnceTheOtherProgramHasLetGoTheReviewOpensAsUsual) {
  run({"SMITH.OWL"}, "Q-1<Enter><F3><Enter>");
  {
    // The inner block ends the other station before the next run starts; its second function is
    // what lets the locks go.
    owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); },
                                 [] { platform::dos::end_of_program_locks(); });
  }
  const auto r = run({"SMITH.OWL"}, "Jane Doe<Enter><F3><Enter>");
  ASSERT_FALSE(r.bottom_rows.empty());
  EXPECT_EQ(r.bottom_rows[0].find("open elsewhere"), std::string::npos);
  EXPECT_NE(report_bytes().find("Jane Doe"), std::string::npos);
}

TEST_F(FormProgramTest, WithLockingOffAReviewOpenElsewhereOpensAsItAlwaysDid) {
  run({"SMITH.OWL"}, "Q-1<Enter><F3><Enter>");
  owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); });
  // Locking is a switch for the whole process. It is turned on again right after the run and
  // before the first ASSERT, which would leave the test early and carry the setting into the tests
  // that follow.
  platform::dos::set_locking(false);
  const auto r = run({"SMITH.OWL"}, "Jane Doe<Enter><F3><Enter>");
  platform::dos::set_locking(true);
  ASSERT_FALSE(r.bottom_rows.empty());
  EXPECT_EQ(r.bottom_rows[0].find("open elsewhere"), std::string::npos);
  EXPECT_NE(report_bytes().find("Jane Doe"), std::string::npos);
}

// No key is supplied and none is needed: without a report there is nothing to open or ask about,
// so the run ends at once with code 0.
TEST_F(FormProgramTest, WithoutAReportNameItHandsStraightBack) {
  const auto r = run({}, "");
  EXPECT_EQ(r.exit.code, 0);
  EXPECT_EQ(r.exit.message, "Loading Previous Program...");
}

// ---- nothing typed is lost ---------------------------------------------------

// A terminal that goes away once its keys are typed (the ssh link drops):
// no more keys can come.
class ClosingTerminal : public platform::Backend {
 public:
  // closing: what happens on the host as the terminal goes (the data
  // directory removed, say).
  explicit ClosingTerminal(std::string_view keys, std::function<void()> closing = {}) : closing_(std::move(closing)) {
    for (platform::BiosKey k : platform::parse_key_script(keys)) keys_.push_back(k);
  }
  void present(const platform::VideoMemory&) override {}
  bool key_ready() override { return !keys_.empty(); }
  platform::BiosKey wait_key() override {
    if (keys_.empty() && closing_) std::exchange(closing_, nullptr)();
    if (keys_.empty()) throw platform::ProgramExit{platform::kOutOfKeysExitCode, "The terminal has closed."};
    const platform::BiosKey k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool keys_can_come() override { return !keys_.empty(); }
  void bell() override {}

 private:
  std::deque<platform::BiosKey> keys_;
  std::function<void()> closing_;
};

class RecoveryTest : public FormProgramTest {
 protected:
  // Notes of work that could not be kept go to the user's state directory:
  // here, one of the test's own.
  void SetUp() override {
    FormProgramTest::SetUp();
    if (const char* x = std::getenv("XDG_STATE_HOME")) state_home_before_ = x;
    ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  }
  void TearDown() override {
    if (state_home_before_)
      ::setenv("XDG_STATE_HOME", state_home_before_->c_str(), 1);
    else
      ::unsetenv("XDG_STATE_HOME");
  }

  // Runs the program until its terminal closes after the keys.
  platform::ProgramExit run_until_closed(const std::string& keys, std::string name = "SMITH.OWL",
                                         std::function<void()> closing = {}) {
    owl_test::install<ClosingTerminal>(keys, std::move(closing));
    platform::video().reset();
    return run_on_back_end({std::move(name)});
  }
  // Default text for section 1 ("A. Legal Description"), as an
  // installation has it.
  void write_default_legal_text() {
    addendum::AddendumStore defaults;
    defaults.set_files(addendum::addendum_files(*block_, "DEFAULTS.OWL"));
    const int l = defaults.allocate();
    ASSERT_GE(l, 0);
    defaults.line(l).set_text("Default legal text.");
    defaults.line(l).flags = addendum::kParagraphEnd;
    defaults.append(1, l);
    ASSERT_TRUE(defaults.save());
  }
  // Runs body in a child process as a user who cannot read a file of mode
  // 0200: the test's own user when it is not root; as root, the second
  // user, to whom the test's tree is given first. The child's result (-1
  // when it did not end normally), or 254 when there is no such user.
  int as_user_who_cannot_read(const std::function<int()>& body) {
    if (::geteuid() != 0) return owl_test::in_other_process(body);
    const auto other = owl_test::second_user();
    if (!other) return 254;
    EXPECT_EQ(::lchown(root_.path().c_str(), other->uid, other->gid), 0);
    for (const auto& e : fs::recursive_directory_iterator(root_.path()))
      EXPECT_EQ(::lchown(e.path().c_str(), other->uid, other->gid), 0) << e.path();
    return owl_test::as_user(*other, body);
  }
  std::optional<std::string> state_home_before_;
  std::string copy_bytes() { return root_.read("DATA/SMITH.OWR"); }
  std::optional<startup::RecoveryParts> copy_parts() {
    form::FormDefinition form;
    int values = 0;
    form.for_each_field([&values](const form::FieldRecord&) { ++values; });
    return startup::split_recovery_copy(copy_bytes(), values);
  }
  // The addendum's lines of section 1 ("A. Legal Description").
  std::string addendum_text(const std::string& bytes) {
    root_.write("ADDENDA/CHECK.OWA", bytes);
    addendum::AddendumStore store;
    store.set_files(addendum::addendum_files(*block_, "CHECK.OWL"));
    store.load_at_start_up();
    std::string text;
    for (int l = store.head(1); l != addendum::kNoLine; l = store.line(l).next)
      text += std::string(store.line(l).text()) + "|";
    fs::remove(root_ / "ADDENDA" / "CHECK.OWA");
    return text;
  }

  static constexpr const char* kToLegalDescription = "<Enter><Enter><Enter><Enter><Enter><Enter>";
};

TEST_F(RecoveryTest, TheTerminalClosingKeepsWhatIsOpenBesideTheReport) {
  struct Case {
    const char* what;
    std::string keys;
    const char* in_report;
    const char* in_addendum;
  };
  // No script ends with Enter, so the last text is still in the open input when the terminal
  // closes and has not yet reached the form or the addendum store. The copy has to fetch it from
  // there.
  const Case cases[] = {
      {"a field being typed", "Q-42<Enter>Jane Do", "Jane Do", ""},
      {"a number being typed", "<F1>g<Enter><Enter><Enter><Enter><Enter><Enter><Tab>12", "12", ""},
      {"an addendum line being typed", std::string(kToLegalDescription) + "<A-a>Lot 7 Bl", "", "Lot 7 Bl|"},
  };
  for (const Case& c : cases) {
    // The copy of the case before would otherwise satisfy the checks, or be offered at the start
    // of this run and swallow its first keys.
    fs::remove(root_ / "DATA" / "SMITH.OWR");
    const auto exit = run_until_closed(c.keys);
    EXPECT_EQ(exit.code, platform::kOutOfKeysExitCode) << c.what;
    EXPECT_EQ(exit.message, "Unsaved work kept in C:\\DATA\\SMITH.OWR: it is offered when the review is opened again.")
        << c.what;
    EXPECT_FALSE(fs::exists(root_ / "DATA" / "SMITH.OWL")) << c.what << ": the report is never written over";
    const auto parts = copy_parts();
    ASSERT_TRUE(parts) << c.what;
    EXPECT_NE(parts->report.find(c.in_report), std::string::npos) << c.what;
    if (*c.in_addendum) {
      EXPECT_NE(addendum_text(parts->addendum).find(c.in_addendum), std::string::npos) << c.what;
    }
  }
}

// A default paragraph the user was changing is the user's text: the copy
// keeps it (an untouched default paragraph is never saved).
TEST_F(RecoveryTest, AChangedDefaultParagraphIsKept) {
  write_default_legal_text();
  // Up to the default paragraph's line, typed into.
  const auto exit = run_until_closed(std::string(kToLegalDescription) + "<A-a><Up>Lot 7 ");
  EXPECT_EQ(exit.message, "Unsaved work kept in C:\\DATA\\SMITH.OWR: it is offered when the review is opened again.");
  const auto parts = copy_parts();
  ASSERT_TRUE(parts);
  EXPECT_NE(addendum_text(parts->addendum).find("Lot 7 t legal text."), std::string::npos)  // typed over
      << addendum_text(parts->addendum);
}

TEST_F(RecoveryTest, NothingUnsavedLeavesNoCopy) {
  // A new review nothing was typed into, then one saved and only moved in.
  for (const char* keys : {"<Enter><Enter>", "Q-42<Enter><F2><Enter><Up><Up>"}) {
    const auto exit = run_until_closed(keys);
    // The message is the one the closing terminal threw, unchanged, because there was no copy to
    // tell of.
    EXPECT_EQ(exit.message, "The terminal has closed.") << keys;
    EXPECT_FALSE(fs::exists(root_ / "DATA" / "SMITH.OWR")) << keys;
  }
  // The F2 of the second script wrote the report, so that run did have entered text; no copy was
  // due because nothing changed after the save.
  EXPECT_TRUE(fs::exists(root_ / "DATA" / "SMITH.OWL"));
}

// An addendum saved, then opened again: its lines now lie elsewhere in the
// store than the file's stored indexes say, which is no unsaved work.
TEST_F(RecoveryTest, WhereTheAddendumsLinesLieInMemoryIsNoUnsavedWork) {
  write_default_legal_text();
  run({"SMITH.OWL"}, std::string(kToLegalDescription) + "<A-a><Down>Lot 7 Block 3<F2><F3>n<F3><Enter>");
  const std::string addendum = root_.read("ADDENDA/SMITH.OWA");
  ASSERT_NE(addendum.find("Lot 7 Block 3"), std::string::npos);
  for (const char* keys : {"<Enter>", "<A-a><Down><Down><F3>"}) {
    const auto exit = run_until_closed(keys);
    EXPECT_EQ(exit.message, "The terminal has closed.") << keys;
    EXPECT_FALSE(fs::exists(root_ / "DATA" / "SMITH.OWR")) << keys;
  }
  EXPECT_EQ(root_.read("ADDENDA/SMITH.OWA"), addendum);
  // A changed flag is work to keep (Alt-M marks the paragraph).
  EXPECT_EQ(run_until_closed("<A-a><Down><A-m>").message,
            "Unsaved work kept in C:\\DATA\\SMITH.OWR: it is offered when the review is opened again.");
}

// A review that is there but cannot be read (here: no read permission) is
// no new review. The report: the run ends saying which file and why, before
// anything is offered or written. The addendum: the review opens read only.
// Either way every file stays as it was, the recovery copy waiting included.
TEST_F(RecoveryTest, AReviewThatCannotBeReadIsNeverTakenForANewOne) {
  write_default_legal_text();
  run({"SMITH.OWL"}, std::string(kToLegalDescription) + "<A-a><Down>Lot 7<F3>n<F3><Enter>");
  const std::string report = report_bytes();
  const std::string addendum = root_.read("ADDENDA/SMITH.OWA");
  ASSERT_NE(addendum.find("Lot 7"), std::string::npos);
  root_.write("DATA/SMITH.OWR", "kept work");
  const struct {
    const char* file;
    const char* keys;
    const char* exit_message;
    const char* first_bottom_row;
  } cases[] = {
      {"DATA/SMITH.OWL", "<F3><Enter>", "SMITH.OWL cannot be read: Permission denied", ""},
      {"ADDENDA/SMITH.OWA", "<Enter>changed<F3><Enter>t", "Loading File Selector...",
       "SMITH.OWA cannot be read: Permission denied; the review opens read only."},
  };
  for (const auto& c : cases) {
    fs::permissions(root_ / c.file, fs::perms::owner_write);
    const int result = as_user_who_cannot_read([&] {
      const Run r = run({"SMITH.OWL"}, c.keys);
      root_.write("said", r.exit.message + "\n" + (r.bottom_rows.empty() ? "" : r.bottom_rows[0]));
      return r.exit.code;
    });
    if (result == 254) GTEST_SKIP() << owl_test::no_second_user();
    fs::permissions(root_ / c.file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string said = root_.read("said");
    const std::string exit_message = said.substr(0, said.find('\n'));
    const std::string bottom_row = said.substr(said.find('\n') + 1);
    EXPECT_EQ(exit_message, c.exit_message) << c.file;
    EXPECT_EQ(bottom_row.substr(0, std::string_view(c.first_bottom_row).size()), c.first_bottom_row) << c.file;
    EXPECT_EQ(result, *c.first_bottom_row ? 0 : 1) << c.file;
    EXPECT_EQ(report_bytes(), report) << c.file;
    EXPECT_EQ(root_.read("ADDENDA/SMITH.OWA"), addendum) << c.file;
    EXPECT_EQ(root_.read("DATA/SMITH.OWR"), "kept work") << c.file;
  }
}

// DATA gone (or full, or read only) as the terminal goes: the copy cannot
// be written. That is the message the run ends with, and the next open of
// the review says so once.
TEST_F(RecoveryTest, ACopyThatCannotBeWrittenIsToldAgainAtTheNextOpen) {
  const auto exit = run_until_closed("Q-42<Enter>Jane", "SMITH.OWL", [this] { fs::remove_all(root_ / "DATA"); });
  EXPECT_EQ(exit.message, "Unsaved work could not be kept in C:\\DATA\\SMITH.OWR (Path not found).");
  fs::create_directories(root_ / "DATA");
  auto r = run({"SMITH.OWL"}, "<Enter><Esc>y");
  ASSERT_FALSE(r.bottom_rows.empty());
  EXPECT_EQ(r.bottom_rows[0].substr(0, 77),
            "Unsaved work of SMITH was lost when the program was cut off (Path not found).");
  r = run({"SMITH.OWL"}, "<Esc>y");
  ASSERT_FALSE(r.bottom_rows.empty());
  EXPECT_EQ(r.bottom_rows[0].find("was lost"), std::string::npos) << "told once";
  // Another review's open says nothing of it.
  run_until_closed("Q-42<Enter>Jane", "SMITH.OWL", [this] { fs::remove_all(root_ / "DATA"); });
  fs::create_directories(root_ / "DATA");
  r = run({"JONES.OWL"}, "<Esc>y");
  ASSERT_FALSE(r.bottom_rows.empty());
  EXPECT_EQ(r.bottom_rows[0].find("was lost"), std::string::npos);
}

// SIGHUP and SIGTERM end the run at the next wait for a key, in order: the
// recovery copy, then the exit with 128 + the first signal. Closing a window
// sends two at once (the shell's and the kernel's): the second changes
// nothing. In a child process, where the signals cannot reach the other
// tests.
TEST_F(RecoveryTest, ASignalEndsTheRunInOrder) {
  const std::vector<int> cases[] = {{SIGHUP}, {SIGTERM}, {SIGHUP, SIGHUP}, {SIGHUP, SIGTERM}, {SIGTERM, SIGHUP, SIGHUP}};
  for (const std::vector<int>& signals : cases) {
    fs::remove(root_ / "DATA" / "SMITH.OWR");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      platform::catch_terminal_gone();
      auto& watch = owl_test::install<owl_test::WatchedBackend>("Q-42<Enter>Jane<Enter>");
      watch.on_wait = [&watch, &signals] {
        if (watch.waits() == 8)  // while "Jane" is typed
          for (const int sig : signals) ::raise(sig);
      };
      const platform::ProgramExit exit = run_on_back_end({"SMITH.OWL"});
      const bool kept = exit.message.starts_with("Unsaved work kept in C:\\DATA\\SMITH.OWR") && watch.keys_left() == 2;
      _exit(kept ? exit.code : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << signals.size() << " signals: ended by " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signals[0]) << "the copy kept, the rest of the keys never read";
    const auto parts = copy_parts();
    ASSERT_TRUE(parts) << signals[0];
    EXPECT_NE(parts->report.find("Ja"), std::string::npos) << signals[0];
    std::size_t left_over = 0;
    for (const auto& e : fs::directory_iterator(root_ / "DATA"))
      if (e.path().filename().string().starts_with(".~SMITH.OWR.")) ++left_over;
    EXPECT_EQ(left_over, 0u) << "the copy's temporary file is gone";
  }
}

// Read only, the terminal going away keeps the changes as a review of
// their own, never as a recovery copy of the review another program has.
TEST_F(RecoveryTest, ChangesToAReviewShownReadOnlyOutliveTheTerminal) {
  run({"SMITH.OWL"}, "Q-1<Enter><F3><Enter>");
  const std::string saved = report_bytes();
  owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); });
  EXPECT_EQ(run_until_closed("r").message, "The terminal has closed.") << "nothing changed, nothing kept";
  EXPECT_FALSE(fs::exists(root_ / "DATA" / "SMITH-R2.OWL"));
  const auto exit = run_until_closed("rJane Do");
  EXPECT_EQ(exit.message, "The changes to SMITH (read only) are kept as the review SMITH-R2.");
  EXPECT_NE(report_bytes("SMITH-R2.OWL").find("Jane Do"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ / "DATA" / "SMITH.OWR"));
  EXPECT_EQ(report_bytes(), saved);
}

TEST_F(RecoveryTest, TheNextOpenOffersTheCopy) {
  run_until_closed("Q-1<Enter><F2>Jane Do");  // saved with Q-1, then typed on
  const std::string saved = report_bytes();
  const auto parts = copy_parts();
  ASSERT_TRUE(parts);

  // N: the report stays as it was; the work becomes a review of its own.
  auto r = run({"SMITH.OWL"}, "n<Enter><Esc>y");
  ASSERT_GE(r.bottom_rows.size(), 2u);
  EXPECT_TRUE(
      r.bottom_rows[0].starts_with("Unsaved work of SMITH was kept when the program was cut off. Take it <Y/N>? "));
  EXPECT_EQ(r.bottom_rows[1].substr(0, 50), "The recovered work is kept as the review SMITH-R1.");
  EXPECT_FALSE(fs::exists(root_ / "DATA" / "SMITH.OWR"));
  EXPECT_EQ(root_.read("DATA/SMITH-R1.OWL"), parts->report);
  EXPECT_NE(parts->report.find("Jane Do"), std::string::npos);
  // The run above left with Esc and y, without saving, so this shows that answering N does not
  // touch the report either.
  EXPECT_EQ(report_bytes(), saved);

  // Y: the copy becomes the report.
  run_until_closed("Q-1<Enter>Jane Do");
  ASSERT_TRUE(fs::exists(root_ / "DATA" / "SMITH.OWR"));
  r = run({"SMITH.OWL"}, "y<F3><Enter>");
  EXPECT_FALSE(fs::exists(root_ / "DATA" / "SMITH.OWR"));
  EXPECT_NE(report_bytes().find("Jane Do"), std::string::npos);
  EXPECT_NE(saved, report_bytes());
}

TEST_F(RecoveryTest, ADamagedReportIsKeptBeforeAnythingWritesOverIt) {
  run({"SMITH.OWL"}, "Q-42<Enter><F3><Enter>");
  const std::string good = report_bytes();
  std::string bad_signature = good, bad_separator = good, ff = good;
  bad_signature[0] = 'X';
  bad_separator[128] = ' ';
  ff[131] = '\xFF';
  const std::pair<const char*, std::string> cases[] = {
      {"one byte short", good.substr(0, good.size() - 1)},
      {"a bad signature", bad_signature},
      {"a bad separator", bad_separator},
      {"a byte FFh", ff},
  };
  for (const auto& [what, damaged] : cases) {
    // A kept copy from the case before holds other bytes, and the program would then choose
    // SMITH.X01 for this one.
    for (const char* n : {"SMITH.OWX", "SMITH.X01"}) fs::remove(root_ / "DATA" / n);
    root_.write("DATA/SMITH.OWL", damaged);
    // Twice: the second open finds the same bytes kept already.
    for (int open = 0; open < 2; ++open) {
      // The first open ends after one Enter without a save, so the damaged file is still in place
      // for the second. That one presses F2, which finally writes the new review over it.
      const auto r = run({"SMITH.OWL"}, open == 0 ? "<Enter>" : "<Enter><F2><F3><Enter>");
      ASSERT_FALSE(r.bottom_rows.empty()) << what;
      EXPECT_EQ(r.bottom_rows[0].substr(0, 59), "Damaged review kept as SMITH.OWX: a new review was started.") << what;
    }
    EXPECT_EQ(root_.read("DATA/SMITH.OWX"), damaged) << what;
    EXPECT_FALSE(fs::exists(root_ / "DATA" / "SMITH.X01")) << what;
    EXPECT_NE(report_bytes(), damaged) << what << ": saved as a new review";
  }
  // An earlier copy of other bytes is never written over: the next is numbered.
  root_.write("DATA/SMITH.OWL", "OWL:");
  const auto r = run({"SMITH.OWL"}, "<Enter><F3><Enter>");
  // SMITH.OWX still holds the bytes of the last case, the FFh one, and these four bytes differ
  // from them, so the next free name is used.
  EXPECT_EQ(r.bottom_rows[0].substr(0, 59), "Damaged review kept as SMITH.X01: a new review was started.");
  EXPECT_EQ(root_.read("DATA/SMITH.X01"), "OWL:");
}

TEST_F(RecoveryTest, AnAddendumTooLongForTheStoreIsKeptWhole) {
  // One section of 450 lines: the store holds 400 for all nineteen.
  std::string file(1, '\x02');
  const auto record = [&file](int previous, int next, const std::string& text) {
    file.push_back(static_cast<char>(7 + text.size()));
    for (int v : {previous, next}) {
      file.push_back(static_cast<char>(v & 0xFF));
      file.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    file += text;
    // The length is passed because the literal starts with a zero byte and would otherwise make an
    // empty string.
    file += std::string("\0\x01\0", 3);
  };
  for (int i = 0; i < 450; ++i) record(i == 0 ? -1 : i - 1, i == 449 ? -1 : i + 1, "line " + std::to_string(i));
  for (int s = 1; s < addendum::kSectionCount; ++s) record(-1, -1, "");
  root_.write("ADDENDA/SMITH.OWA", file);
  const auto r = run({"SMITH.OWL"}, "<Enter><F3><Enter>");
  ASSERT_FALSE(r.bottom_rows.empty());
  // The 450 lines and one empty line for each of the other 18 sections make 468; the store takes
  // 400, which leaves 68 out.
  EXPECT_EQ(r.bottom_rows[0].substr(0, 74),
            "Addendum too long: 68 lines left out; the whole file is kept as SMITH.OWY.");
  EXPECT_EQ(root_.read("ADDENDA/SMITH.OWY"), file);
  EXPECT_NE(root_.read("ADDENDA/SMITH.OWA"), file);  // the save wrote what the store held
}

TEST_F(RecoveryTest, ADeviceNameIsNoReportName) {
  for (const char* device :
       {"PRN.OWL", "nul.owl", "CON.OWL", "AUX.OWL", "LPT1.OWL", "LPT3.OWL", "COM1.OWL", "COM2.OWL"}) {
    const auto r = run({device}, "");
    EXPECT_EQ(r.exit.code, 1) << device;
    EXPECT_NE(r.exit.message.find("is the name of a device"), std::string::npos) << r.exit.message;
  }
  EXPECT_TRUE(fs::is_empty(root_ / "DATA"));
  EXPECT_FALSE(fs::exists(root_ / "OUTPUT"));
  // Only the whole name before the period counts as a device: PRNT begins with PRN and is still
  // accepted.
  EXPECT_EQ(run({"PRNT.OWL"}, "<F3><Enter>").exit.code, 0);
}

// The addendum file is saved with the report's prompts from every place
// that saves it: a full disk asks; A gives up and writes nothing, R (with
// room again) saves.
TEST_F(RecoveryTest, TheAddendumSaveAsksWhenTheDiskIsFull) {
  // The bytes are only composed here and not saved, because each round below has to put the same
  // file back.
  const std::string addendum = [this] {
    // Sixty long lines in section 1 (the legal description's): far more
    // than the report needs.
    addendum::AddendumStore store;
    store.set_files(addendum::addendum_files(*block_, "SMITH.OWL"));
    for (int s = 0; s < addendum::kSectionCount; ++s) store.set_head(s, store.allocate());
    for (int i = 0; i < 60; ++i) {
      // Every section already has a head line, so the first text goes into the head of section 1
      // and only the other 59 lines are allocated and appended.
      const int l = i == 0 ? store.head(1) : store.allocate();
      if (i > 0) store.append(1, l);
      store.line(l).set_text("line " + std::to_string(i) + " " + std::string(70, 'w'));
    }
    bool any_text = false;
    return store.file_bytes(any_text);
  }();
  const struct {
    const char* what;
    std::string keys;  // the save asks after these
  } cases[] = {
      {"F2 in a field", "<F2>"},
      {"F2 on the selection screen", "<F1><F2>"},
      {"F2 in the addendum editor", std::string(kToLegalDescription) + "<A-a><F2>"},
      {"leaving", "<F3><Enter>"},
  };
  for (const auto& c : cases) {
    for (const char answer : {'a', 'r'}) {
      root_.write("ADDENDA/SMITH.OWA", addendum);
      auto& watch = owl_test::install<owl_test::WatchedBackend>(c.keys + std::string(1, answer));
      bool asked = false;
      watch.on_wait = [&] {
        if (!platform::row_text(platform::video(), 24).starts_with("Disk Full!: A=Abort/R=Retry")) return;
        asked = true;
        // With the old file gone and room again, SMITH.OWA can exist after the run only if the
        // answer led to a save: R writes it, A does not.
        fs::remove(root_ / "ADDENDA" / "SMITH.OWA");
        platform::dos::override_free_space('C', std::nullopt);  // room again
      };
      platform::dos::override_free_space('C', 2000);  // the report fits, the addendum does not
      run_on_back_end({"SMITH.OWL"});
      // If the question never came, the limit is still in force and would reach into the next
      // round, so it is lifted here in either case.
      platform::dos::override_free_space('C', std::nullopt);
      EXPECT_TRUE(asked) << c.what << ", " << answer;
      EXPECT_TRUE(fs::exists(root_ / "DATA" / "SMITH.OWL")) << c.what << ", " << answer;
      EXPECT_EQ(fs::exists(root_ / "ADDENDA" / "SMITH.OWA"), answer == 'r') << c.what << ", " << answer;
    }
  }
}

}  // namespace
