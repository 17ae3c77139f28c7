// The file selector stand-in: listing, choosing, creating, leaving; the
// borrower and address columns, the order by name or date, the search.
#include "startup/file_selector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "form/report_name.h"
#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "startup/environment.h"
#include "support/other_station.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_report.h"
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
    return run_on_back_end();
  }
  // Runs the selector on the back end installed.
  std::pair<platform::ProgramExit, std::string> run_on_back_end() {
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

// A click on a review highlights it; a click on the highlighted one opens
// it (so a double click opens a review). Clicks beside the list do nothing.
TEST_F(FileSelectorTest, AClickHighlightsAReviewAndASecondClickOpensIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"<Click 8 5><Click 8 5>", "C:\\PROGRAMS\\OWL.EXE SMITH.OWL"},
      {"<Click 7 30><Enter>", "C:\\PROGRAMS\\OWL.EXE JONES.OWL"},
      {"<Click 6 5>", "C:\\PROGRAMS\\OWL.EXE ADAMS.OWL"},
      {"<Click 9 5><Click 4 5><Click 7 78><Click 20 40><Enter>", "C:\\PROGRAMS\\OWL.EXE ADAMS.OWL"},
  };
  for (const auto& [keys, command] : cases) {
    startup::write_command("");
    EXPECT_EQ(run(keys).second, command) << keys;
  }
}

// The wheel scrolls a long list three rows a turn; the highlight stays on
// the screen.
TEST_F(FileSelectorTest, TheWheelScrollsTheList) {
  for (int i = 1; i <= 20; ++i) root_.write(fs::path("DATA") / ("R" + std::to_string(100 + i) + ".OWL"), "x");
  // ADAMS, JONES, R101 ... R120, SMITH: 23 reviews, 13 rows.
  EXPECT_EQ(run("<WheelDown><Enter>").second, "C:\\PROGRAMS\\OWL.EXE R102.OWL");
  EXPECT_EQ(run("<WheelDown><WheelDown><WheelDown><WheelDown><WheelUp><Click 6 5><Enter>").second,
            "C:\\PROGRAMS\\OWL.EXE R106.OWL");
  EXPECT_EQ(run("<End><WheelUp><Enter>").second, "C:\\PROGRAMS\\OWL.EXE R118.OWL");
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
  EXPECT_EQ(owl_test::cells(8, 1, 10), "*NEWONE   ");
  EXPECT_EQ(owl_test::cells(7, 1, 10), " JONES    ");
  EXPECT_EQ(owl_test::cells(9, 1, 10), "*SMITH    ");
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

// Reviews with their first values and their ages, and what the selector
// showed at each wait for a key.
class SelectorListTest : public FileSelectorTest {
 protected:
  void SetUp() override {
    FileSelectorTest::SetUp();
    review("ADAMS", {"Q-1001", "MARY ADAMS", "12 OAK STREET"}, 200);
    review("JONES", {"Q-2002", "ROBERT JONES", "7 ELM ROAD"}, 10);
    review("SMITH", {"Q-3003", "Pat Oakley", "99 Birch Lane"}, 400);
    root_.write("DATA/BROKEN.OWL", std::string("OWL:\0", 5));  // damaged: listed with blank fields
    age("BROKEN", 100);
  }
  void review(const std::string& name, std::initializer_list<std::string_view> values, int days_old) {
    root_.write("DATA/" + name + ".OWL", owl_test::report_bytes(values));
    age(name, days_old);
  }
  void age(const std::string& name, int days_old) {
    fs::last_write_time(root_ / "DATA" / (name + ".OWL"),
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * days_old));
  }

  // Runs the selector on the keys, keeping the screen at every wait.
  std::pair<platform::ProgramExit, std::string> run_watched(const char* keys) {
    shots_ = &owl_test::install<owl_test::ScreenShots>(keys);
    return run_on_back_end();
  }
  // The names listed on the n-th screen, top to bottom.
  std::vector<std::string> names(std::size_t n) const {
    std::vector<std::string> out;
    for (int row = 6; row <= 18; ++row) {
      std::string name = shots_->seen.at(n).row(row, 2, 8);
      name.erase(name.find_last_not_of(' ') + 1);
      if (!name.empty()) out.push_back(name);
    }
    return out;
  }
  std::string row(std::size_t n, int r) const { return shots_->seen.at(n).row(r); }

  owl_test::ScreenShots* shots_ = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(SelectorListTest, EachReviewShowsItsBorrowerAddressAndDateInColumns) {
  run_watched("");
  EXPECT_EQ(row(0, 4).substr(2, 76),
            "REVIEW    BORROWER                PROPERTY ADDRESS          DATE      TIME  ");
  const auto& r = startup::list_reports(*block_);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].name, "ADAMS");
  EXPECT_EQ(row(0, 6).substr(1, 77), " ADAMS     MARY ADAMS              12 OAK STREET             " + r[0].date + "  " +
                                         r[0].time + " ");
  EXPECT_EQ(row(0, 6).substr(1, 77), startup::selector_row(r[0]));
  EXPECT_EQ(r[0].order_number, "Q-1001");
  EXPECT_EQ(names(0), (Names{"ADAMS", "BROKEN", "JONES", "SMITH"}));
  EXPECT_EQ(row(0, 7).substr(10, 50), std::string(50, ' '));  // the damaged report: no borrower, no address
  EXPECT_EQ(row(0, 7).substr(62, 8), r[1].date);
}

TEST_F(SelectorListTest, LongBorrowersAndAddressesAreCutToTheirColumns) {
  review("LONG", {"Q-9", std::string(76, 'B'), std::string(31, 'A')}, 1);
  run_watched("");
  const std::string line = row(0, 9);  // after ADAMS, BROKEN, JONES
  EXPECT_EQ(line.substr(2, 10), "LONG      ");
  EXPECT_EQ(line.substr(12, 24), std::string(22, 'B') + "  ");
  EXPECT_EQ(line.substr(36, 26), std::string(24, 'A') + "  ");
}

TEST_F(SelectorListTest, TabTogglesTheOrderBetweenNameAndNewestFirst) {
  run_watched("<Down><Tab><Tab>");
  EXPECT_EQ(names(0), (Names{"ADAMS", "BROKEN", "JONES", "SMITH"}));
  EXPECT_NE(row(0, 24).find("TAB sort: name"), std::string::npos) << row(0, 24);
  EXPECT_EQ(names(2), (Names{"JONES", "BROKEN", "ADAMS", "SMITH"}));
  EXPECT_NE(row(2, 24).find("TAB sort: date"), std::string::npos) << row(2, 24);
  EXPECT_EQ(names(3), names(0));
  EXPECT_NE(row(3, 24).find("TAB sort: name"), std::string::npos);
}

TEST_F(SelectorListTest, TheHighlightStaysOnItsReviewWhenTheOrderChanges) {
  // BROKEN is second in both orders; JONES goes from third to first.
  const auto [exit, command] = run_watched("<Down><Down><Tab><Enter>");
  EXPECT_EQ(command, "C:\\PROGRAMS\\OWL.EXE JONES.OWL");
  // In the order by date, Down from the top goes to the next newest.
  EXPECT_EQ(run_watched("<Tab><Home><Down><Enter>").second, "C:\\PROGRAMS\\OWL.EXE BROKEN.OWL");
}

TEST_F(SelectorListTest, SlashNarrowsToNameBorrowerAddressOrOrderNumberCaseIgnored) {
  struct Case {
    const char* keys;
    Names listed;
  };
  const Case cases[] = {
      {"/oak", {"ADAMS", "SMITH"}},  // ADAMS by its address, SMITH by its borrower "Pat Oakley"
      {"/OAK", {"ADAMS", "SMITH"}},
      {"/q-2002", {"JONES"}},        // the order number
      {"/bro", {"BROKEN"}},          // the name
      {"/birch l", {"SMITH"}},       // blanks are part of the text
      {"/adams", {"ADAMS"}},         // name and borrower: listed once
      {"/zzz", {}},
      {"/oakz<BS>", {"ADAMS", "SMITH"}},
  };
  for (const auto& c : cases) {
    run_watched(c.keys);
    const std::size_t last = shots_->seen.size() - 1;
    EXPECT_EQ(names(last), c.listed) << c.keys;
    EXPECT_NE(row(last, 20).find("Search:"), std::string::npos) << c.keys;
  }
  // The PC's accented letters in either case: é finds DUPRÉ.
  review("DUPRE", {"Q-4004", "REN\x90 DUPR\x90", "1 RUE"}, 5);
  for (const char* keys : {"/dupr\xC3\xA9", "/DUPR\xC3\x89"}) {
    run_watched(keys);
    EXPECT_EQ(names(shots_->seen.size() - 1), Names{"DUPRE"}) << keys;
  }
  run_watched("/ren d");
  EXPECT_EQ(names(shots_->seen.size() - 1), Names{}) << "an e is no \x82";
  run_watched("/zzz");
  EXPECT_NE(row(4, 8).find("No review contains \"zzz\"."), std::string::npos) << row(4, 8);
  EXPECT_NE(row(4, 24).find("ESC end the search"), std::string::npos) << row(4, 24);
}

TEST_F(SelectorListTest, ReturnInASearchOpensTheHighlightedMatch) {
  EXPECT_EQ(run_watched("/oak<Enter>").second, "C:\\PROGRAMS\\OWL.EXE ADAMS.OWL");
  EXPECT_EQ(run_watched("/oak<Down><Enter>").second, "C:\\PROGRAMS\\OWL.EXE SMITH.OWL");
  // Letters go to the search, not to a new name; nothing matches, nothing opens.
  startup::write_command("");
  const auto [exit, command] = run_watched("/zzz<Enter>");
  EXPECT_EQ(exit.code, platform::kOutOfKeysExitCode);  // still there after the beep
  EXPECT_EQ(shots_->bells(), 1);
  EXPECT_EQ(command, "");
}

TEST_F(SelectorListTest, EscEndsTheSearchOnTheReviewFoundAndASecondEscLeaves) {
  // The first Esc gives the whole list back with the highlight where the
  // search left it: RETURN opens that review.
  const auto [exit, command] = run_watched("/elm<Esc><Enter>");
  EXPECT_EQ(command, "C:\\PROGRAMS\\OWL.EXE JONES.OWL");
  EXPECT_EQ(names(5), (Names{"ADAMS", "BROKEN", "JONES", "SMITH"}));
  EXPECT_NE(row(5, 20).find("New review name:"), std::string::npos);
  startup::write_command("");
  const auto [left, nothing] = run_watched("/elm<Esc><Esc>");
  EXPECT_EQ(left.code, 0);
  EXPECT_EQ(left.message, "");
  EXPECT_EQ(nothing, "");
  // A name typed before the search comes back after it.
  EXPECT_EQ(run_watched("new/x<Esc>1<Enter>").second, "C:\\PROGRAMS\\OWL.EXE NEW1.OWL");
}

TEST_F(SelectorListTest, TheSearchKeepsTheOrderAndTheOrderKeepsTheSearch) {
  run_watched("<Tab>/q-<Tab>");
  // Every order number but the damaged report's: newest first, then by name.
  EXPECT_EQ(names(4), (Names{"JONES", "ADAMS", "SMITH"}));
  EXPECT_EQ(names(5), (Names{"ADAMS", "JONES", "SMITH"}));
  run_watched("/ada<Esc>");
  EXPECT_EQ(names(4), (Names{"ADAMS"}));
  EXPECT_EQ(names(5).size(), 4u);
}

TEST_F(SelectorListTest, AReviewOpenElsewhereIsMarkedWithWhoHasIt) {
  // JONES is open in another program; NEWONE is being written there for
  // the first time; SMITH's holder has died.
  owl_test::OtherStation other([] {
    platform::dos::hold_file("C:\\DATA\\JONES.OWL");
    platform::dos::hold_file("C:\\DATA\\NEWONE.OWL");
  });
  { owl_test::OtherStation died([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); }); }
  const auto held = platform::dos::held_elsewhere("C:\\DATA\\JONES.OWL");
  ASSERT_TRUE(held);
  const std::string who = held->user + " on " + held->host + " since " + held->since;

  const auto list = startup::list_reports(*block_);
  std::vector<std::pair<std::string, std::string>> marks;
  for (const auto& r : list) marks.emplace_back(r.name, r.held_by);
  EXPECT_EQ(marks, (std::vector<std::pair<std::string, std::string>>{
                       {"ADAMS", ""}, {"BROKEN", ""}, {"JONES", who}, {"NEWONE", who}, {"SMITH", ""}}));

  run_watched("<Down><Down>");
  EXPECT_EQ(row(0, 8).substr(1, 7), "!JONES ");
  EXPECT_EQ(row(0, 9).substr(1, 7), "!NEWONE");
  EXPECT_EQ(row(0, 10).substr(1, 7), " SMITH ");
  EXPECT_EQ(row(0, 23).find("open elsewhere"), std::string::npos) << "ADAMS is highlighted";
  EXPECT_EQ(row(2, 23).substr(1, 78), ("! JONES is open elsewhere (by " + who + ")") + std::string(78 - 31 - who.size(), ' '));
  // Let go while the selector waits: the mark goes with the next key.
  shots_ = &owl_test::install<owl_test::ScreenShots>("<Down><Down>");
  const auto take = shots_->on_wait;
  shots_->on_wait = [&, take] {
    take();
    if (shots_->waits() == 2) other.end();
  };
  run_on_back_end();
  EXPECT_EQ(row(1, 8).substr(1, 7), "!JONES ");
  EXPECT_EQ(row(2, 8).substr(1, 7), " JONES ");
  EXPECT_EQ(row(2, 23).find("open elsewhere"), std::string::npos);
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
