// Pasting and the mouse, under the launcher in tmux: a paste between the
// bracketed-paste markers into a form field and into the addendum, tmux's
// own bracketed paste, clicks sent as the terminal's mouse reports (SGR) on
// fields and menu lines, and the terminal's modes while a program runs and
// after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_drive.h"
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

class PasteMouseE2E : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { OWL_REQUIRE_TMUX(); }

  // The suite from a new installation, on the terminal type of the test
  // (whose description knows the start of a mouse report or not).
  TmuxOptions suite() const {
    TmuxOptions o;
    o.command = {"/usr/bin/env", std::string("TERM=") + GetParam(), std::string(OWL_BIN_DIR) + "/trove"};
    o.env = {{"TROVE_HOME", home_.string()}, {"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}};
    o.working_directory = fs::temp_directory_path().string();
    return o;
  }
  std::string read(const std::string& path) const { return owl_test::slurp(home_ / path); }
  static void open_smith(TmuxSession& s) {
    ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
    s.send_text("smith");
    s.send_keys({"Enter"});
    ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  }
  static void leave_with_f3(TmuxSession& s) {
    s.send_keys({"F3"});
    ASSERT_TRUE(s.wait_for("Are you sure")) << s.screen();
    s.send_keys({"Enter"});
    ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  }

  owl_test::TempDir tmp_{"e2e-paste"};
  const fs::path home_ = tmp_ / "home";
};

// A click on "Borrower:" moves there; a paste of a line with curly quotes,
// a dash, a tab and a line end arrives whole, each in its plain form, the
// line end a blank; the review saves it.
TEST_P(PasteMouseE2E, APasteIntoAFieldTheMouseMovedTo) {
  TmuxSession s(suite());
  open_smith(s);
  s.send_bytes(click(7, 3));
  ASSERT_TRUE(s.wait_for("A-1-2")) << s.screen();
  s.send_bytes(pasted("The subject\xE2\x80\x99s \xE2\x80\x9Chouse\xE2\x80\x9D\t1990\xE2\x80\x93" "2000\r\nJos\xC3\xA9"));
  ASSERT_TRUE(s.wait_for("Borrower: The subject's \"house\" 1990-2000 Jose")) << s.screen();
  // A click on the City field, then typing: the click moved there.
  s.send_bytes(click(12, 9));
  ASSERT_TRUE(s.wait_for("A-1-4")) << s.screen();
  s.send_text("Reno");
  ASSERT_TRUE(s.wait_for("City: Reno")) << s.screen();
  leave_with_f3(s);
  const std::string report = read("DATA/SMITH.OWL");
  EXPECT_NE(report.find("The subject's \"house\" 1990-2000 Jose"), std::string::npos);
  EXPECT_NE(report.find("Reno"), std::string::npos);
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
}

// On the selection screen a click on "<Alt> A - ADDENDUM" opens the sections
// menu and a click on a section opens it; a paste there keeps its lines
// (each line end a RETURN) and its tabs (to the stops every eight columns).
// tmux's own paste (paste-buffer -p) is bracketed: the program asked for it.
TEST_P(PasteMouseE2E, APasteIntoTheAddendumKeepsItsLinesAndTabs) {
  TmuxSession s(suite());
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
  const std::string addenda = read("ADDENDA/SMITH.OWA");
  EXPECT_NE(addenda.find("Name:   Jones"), std::string::npos);
  EXPECT_NE(addenda.find("        indented \"quote\" ..."), std::string::npos);
  leave_with_f3(s);
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
}

// The terminal reports the mouse (SGR) and brackets pastes only while a
// program runs; after the suite has ended the pane has neither.
TEST_P(PasteMouseE2E, TheModesAreOnOnlyWhileAProgramRuns) {
  TmuxSession s(suite());
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  EXPECT_EQ(s.query("#{mouse_sgr_flag}"), "1");
  EXPECT_EQ(s.query("#{mouse_standard_flag}"), "1");
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
  EXPECT_EQ(s.query("#{mouse_sgr_flag}"), "0");
  EXPECT_EQ(s.query("#{mouse_standard_flag}"), "0");
}

INSTANTIATE_TEST_SUITE_P(Terminals, PasteMouseE2E, ::testing::Values("xterm-256color", "tmux-256color"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string n;
                           for (const char* c = p.param; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                           return n;
                         });

}  // namespace
