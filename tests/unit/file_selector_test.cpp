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

TEST_F(FileSelectorTest, ADeviceNameIsRefusedWithTheFormProgramsMessage) {
  auto& rec = owl_test::install<owl_test::ScreenRecorder>("prn<Enter>t<Enter>", owl_test::rows_text({24}));
  screen::Keys k;
  screen::Screen s(k);
  startup::write_command("");
  EXPECT_THROW(startup::run_file_selector(s, *block_), platform::ProgramExit);
  EXPECT_EQ(startup::read_command(), "C:\\PROGRAMS\\OWL.EXE PRNT.OWL");
  ASSERT_EQ(rec.seen.size(), 6u);
  EXPECT_TRUE(rec.seen[4].starts_with(" Not a report name: \"PRN.OWL\" (PRN is the name of a device) "));
  EXPECT_TRUE(rec.seen[5].starts_with(" \u2191\u2193 select")) << "gone at the next key: " << rec.seen[5];
}

// A review with unsaved work kept when its terminal went away is marked;
// one that was never saved is listed by that work.
TEST_F(FileSelectorTest, ReviewsWithARecoveryCopyAreMarked) {
  root_.write("DATA/SMITH.OWR", "x");
  root_.write("DATA/NEWONE.OWR", "x");
  const auto list = startup::list_reports(*block_);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2].name, "NEWONE");
  for (const auto& r : list) EXPECT_EQ(r.recovery, r.name == "SMITH" || r.name == "NEWONE") << r.name;
  platform::install_headless("");
  screen::Keys k;
  screen::Screen s(k);
  EXPECT_THROW(startup::run_file_selector(s, *block_), platform::ProgramExit);
  // The mark stands in the cell before the name.
  EXPECT_EQ(owl_test::cells(8, 23, 10), "*NEWONE   ");
  EXPECT_EQ(owl_test::cells(7, 23, 10), " JONES    ");
  EXPECT_EQ(owl_test::cells(9, 23, 10), "*SMITH    ");
  EXPECT_NE(platform::row_text(platform::video(), 21).find("* unsaved work kept when the program was cut off"),
            std::string::npos);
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
      // DOS opens the device whatever the extension: no review can live there.
      {"PRN.OWL", false},       {"nul.owl", false},  {"CON.OWL", false},    {"AUX.OWL", false},
      {"LPT1.OWL", false},      {"LPT3.OWL", false}, {"COM1.OWL", false},   {"com2.OWL", false},
      {"PRNT.OWL", true},       {"LPT4.OWL", true},  {"CONS.OWL", true},
  };
  for (auto [name, ok] : cases) EXPECT_EQ(form::is_plain_file_name(name, "OWL"), ok) << name;
  EXPECT_FALSE(form::is_plain_file_name("PRN.Q", ""));
  EXPECT_TRUE(form::could_begin_plain_base_name("PRN"));  // on its way to PRNT
  EXPECT_TRUE(form::is_plain_file_name("QUEUE.Q", ""));
  EXPECT_FALSE(form::is_plain_file_name("QUEUE.QUEU", ""));
}

}  // namespace
