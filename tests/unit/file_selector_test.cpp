// The file selector stand-in: listing, choosing, creating, leaving.
#include "startup/file_selector.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "form/report_name.h"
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

class FileSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"SMITH.OWL", "ADAMS.OWL", "JONES.OWL", "NOTES.TXT"}) root_.write(fs::path("DATA") / n, "x");
    block_.marker().module().path(platform::DATPATH, "\\DATA\\").program(1, "\\PROGRAMS\\", "OWL.EXE");
  }

  // Runs the selector on a key script; returns the exit and the command left.
  std::pair<platform::ProgramExit, std::string> run(const char* keys) {
    platform::install_headless(keys);
    screen::Keys k;
    screen::Screen s(k);
    try {
      startup::run_file_selector(s, *block_);
    } catch (const platform::ProgramExit& e) {
      return {e, startup::read_command()};
    }
    return {};
  }

  owl_test::TempDrive root_{"selector"};
  owl_test::TestBlock block_;
};

TEST_F(FileSelectorTest, AltHShowsTheFileSelectorsHelpPage) {
  root_.write("FORM.HLP", owl_test::lettered_help_pages(14));
  auto& shots = owl_test::install<owl_test::ScreenShots>("<A-h>x<Esc>");
  screen::Keys k;
  screen::Screen s(k);
  EXPECT_THROW(startup::run_file_selector(s, *block_), platform::ProgramExit);
  ASSERT_EQ(shots.seen.size(), 3u);
  EXPECT_EQ(shots.seen[1].row(10, 0, 5), "LLLLL");  // page 11
  EXPECT_NE(shots.seen[2].row(2, 0, 80).find("*** SELECT A REVIEW ***"), std::string::npos);
}

TEST_F(FileSelectorTest, ListsTheReportsOfTheModuleSorted) {
  const auto list = startup::list_reports(*block_);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "ADAMS");
  EXPECT_EQ(list[2].name, "SMITH");
  EXPECT_EQ(list[0].date.size(), 8u);
  EXPECT_EQ(list[0].time.size(), 5u);
}

TEST_F(FileSelectorTest, KeysChooseCreateOrLeave) {
  struct Case {
    const char* keys;
    const char* command;
    const char* message;
  };
  const Case cases[] = {
      {"<Enter>", "C:\\PROGRAMS\\OWL.EXE ADAMS.OWL", "Loading Form Program..."},
      {"<Down><Down><Enter>", "C:\\PROGRAMS\\OWL.EXE SMITH.OWL", "Loading Form Program..."},
      {"<End><Down><Up><Enter>", "C:\\PROGRAMS\\OWL.EXE JONES.OWL", "Loading Form Program..."},
      {"brown_2<Enter>", "C:\\PROGRAMS\\OWL.EXE BROWN_2.OWL", "Loading Form Program..."},
      {"jo<Enter>", "C:\\PROGRAMS\\OWL.EXE JO.OWL", "Loading Form Program..."},  // a typed name is taken as typed
      {"ab;rm<BS><BS><Enter>", "C:\\PROGRAMS\\OWL.EXE AB.OWL", "Loading Form Program..."},  // ';' refused
      {"toolongname<Enter>", "C:\\PROGRAMS\\OWL.EXE TOOLONGN.OWL", "Loading Form Program..."},
      {"xy<Esc><Esc>", "", ""},
  };
  for (const auto& c : cases) {
    startup::write_command("");
    const auto [exit, command] = run(c.keys);
    EXPECT_EQ(exit.code, 0) << c.keys;
    EXPECT_EQ(exit.message, c.message) << c.keys;
    EXPECT_EQ(command, c.command) << c.keys;
  }
}

TEST_F(FileSelectorTest, AnEmptyDirectoryInvitesANewName) {
  for (const auto& e : fs::directory_iterator(root_ / "DATA")) fs::remove(e.path());
  auto& h = platform::install_headless("<Enter>");
  screen::Keys k;
  screen::Screen s(k);
  EXPECT_THROW(startup::run_file_selector(s, *block_), platform::ProgramExit);  // out of keys after the beep
  EXPECT_EQ(h.bells(), 1);
  EXPECT_NE(platform::dump_text(platform::video()).find("No reviews yet"), std::string::npos);
}

TEST(ReportNames, OnlyPlainDosNamesPass) {
  const std::pair<const char*, bool> cases[] = {
      {"SMITH.OWL", true}, {"smith.owl", true},  {"A-1_B.OWL", true},   {"12345678.OWL", true},
      {"123456789.OWL", false}, {".OWL", false}, {"SMITH", false},      {"SMITH.OWK", false},
      {"SM TH.OWL", false},     {"A;B.OWL", false}, {"..\\X.OWL", false}, {"X.OWL.OWL", false},
      {"$(X).OWL", false},      {"C:X.OWL", false},
  };
  for (auto [name, ok] : cases) EXPECT_EQ(form::is_plain_file_name(name, "OWL"), ok) << name;
  EXPECT_TRUE(form::is_plain_file_name("QUEUE.Q", ""));
  EXPECT_FALSE(form::is_plain_file_name("QUEUE.QUEU", ""));
}

}  // namespace
