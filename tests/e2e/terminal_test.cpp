// The programs on the terminals people use, under the launcher in tmux: a
// byte that does not decode, a terminal of 80 x 24, terminals without
// colours, pastes (between the bracketed-paste markers, and tmux's own) and
// clicks sent as the terminal's mouse reports (SGR).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "support/processes.h"
#include "support/test_drive.h"
#include "support/e2e_steps.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using owl_test::TmuxOptions;
using owl_test::TmuxSession;

// What a terminal sends for a paste of the text, and for a click of the left
// button on a cell (row and column from 0): the press and the release.
std::string pasted(std::string_view text) { return "\x1b[200~" + std::string(text) + "\x1b[201~"; }
std::string click(int row, int col) {
  const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
  return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

// A terminal type as a test's name: its letters and digits.
std::string term_name(const ::testing::TestParamInfo<const char*>& p) {
  std::string n;
  for (const char* c = p.param; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
  return n;
}

class TerminalE2E : public ::testing::Test {
 protected:
  void SetUp() override { OWL_REQUIRE_TMUX(); }

  // The suite from a new installation; term, when given, is the terminal
  // type the launcher is started with.
  TmuxOptions suite(const std::string& term = "", int width = 80, int height = 25) const {
    TmuxOptions o;
    o.command = {std::string(OWL_BIN_DIR) + "/trove"};
    if (!term.empty()) o.command.insert(o.command.begin(), {"/usr/bin/env", "TERM=" + term});
    o.env = {{"TROVE_HOME", home_.string()}, {"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}};
    o.working_directory = fs::temp_directory_path().string();
    o.width = width;
    o.height = height;
    return o;
  }
  std::string report() const { return owl_test::slurp(home_ / "DATA" / "SMITH.OWL"); }
  // Opens (or starts) the review SMITH from the file selector.
  static void open_smith(TmuxSession& s) {
    ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
    s.send_text("smith");
    s.send_keys({"Enter"});
    ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  }
  // The row of the screen that holds the text, and whether that text shows
  // in reverse video (every cell of it).
  static bool shown_in_reverse(const TmuxSession& s, const std::string& text) {
    const auto rows = s.capture();
    const auto cells = s.capture_cells();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto at = rows[r].find(text);
      if (at == std::string::npos) continue;
      // Columns count characters, not bytes: the rows hold box characters.
      std::size_t col = 0;
      for (std::size_t i = 0; i < at; ++i)
        if ((static_cast<unsigned char>(rows[r][i]) & 0xC0) != 0x80) ++col;
      for (std::size_t c = col; c < col + text.size(); ++c)
        if (!cells[r][c].reverse) return false;
      return true;
    }
    ADD_FAILURE() << "\"" << text << "\" is not on the screen\n" << s.screen();
    return false;
  }

  owl_test::TempDir tmp_{"e2e-terminal"};
  const fs::path home_ = tmp_ / "home";
};

// E9h (an accented letter from a Latin-1 terminal, or Alt as the eighth bit)
// in a UTF-8 terminal is dropped; the keys after it are typed and saved.
TEST_F(TerminalE2E, AByteThatDoesNotDecodeLosesNothingAfterIt) {
  TmuxSession s(suite());
  open_smith(s);
  s.send_bytes("AB\xE9" "CD");
  ASSERT_TRUE(s.wait_for("ABCD")) << s.screen();
  owl_test::leave_form(s);
  EXPECT_NE(report().find("ABCD"), std::string::npos);
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
}

// The usual window of 80 x 24: the notice says what is needed and what there
// is, and F3 leaves the program as F3 would (the review is saved); the next
// program's notice says what the one before said as it ended.
TEST_F(TerminalE2E, F3LeavesATerminalOfEightyByTwentyFour) {
  TmuxSession s(suite("", 80, 24));
  ASSERT_TRUE(s.wait_for("this one is 80 x 24.")) << s.screen();
  EXPECT_NE(s.screen().find("at least 80 x 25"), std::string::npos);
  EXPECT_NE(s.screen().find("press F3 to leave"), std::string::npos);
  s.resize(80, 25);
  open_smith(s);
  s.send_text("Q-77");
  ASSERT_TRUE(s.wait_for("Q-77")) << s.screen();

  s.resize(80, 24);
  ASSERT_TRUE(s.wait_for("this one is 80 x 24.")) << s.screen();
  s.send_text("zz");  // typed blind: not taken
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_until([&] { return report().find("Q-77") != std::string::npos; })) << "saved as F3 saves";
  EXPECT_EQ(report().find("Q-77zz"), std::string::npos);
  // The file selector's notice says what happened, which stood unseen.
  ASSERT_TRUE(s.wait_for("OWL.EXE has ended: Loading File Selector...")) << s.screen();
  EXPECT_NE(s.screen().find("this one is 80 x 24."), std::string::npos) << s.screen();
  // The file selector comes next, in the same small window: F3 leaves it too.
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for("SMITH")) << s.screen();
  s.resize(80, 24);
  ASSERT_TRUE(s.wait_for("this one is 80 x 24.")) << s.screen();
  s.send_keys({"F3"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
}

// Without colours each menu's current line shows in reverse video: the file
// selector's chosen row, the sections menu's highlight, the print menu's
// current item.
class MonochromeE2E : public TerminalE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(MonochromeE2E, EveryMenusCurrentLineShows) {
  TmuxSession s(suite(GetParam()));
  open_smith(s);
  owl_test::leave_form(s);
  ASSERT_TRUE(s.wait_for("SMITH")) << s.screen();
  EXPECT_TRUE(shown_in_reverse(s, "SMITH")) << "the chosen review";
  EXPECT_FALSE(shown_in_reverse(s, "PROPERTY ADDRESS")) << "the heading is plain";

  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_keys({"M-a"});
  ASSERT_TRUE(s.wait_for("ADDENDUM WRITER SECTIONS")) << s.screen();
  EXPECT_TRUE(shown_in_reverse(s, "1. <Beginning Addenda>")) << "the sections menu's highlight";
  EXPECT_FALSE(shown_in_reverse(s, "A. Legal Description"));
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_gone("ADDENDUM WRITER SECTIONS")) << s.screen();

  s.send_keys({"M-p"});
  ASSERT_TRUE(s.wait_for("MAIN PRINT-MENU")) << s.screen();
  EXPECT_TRUE(shown_in_reverse(s, "The whole review")) << "the print menu's current item";
  EXPECT_FALSE(shown_in_reverse(s, "Single page menu for above item A"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, MonochromeE2E, ::testing::Values("vt100", "xterm-mono"), term_name);

// Pastes and clicks on a terminal whose description knows the start of a
// mouse report (xterm-256color: ncurses hands it over as KEY_MOUSE) and on
// one whose description has the older report (tmux-256color).
class PasteMouseE2E : public TerminalE2E, public ::testing::WithParamInterface<const char*> {};

// A click on "Borrower:" moves there; a paste of a line with curly quotes,
// a dash, a tab and a line end arrives whole, each in its plain form, the
// line end a blank, the accented letter as the PC's; the review saves it.
TEST_P(PasteMouseE2E, APasteIntoAFieldTheMouseMovedTo) {
  TmuxSession s(suite(GetParam()));
  open_smith(s);
  s.send_bytes(click(7, 3));
  ASSERT_TRUE(s.wait_for("A-1-2")) << s.screen();
  s.send_bytes(pasted("The subject\xE2\x80\x99s \xE2\x80\x9Chouse\xE2\x80\x9D\t1990\xE2\x80\x93" "2000\r\nJos\xC3\xA9"));
  ASSERT_TRUE(s.wait_for("Borrower: The subject's \"house\" 1990-2000 Jos\xC3\xA9")) << s.screen();
  // A click on the City field, then typing: the click moved there.
  s.send_bytes(click(12, 9));
  ASSERT_TRUE(s.wait_for("A-1-4")) << s.screen();
  s.send_text("Reno");
  ASSERT_TRUE(s.wait_for("City: Reno")) << s.screen();
  owl_test::leave_form(s);
  const std::string saved = report();
  EXPECT_NE(saved.find("The subject's \"house\" 1990-2000 Jos\x82"), std::string::npos);
  EXPECT_NE(saved.find("Reno"), std::string::npos);
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
}

// On the selection screen a click on "<Alt> A - ADDENDUM" opens the sections
// menu and a click on a section opens it; a paste there keeps its lines
// (each line end a RETURN) and its tabs (to the stops every eight columns).
// tmux's own paste (paste-buffer -p) is bracketed: the program asked for it.
TEST_P(PasteMouseE2E, APasteIntoTheAddendumKeepsItsLinesAndTabs) {
  TmuxSession s(suite(GetParam()));
  open_smith(s);
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_bytes(click(24, 55));
  ASSERT_TRUE(s.wait_for("ADDENDUM WRITER SECTIONS")) << s.screen();
  s.send_bytes(click(14, 30));  // C. Site Comments
  ASSERT_TRUE(s.wait_for(" ADDENDUM ")) << s.screen();
  s.send_keys({"C-End"});
  s.send_bytes(pasted("\r\nName:\tJones\r\n\tindented \xE2\x80\x9Cquote\xE2\x80\x9D \xE2\x80\xA6"));
  ASSERT_TRUE(s.wait_for("indented \"quote\" ...")) << s.screen();
  EXPECT_NE(s.screen().find("\xE2\x94\x82Name:   Jones"), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find("\xE2\x94\x82        indented"), std::string::npos) << s.screen();

  // tmux pastes with the markers only where the program turned them on:
  // the line end stays in the addendum, not a key of its own.
  s.tmux({"set-buffer", "-b", "owl", "\nTab\there\nnext line"});
  s.tmux({"paste-buffer", "-p", "-b", "owl", "-t", "owl"});
  ASSERT_TRUE(s.wait_for("next line")) << s.screen();
  EXPECT_NE(s.screen().find("\xE2\x94\x82Tab     here"), std::string::npos) << s.screen();

  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("ADDENDUM WRITER SECTIONS")) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_gone("ADDENDUM WRITER SECTIONS")) << s.screen();
  s.send_keys({"F2"});  // saves the report and the addenda
  s.send_bytes(click(10, 30));  // C. Site
  ASSERT_TRUE(s.wait_for("C-1-1")) << s.screen();
  const std::string addenda = owl_test::slurp(home_ / "ADDENDA" / "SMITH.OWA");
  EXPECT_NE(addenda.find("Name:   Jones"), std::string::npos);
  EXPECT_NE(addenda.find("        indented \"quote\" ..."), std::string::npos);
  owl_test::leave_form(s);
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
}

// The terminal reports the mouse (SGR) and brackets pastes only while a
// program runs; after the suite has ended the pane has neither.
TEST_P(PasteMouseE2E, TheModesAreOnOnlyWhileAProgramRuns) {
  TmuxSession s(suite(GetParam()));
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  EXPECT_EQ(s.query("#{mouse_sgr_flag}"), "1");
  EXPECT_EQ(s.query("#{mouse_standard_flag}"), "1");
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
  EXPECT_EQ(s.query("#{mouse_sgr_flag}"), "0");
  EXPECT_EQ(s.query("#{mouse_standard_flag}"), "0");
}

// A program killed outright (SIGKILL: no handler of its own runs) leaves
// the terminal as a program's own exit does: the launcher turns off the
// mouse reports, the keypad mode and bracketed paste, shows the cursor and
// leaves the alternate screen before it says what happened. A paste into
// its "Press RETURN" arrives as plain text, without the paste markers.
TEST_P(PasteMouseE2E, AKilledProgramLeavesNoModeOn) {
  TmuxSession s(suite(GetParam()));
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  const std::string flags = "#{mouse_any_flag} #{mouse_standard_flag} #{mouse_sgr_flag} #{keypad_flag} "
                            "#{keypad_cursor_flag} #{alternate_on}";
  EXPECT_EQ(s.query(flags), "1 1 1 1 1 1");
  const int program = owl_test::child_of(s.pid());
  ASSERT_GT(program, 0);
  ::kill(program, SIGKILL);
  ASSERT_TRUE(s.wait_for("was ended by signal 9")) << s.screen();
  EXPECT_EQ(s.query(flags), "0 0 0 0 0 0");
  EXPECT_EQ(s.query("#{cursor_flag}"), "1");
  s.tmux({"set-buffer", "-b", "owl", "pasted"});
  s.tmux({"paste-buffer", "-p", "-b", "owl", "-t", "owl"});
  ASSERT_TRUE(s.wait_for("pasted")) << s.screen();
  EXPECT_EQ(s.screen().find("[200~"), std::string::npos) << s.screen();
  s.send_keys({"Enter"});
  EXPECT_TRUE(s.wait_until_exit().has_value()) << s.screen();
}

INSTANTIATE_TEST_SUITE_P(Terminals, PasteMouseE2E, ::testing::Values("xterm-256color", "tmux-256color"),
                         term_name);

}  // namespace
