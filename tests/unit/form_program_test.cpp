// The form program's main loop: where a run starts, what leaving saves, and
// the command lines it leaves for the launcher.
#include "startup/form_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "startup/environment.h"

namespace {

namespace fs = std::filesystem;
namespace st = platform::settings;

// Notes row 0 and row 1 each time the program waits for a key.
class Recording : public platform::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  platform::BiosKey wait_key() override {
    screens.push_back(platform::row_text(platform::video(), 0) + "\n" + platform::row_text(platform::video(), 1));
    bottom_rows.push_back(platform::row_text(platform::video(), 24));
    return HeadlessBackend::wait_key();
  }
  std::vector<std::string> screens;
  std::vector<std::string> bottom_rows;
};

class FormProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("owl-program-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"DATA", "DEFAULTS", "ADDENDA", "PROGRAMS"}) fs::create_directories(root_ / d);
    platform::dos::set_drive_map({{'C', root_}});
    platform::dos::set_current_drive('C');
    platform::dos::change_directory("C:\\");
    block_ = platform::EnvironmentBlock::in_memory();
    block_->at(platform::block::kMarker) = 170;
    block_->at(platform::block::kLogon) = 171;
    block_->set_setting_text(st::kModuleExtension, 4, "OWL");
    const std::pair<int, const char*> paths[] = {{0, "\\"}, {1, "\\DATA\\"}, {2, "\\DEFAULTS\\"}, {5, "\\ADDENDA\\"}};
    for (auto [k, dir] : paths) {
      block_->set_setting_text(st::path_drive(k), 3, "C:");
      block_->set_setting_text(st::path_dir(k), 64, dir);
    }
    const char* programs[3] = {"", "OWL.EXE", "POWL.EXE"};
    for (int j = 0; j < 3; ++j) {
      block_->set_setting_text(st::program_drive(j), 3, "C:");
      block_->set_setting_text(st::program_dir(j), 64, "\\PROGRAMS\\");
      block_->set_setting_text(st::program_name(j), 34, programs[j]);
    }
    for (int c = 0; c < 16; ++c) block_->setting(st::kColourTable + c) = 0x17;
    block_->set_setting_text(st::zero_entry(0), 8, "0");
    platform::set_block_link(block_.get());
  }
  void TearDown() override {
    platform::set_block_link(nullptr);
    fs::remove_all(root_);
  }

  struct Run {
    platform::ProgramExit exit;
    std::string command;
    std::string ret;
    std::vector<std::string> screens;
    std::vector<std::string> bottom_rows;
  };

  Run run(std::vector<std::string> args, const std::string& keys) {
    auto backend = std::make_unique<Recording>(keys);
    auto* rec = backend.get();
    platform::install_backend(std::move(backend));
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
    r.screens = rec->screens;
    r.bottom_rows = rec->bottom_rows;
    return r;
  }

  std::string report_bytes(const char* name = "SMITH.OWL") {
    std::ifstream in(root_ / "DATA" / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path root_;
  std::unique_ptr<platform::EnvironmentBlock> block_;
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
  std::ofstream(root_ / "DATA" / "SMITH.OWL", std::ios::binary) << bytes;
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
  std::ofstream(root_ / "DATA" / "SMITH.$R$") << "done";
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
  std::ifstream in(root_ / "ADDENDA" / "SMITH.OWA", std::ios::binary);
  std::ostringstream addendum;
  addendum << in.rdbuf();
  EXPECT_NE(addendum.str().find("Lot 7 Block 3"), std::string::npos);
}

TEST_F(FormProgramTest, TheSectionsMenuOpensTheAddendumEditor) {
  const auto r = run({"SMITH.OWL"}, "<F1><A-a>1<Enter>Opening remarks<F3><Esc><F3>");
  EXPECT_EQ(r.command, "chooser.exe") << r.exit.message;
  std::ifstream in(root_ / "ADDENDA" / "SMITH.OWA", std::ios::binary);
  std::ostringstream addendum;
  addendum << in.rdbuf();
  EXPECT_NE(addendum.str().find("Opening remarks"), std::string::npos);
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
