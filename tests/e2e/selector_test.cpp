// The file selector in a real terminal over a directory of generated
// reviews: the borrower and address columns, the search with /, the order
// by date, Esc ending the search, and RETURN opening the review found; and
// its marks as another reviewer opens a review and is cut off in it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/processes.h"
#include "support/second_user.h"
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

// Two reviewers, each in a terminal of their own (the second as another
// user where the tests run as root): the first one's selector, waiting for
// a key, shows the second opening a review and being cut off in it, and
// says on the line under the list what each mark means.
TEST_F(SelectorE2E, MarksChangeWhileTheSelectorWaitsAsAnotherReviewerWorks) {
  owl_test::write_file(home_ / "DATA" / "ADAMS.OWL", owl_test::report_bytes({"Q-7", "MARY ADAMS", "1 OAK LANE"}));
  std::vector<std::string> as_second;
  if (const auto other = owl_test::second_user()) {
    // A shared installation: the reviewers' group may write its reviews.
    ASSERT_EQ(::chown((home_ / "DATA").c_str(), 0, other->gid), 0);
    fs::permissions(home_ / "DATA", fs::perms::group_all | fs::perms::set_gid, fs::perm_options::add);
    as_second = {"setpriv", "--reuid=" + std::to_string(other->uid), "--regid=" + std::to_string(other->gid),
                 "--clear-groups"};
  }
  auto a = start();
  ASSERT_TRUE(a.wait_for("MARY ADAMS")) << a.screen();
  const auto row_of_adams = [&] { return a.capture()[6]; };
  ASSERT_NE(row_of_adams().find("ADAMS"), std::string::npos) << a.screen();

  std::vector<std::string> command = as_second;
  for (const std::string& w : {kBin + "/trove", std::string("--home"), home_.string(), std::string("OWL"),
                               std::string("ADAMS.OWL")})
    command.push_back(w);
  auto b = run(command);
  ASSERT_TRUE(b.wait_for("Please Make a Selection")) << b.screen();
  // No key in the first reviewer's terminal: the mark comes as the review is taken.
  ASSERT_TRUE(a.wait_until([&] { return row_of_adams().find("!ADAMS") != std::string::npos; })) << a.screen();
  a.send_text("ad");  // the highlight on ADAMS
  ASSERT_TRUE(a.wait_for("! ADAMS is open elsewhere (by ")) << a.screen();
  if (!as_second.empty()) {
    EXPECT_NE(a.screen().find("(by owl-second on "), std::string::npos) << a.screen();
  }

  b.send_keys({"a"});
  ASSERT_TRUE(b.wait_for("A-1-1")) << b.screen();
  b.send_text("Q-77");
  ::kill(owl_test::child_of(b.pid()), SIGHUP);
  ASSERT_TRUE(b.wait_for("was ended by signal 1")) << b.screen();
  ASSERT_TRUE(fs::exists(home_ / "DATA" / "ADAMS.OWR"));
  // Held no more, and its unsaved work kept: the other mark, and its words.
  ASSERT_TRUE(a.wait_until([&] { return row_of_adams().find("*ADAMS") != std::string::npos; })) << a.screen();
  EXPECT_TRUE(a.wait_for("* Unsaved work of ADAMS was kept when the program was cut off: open it")) << a.screen();
  EXPECT_EQ(a.screen().find("open elsewhere"), std::string::npos) << a.screen();
  b.send_keys({"Enter"});
  a.send_keys({"Escape"});  // the name typed goes first
  owl_test::leave_suite(a);
}

}  // namespace
