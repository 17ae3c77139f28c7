// The form program's main loop: where a run starts, what leaving saves, and
// the command lines it leaves for the launcher.
#include "startup/form_program.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "startup/environment.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
namespace st = platform::settings;

class FormProgramTest : public ::testing::Test {
 protected:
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

  struct Run {
    platform::ProgramExit exit;
    std::string command;
    std::string ret;
    std::vector<std::string> screens;
    std::vector<std::string> bottom_rows;
  };

  Run run(std::vector<std::string> args, const std::string& keys) {
    const auto& rec = owl_test::install<owl_test::ScreenShots>(keys);
    platform::video().reset();
    startup::write_command("");
    startup::write_return_command("");
    screen::Keys k;
    screen::Screen s(k);
    Run r;
    try {
      startup::FormProgram p(s, *block_, std::move(args), "1.63.01");
      p.run();
    } catch (const platform::ProgramExit& e) {
      r.exit = e;
    }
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
  const auto r = run({"smith.owl"}, "<F3><Enter>");
  ASSERT_FALSE(r.screens.empty());
  EXPECT_EQ(r.screens[0].substr(0, 5), "A-1-1");
  EXPECT_EQ(r.exit.code, 0);
  EXPECT_EQ(r.exit.message, "Loading File Selector...");
  EXPECT_EQ(r.command, "chooser.exe");
  EXPECT_EQ(r.ret, "");
  const std::string bytes = report_bytes();
  ASSERT_GE(bytes.size(), 129u + 263u);
  EXPECT_EQ(bytes.substr(0, 4), "OWL:");
  EXPECT_EQ(bytes[18], 'A');
}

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
  const auto r = run({"SMITH.OWL"}, "b<F3><Enter>");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_NE(r.screens[0].find("Please Make a Selection"), std::string::npos);
  EXPECT_EQ(r.screens[1].substr(0, 5), "B-1-1");
}

TEST_F(FormProgramTest, EscThenLeavingWithoutSavingLeavesTheReportUntouched) {
  run({"SMITH.OWL"}, "Q-1<Enter><F3><Enter>");
  const std::string before = report_bytes();
  const auto r = run({"SMITH.OWL"}, "changed<Enter><Esc>y");
  EXPECT_EQ(r.command, "chooser.exe");
  EXPECT_EQ(report_bytes(), before);
}

TEST_F(FormProgramTest, EscThenNoStaysAndSavesLater) {
  const auto r = run({"SMITH.OWL"}, "Q-9<Enter><Esc>n<F3><Enter>");
  EXPECT_EQ(r.command, "chooser.exe");
  EXPECT_NE(report_bytes().find("Q-9"), std::string::npos);
}

TEST_F(FormProgramTest, HandOffsOfTheExitKeys) {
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
  root_.write("DATA/SMITH.$R$", "done");
  auto r = run({"SMITH.OWL"}, "<F1><A-r><Enter>");
  EXPECT_EQ(r.exit.message, "");
  EXPECT_EQ(r.command.substr(0, 9), "VIEW.EXE ");
  EXPECT_NE(r.command.find("SMITH.$R$ /S:3 /B"), std::string::npos);
  EXPECT_EQ(platform::row_text(platform::video(), 24).substr(0, 35), "On-Screen Auditrix...Please Wait...");
  EXPECT_TRUE(fs::exists(root_ / "DATA" / "SMITH.$R$"));
  r = run({"SMITH.OWL"}, "<F3><Enter>");
  EXPECT_FALSE(fs::exists(root_ / "DATA" / "SMITH.$R$"));
}

TEST_F(FormProgramTest, ABadReportNameIsRefusedAndNothingIsWritten) {
  for (const char* bad : {"../X.OWL", "A;B.OWL", "SMITH.TXT", "NINECHARS.OWL", "$(ID).OWL"}) {
    const auto r = run({bad}, "");
    EXPECT_EQ(r.exit.code, 1) << bad;
    EXPECT_NE(r.exit.message.find("Not a report name"), std::string::npos) << bad;
    EXPECT_EQ(r.command, "") << bad;
  }
  EXPECT_TRUE(fs::is_empty(root_ / "DATA"));
}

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
  EXPECT_EQ(r.bottom_rows[0].substr(50, 22), std::string(22, ' '));
  EXPECT_NE(r.bottom_rows[1].substr(50, 22), std::string(22, ' ')) << r.bottom_rows[1];
}

TEST_F(FormProgramTest, WithoutAReportNameItHandsStraightBack) {
  const auto r = run({}, "");
  EXPECT_EQ(r.exit.code, 0);
  EXPECT_EQ(r.exit.message, "Loading Previous Program...");
}

}  // namespace
