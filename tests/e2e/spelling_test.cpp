// Spelling as a new user meets it, in a real terminal under the launcher: a
// misspelt name underlined as it is typed, Alt-S putting it right and
// adding a word to the installation's list, and an installation set to a
// dictionary that is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/install.h"
#include "support/e2e_steps.h"
#include "support/test_drive.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using owl_test::TmuxSession;

// Each test gets a fresh installation in its own temporary directory and drives one terminal
// session. The checks read the screen twice over, as text for the letters and as cells for the
// underlining.
class SpellingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    OWL_REQUIRE_TMUX();
    ASSERT_TRUE(launcher::init_installation(home_, OWL_BIN_DIR).ok);
  }
  TmuxSession start_review() const {
    return TmuxSession({.command = {std::string(OWL_BIN_DIR) + "/trove", "OWL", "SMITH.OWL", "create"},
                        .env = {{"TROVE_HOME", home_.string()}, {"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}},
                        .working_directory = fs::temp_directory_path().string()});
  }
  // The cells of the borrower's value on its row.
  static std::vector<owl_test::TmuxCell> borrower(const TmuxSession& s, std::string& text) {
    // The label is searched for because its row isn't fixed. The text starts 10 bytes after the
    // label's start, nine for "Borrower:" and one for the space; the cells are cut by screen
    // column instead, 12 of them. With no such row the result is empty and text keeps its earlier
    // value.
    const auto rows = s.capture();
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (rows[r].find("Borrower:") != std::string::npos) {
        auto cells = s.capture_cells()[r];
        cells.erase(cells.begin(), cells.begin() + 12);
        text = rows[r].substr(rows[r].find("Borrower:") + 10);
        return cells;
      }
    return {};
  }
  static void leave(TmuxSession& s) {
    owl_test::leave_form(s);
    owl_test::leave_suite(s);
  }
  static std::string underlined(const std::vector<owl_test::TmuxCell>& cells, std::size_t n) {
    std::string s;
    // Stops at the shorter of n and the cells, so an empty row gives an empty string, which can't
    // equal a mask of n characters, and a waiting caller polls again.
    for (std::size_t i = 0; i < n && i < cells.size(); ++i) s += cells[i].underline ? '^' : ' ';
    return s;
  }

  // Must stay above home_, which is built from it.
  owl_test::TempDir tmp_{"e2e-spell"};
  const fs::path home_ = tmp_ / "home";
};

TEST_F(SpellingE2E, AMisspeltNameIsUnderlinedAndAltSPutsItRight) {
  if (!fs::exists("/usr/share/hunspell/en_US.dic")) GTEST_SKIP() << "hunspell-en-us is not installed";
  TmuxSession s = start_review();
  ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  // The borrower is the second field; waiting for A-1-2 keeps the name out of the first.
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-2")) << s.screen();
  s.send_text("Jon Smiht Qwertyx and sons");
  std::string text;
  // One character per letter typed: 4 blanks for "Jon ", 5 marks for Smiht, a blank, 7 marks for
  // Qwertyx, 9 blanks for " and sons", 26 in all.
  const std::string marks = "    ^^^^^ ^^^^^^^" + std::string(9, ' ');
  ASSERT_TRUE(s.wait_until([&] { return underlined(borrower(s, text), 26) == marks; }))
      << underlined(borrower(s, text), 26) << "\n" << s.screen();

  s.send_keys({"Home", "M-s"});
  ASSERT_TRUE(s.wait_for("Not in the dictionary: Smiht")) << s.screen();
  ASSERT_TRUE(s.wait_for("1 Smith")) << s.screen();
  s.send_keys({"1"});
  ASSERT_TRUE(s.wait_for("Not in the dictionary: Qwertyx")) << s.screen();
  s.send_keys({"a"});
  ASSERT_TRUE(s.wait_for("The field is checked to its end.")) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_gone("The field is checked")) << s.screen();
  EXPECT_TRUE(s.wait_until([&] { return underlined(borrower(s, text), 26) == std::string(26, ' '); }))
      << underlined(borrower(s, text), 26);
  // The last poll above filled text. Smith is as long as Smiht, so the name still takes 26
  // characters.
  EXPECT_EQ(text.substr(0, 26), "Jon Smith Qwertyx and sons");
  // The word went into the installation's own list, for every reviewer.
  const std::string words = owl_test::slurp(home_ / "DOCS" / "WORDS.TXT");
  EXPECT_NE(words.find("\nQwertyx\n"), std::string::npos);
  // A word this test never typed: adding Qwertyx must leave the list's other entries in place.
  EXPECT_NE(words.find("\ncomparables\n"), std::string::npos);
  leave(s);
}

TEST_F(SpellingE2E, ADictionaryThatIsNotInstalledIsNamedWithItsPackage) {
  std::string ini = owl_test::slurp(home_ / "TROVE.INI");
  const auto at = ini.find("language = en_US");
  ASSERT_NE(at, std::string::npos);
  // 16 is the length of "language = en_US".
  ini.replace(at, 16, "language = xx_XX");
  owl_test::write_file(home_ / "TROVE.INI", ini);
  TmuxSession s = start_review();
  ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-2")) << s.screen();
  s.send_text("Jon Smiht");
  std::string text;
  // No underline is expected, so the wait is for the typed name itself.
  ASSERT_TRUE(s.wait_until([&] {
    borrower(s, text);
    return text.rfind("Jon Smiht", 0) == 0;
  })) << s.screen();
  // Nine blanks also prove the row was found, since a missing one gives an empty string.
  EXPECT_EQ(underlined(borrower(s, text), 9), "         ");
  s.send_keys({"M-s"});
  ASSERT_TRUE(s.wait_for("No dictionary for xx_XX: install the package")) << s.screen();
  EXPECT_TRUE(s.wait_for("hunspell-xx.")) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_gone("No dictionary")) << s.screen();
  borrower(s, text);
  EXPECT_EQ(text.substr(0, 9), "Jon Smiht");
  leave(s);
  // The list may be absent; if it exists, it mustn't hold the misspelt name.
  EXPECT_FALSE(fs::exists(home_ / "DOCS" / "WORDS.TXT") && owl_test::slurp(home_ / "DOCS" / "WORDS.TXT").find("Smiht") != std::string::npos);
}

}  // namespace
