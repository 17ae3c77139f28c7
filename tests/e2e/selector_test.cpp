// The file selector in a real terminal over a directory of generated
// reviews: the borrower and address columns, the search with /, the order
// by date, Esc ending the search, and RETURN opening the review found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_drive.h"
#include "support/test_report.h"
#include "support/e2e_steps.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using owl_test::TmuxSession;

const std::string kBin = OWL_BIN_DIR;

class SelectorE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    OWL_REQUIRE_TMUX();
    {
      auto init = run({kBin + "/trove", "init", home_.string()});
      ASSERT_EQ(init.wait_until_exit(), 0) << init.screen();
    }
    static const char* const kStreets[] = {"MAIN STREET", "ELM ROAD", "PINE COURT"};
    for (int i = 0; i < 40; ++i) {
      const std::string n = std::to_string(100 + i);
      owl_test::write_file(home_ / "DATA" / ("R" + n + ".OWL"),
                           owl_test::report_bytes({"Q-" + n, "BORROWER " + n, n + " " + kStreets[i % 3]}));
    }
    owl_test::write_file(home_ / "DATA" / "WEST.OWL", owl_test::report_bytes({"Q-9", "Ann Westfield", "12 Oak Street"}));
    owl_test::write_file(home_ / "DATA" / "OAKES.OWL", owl_test::report_bytes({"Q-8", "JOHN OAKES", "3 ELM ROAD"}));
    owl_test::write_file(home_ / "DATA" / "DAMAGED.OWL", "OWL:");
  }

  static TmuxSession run(std::vector<std::string> command) {
    return TmuxSession({.command = std::move(command),
                        .env = {{"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}},
                        .working_directory = fs::temp_directory_path().string()});
  }
  TmuxSession start() { return run({kBin + "/trove", "--home", home_.string()}); }
  // The names listed, top to bottom.
  static std::vector<std::string> names(const TmuxSession& s) {
    std::vector<std::string> out;
    const auto rows = s.capture();
    for (std::size_t r = 6; r <= 18 && r < rows.size(); ++r) {
      // Rows start with the box's side, a character of three bytes.
      std::string name = rows[r].size() > 12 ? rows[r].substr(4, 8) : "";
      name.erase(name.find_last_not_of(' ') + 1);
      if (!name.empty()) out.push_back(name);
    }
    return out;
  }

  owl_test::TempDir tmp_{"e2e-selector"};
  const fs::path home_ = tmp_ / "home";
};

using Names = std::vector<std::string>;

TEST_F(SelectorE2E, SlashNarrowsTheListAndEscGivesItBack) {
  auto s = start();
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  ASSERT_TRUE(s.wait_for("BORROWER 100")) << s.screen();
  EXPECT_NE(s.screen().find("100 MAIN STREET"), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find("TAB sort: name"), std::string::npos) << s.screen();
  EXPECT_EQ(names(s).front(), "DAMAGED");  // listed, with blank fields

  // By borrower and by address, case ignored.
  s.send_keys({"/"});
  ASSERT_TRUE(s.wait_for("Search:")) << s.screen();
  s.send_text("oak");
  ASSERT_TRUE(s.wait_until([&] { return names(s) == Names{"OAKES", "WEST"}; })) << s.screen();
  EXPECT_NE(s.screen().find("ESC end the search"), std::string::npos) << s.screen();
  // The first match is highlighted: its row has a colour the others lack.
  const auto cells = s.capture_cells();
  EXPECT_NE(cells[6][5].bg, cells[7][5].bg) << s.screen();

  // Narrower, then none, then wider again.
  s.send_text("es");
  ASSERT_TRUE(s.wait_until([&] { return names(s) == Names{"OAKES"}; })) << s.screen();
  s.send_text("x");
  ASSERT_TRUE(s.wait_for("No review contains \"oakesx\".")) << s.screen();
  s.send_keys({"BSpace", "BSpace", "BSpace"});
  ASSERT_TRUE(s.wait_until([&] { return names(s) == Names{"OAKES", "WEST"}; })) << s.screen();

  // Esc gives the whole list back; a second Esc would leave.
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for("New review name:")) << s.screen();
  ASSERT_TRUE(s.wait_until([&] { return names(s).size() == 13; })) << s.screen();
  EXPECT_EQ(names(s).front(), "DAMAGED");

  // An order number, and RETURN opens the review found.
  s.send_keys({"/"});
  ASSERT_TRUE(s.wait_for("Search:")) << s.screen();
  s.send_text("q-137");
  ASSERT_TRUE(s.wait_until([&] { return names(s) == Names{"R137"}; })) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_keys({"a"});
  ASSERT_TRUE(s.wait_for("BORROWER 137")) << s.screen();
  owl_test::leave_form(s);
  owl_test::leave_suite(s);
}

TEST_F(SelectorE2E, TabSortsByDateNewestFirst) {
  fs::last_write_time(home_ / "DATA" / "R120.OWL", fs::file_time_type::clock::now() + std::chrono::hours(1));
  auto s = start();
  ASSERT_TRUE(s.wait_for("TAB sort: name")) << s.screen();
  s.send_keys({"Tab"});
  ASSERT_TRUE(s.wait_for("TAB sort: date")) << s.screen();
  ASSERT_TRUE(s.wait_until([&] { return !names(s).empty() && names(s).front() == "R120"; })) << s.screen();
  s.send_keys({"Tab"});
  ASSERT_TRUE(s.wait_for("TAB sort: name")) << s.screen();
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
}

}  // namespace
