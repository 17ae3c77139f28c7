// The video and window layer: text, boxes, dividers, framed windows, the
// window save stack and the help page viewer.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/cp437.h"
#include "platform/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

using platform::video;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    block_.colours([](int c) { return 0x10 + c; });
  }

  std::string row(int r) { return platform::row_text(video(), r); }
  // n cells from (r, c) as UTF-8.
  std::string cells(int r, int c, int n) { return platform::cp437_text_to_utf8(owl_test::cells(r, c, n)); }

  owl_test::TestBlock block_;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
};

TEST_F(ScreenTest, ColourNumbersUseTheLowFourBitsOfTheTable) {
  screen_.write_char(0, 0, 'x', 20);
  EXPECT_EQ(video().attr(0, 0), 0x14);  // entry 4
  EXPECT_EQ(screen_.attribute(9), 0x19);
}

TEST_F(ScreenTest, LineFeedInTextLeavesItsCellUntouchedAndGoesToTheConsole) {
  video().put(5, 13, '#', 0x07);
  video().set_cursor(10, 0);
  screen_.write_text(5, 10, "abc\ndef", 1);
  EXPECT_EQ(row(5).substr(10, 7), "abc#def");
  EXPECT_EQ(video().attr(5, 13), 0x07);
  EXPECT_EQ(video().cursor_row(), 11);  // the teletype took CR LF
  EXPECT_EQ(video().cursor_col(), 0);
}

TEST_F(ScreenTest, TextPastTheRightEdgeContinuesOnTheNextRow) {
  screen_.write_text(2, 78, "wxyz", 1);
  EXPECT_EQ(row(2).substr(78), "wx");
  EXPECT_EQ(row(3).substr(0, 2), "yz");
}

TEST_F(ScreenTest, WritePrefixAndCentred) {
  screen_.write_prefix(1, 0, "abcdef", 1, 3);
  EXPECT_EQ(row(1).substr(0, 4), "abc ");
  screen_.write_centred(2, "1234", 1);
  EXPECT_EQ(row(2).substr(38, 4), "1234");
}

TEST_F(ScreenTest, PositionCursorAndFill) {
  screen_.set_position(4, 5);
  EXPECT_EQ(video().cursor_row(), 0);  // setting the position leaves the cursor
  screen_.fill(3, '*', 2);
  EXPECT_EQ(row(4).substr(5, 4), "*** ");
  EXPECT_EQ(screen_.position_col(), 5);  // fill does not move the position
  screen_.put_char('a', 2);
  screen_.plus_mark();
  EXPECT_EQ(row(4).substr(5, 2), "a+");
  EXPECT_EQ(video().attr(4, 6), 0x16);  // marks in colour 6
  screen_.placeholder(0);
  screen_.placeholder(2);
  EXPECT_EQ(row(4).substr(7, 2), "__");
  screen_.move_cursor(7, 8);
  EXPECT_EQ(video().cursor_row(), 7);
  EXPECT_EQ(screen_.position_row(), 7);
}

TEST_F(ScreenTest, BoxAndDividers) {
  screen_.draw_box(0, 0, 0, 0);
  EXPECT_EQ(row(0), std::string(80, ' '));
  screen_.draw_box(1, 2, 4, 6);
  EXPECT_EQ(cells(1, 2, 5), "┌───┐");
  EXPECT_EQ(cells(2, 2, 5), "│   │");
  EXPECT_EQ(cells(4, 2, 5), "└───┘");
  EXPECT_EQ(video().attr(1, 2), 0x13);

  screen_.draw_divider(10, 5, 1, 10);
  EXPECT_EQ(video().ch(10, 5), 195);
  EXPECT_EQ(video().ch(10, 14), 196);
  EXPECT_EQ(video().ch(10, 15), 180);  // the right tee in column 15
  EXPECT_EQ(video().ch(10, 16), ' ');

  screen_.draw_divider(5, 40, 0, 10);
  EXPECT_EQ(video().ch(5, 40), 194);
  EXPECT_EQ(video().ch(13, 40), 179);
  EXPECT_EQ(video().ch(14, 40), 193);  // the bottom tee in row 14
  EXPECT_EQ(video().ch(15, 40), ' ');
}

TEST_F(ScreenTest, FramedWindowShadowAndTitle) {
  screen_.framed_window(10, 5, 30, 9, "TITLE", 7);
  EXPECT_EQ(video().ch(5, 10), 218);
  EXPECT_EQ(video().attr(7, 15), 0x17);  // cleared with colour 7
  const std::uint8_t shadow = 0x31 & 0x7F;  // colour 3 (13h) with halves swapped
  EXPECT_EQ(video().attr(10, 11), shadow);
  EXPECT_EQ(video().attr(10, 30), shadow);
  EXPECT_EQ(video().attr(6, 31), shadow);
  EXPECT_EQ(video().attr(10, 31), shadow);
  EXPECT_NE(video().attr(10, 10), shadow);
  // Centred inside the frame: 10 + (30 - 5 - 10 + 1) / 2 = 18.
  EXPECT_EQ(cells(6, 18, 5), "TITLE");
  EXPECT_EQ(video().attr(6, 18), 0x10);
}

TEST_F(ScreenTest, FramedWindowAtTheEdgesHasNoShadow) {
  for (auto [right, bottom] : {std::pair{79, 10}, std::pair{40, 24}}) {
    platform::install_headless();
    screen_.framed_window(20, 5, right, bottom, "", 7);
    EXPECT_EQ(video().attr(bottom < 24 ? bottom + 1 : 0, 21), 0x07) << right << "," << bottom;
  }
}

TEST_F(ScreenTest, FourSavesNestAndTheFifthEndsTheRun) {
  for (int i = 0; i < 4; ++i) screen_.save_window(0, 0, 24, 79);
  EXPECT_EQ(screen_.window_depth(), 3);
  try {
    screen_.save_window(0, 0, 0, 0);
    FAIL() << "the fifth save must end the run";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.message, "Window Buffer Exceeded");
  }

  screen::Screen fresh(keys_);
  screen_.write_text(3, 3, "keep", 1);
  video().set_cursor(20, 5);
  fresh.save_window(3, 3, 3, 6);
  fresh.write_text(3, 3, "gone", 1);
  video().set_cursor(0, 0);
  fresh.restore_window(3, 3, 3, 6);
  EXPECT_EQ(row(3).substr(3, 4), "keep");
  EXPECT_EQ(video().cursor_row(), 20);  // the saved cursor comes back
  EXPECT_EQ(video().cursor_col(), 5);
  EXPECT_EQ(fresh.window_depth(), -1);
}

// The marks beside the attributes (a word the dictionary does not know):
// writing a cell clears its mark, a scroll carries marks with the cells, and
// a window put back puts its marks back.
TEST_F(ScreenTest, MarksGoWithTheirCells) {
  const auto marked = [](int r, int c) { return (video().mark(r, c) & platform::kMarkUnknownWord) != 0; };
  screen_.write_text(5, 10, "teh", 7);
  const std::uint8_t attr = video().attr(5, 10);
  screen_.mark_unknown_word(5, 10, 3, true);
  EXPECT_TRUE(marked(5, 11));
  EXPECT_EQ(video().attr(5, 10), attr);
  EXPECT_EQ(video().ch(5, 10), 't');

  screen_.save_window(4, 0, 6, 79);
  screen_.write_text(5, 10, "xx", 1);
  EXPECT_FALSE(marked(5, 10));
  EXPECT_TRUE(marked(5, 12));
  screen_.restore_window(4, 0, 6, 79);
  EXPECT_TRUE(marked(5, 10));
  EXPECT_TRUE(marked(5, 11));

  screen_.scroll_window(0, 3, 79, 8, 2, 0x07);  // up by two rows
  EXPECT_FALSE(marked(5, 10));
  EXPECT_TRUE(marked(3, 10));
  EXPECT_EQ(video().ch(3, 10), 't');
  screen_.scroll_window(0, 3, 79, 8, -1, 0x07);  // down by one
  EXPECT_TRUE(marked(4, 12));
  EXPECT_FALSE(marked(3, 12));
  screen_.mark_unknown_word(4, 12, 1, false);
  EXPECT_FALSE(marked(4, 12));
  screen_.clear_screen(11);
  EXPECT_FALSE(marked(4, 10));
}

class HelpTest : public ScreenTest {
 protected:
  void write_pages(int pages, const std::filesystem::path& file = "FORM.HLP") {
    std::ofstream out(file, std::ios::binary);
    for (int p = 0; p < pages; ++p) {
      out << std::string(8, '\0');
      for (int cell = 0; cell < 2000; ++cell) {
        out.put(cell == 0 ? static_cast<char>('0' + p) : ' ');
        out.put(static_cast<char>(0xF0 | 5));  // colour 5, high bits ignored
      }
    }
  }
  // The help file is looked for in the host's current directory.
  void SetUp() override {
    ScreenTest::SetUp();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    ScreenTest::TearDown();
  }
  // Notes which page is on the screen (its first cell) and that cell's
  // attribute each time the viewer waits for a key.
  owl_test::WatchedBackend& install_recording(std::string_view keys) {
    return owl_test::install<owl_test::WatchedBackend>(keys, [this] {
      shown_ += static_cast<char>(platform::video().ch(0, 0));
      colour_ = platform::video().attr(0, 0);
    });
  }

  owl_test::TempDir dir_{"help"};
  std::filesystem::path old_;
  std::string shown_;
  std::uint8_t colour_ = 0;
};

TEST_F(HelpTest, PagesTurnWithinBoundsAndTheScreenComesBack) {
  write_pages(3);
  screen_.write_text(0, 0, "form", 1);
  auto& r = install_recording("<Up><Down><PgDn><Down><Down><PgUp><Esc>x");
  screen_.show_help_pages("FORM.HLP", 0);
  EXPECT_EQ(shown_, "0012221");  // not below 0, not beyond the last page
  EXPECT_EQ(colour_, 0x15);      // colour number 5 through the table
  EXPECT_EQ(r.keys_left(), 1u);   // Esc closed the viewer and was consumed
  EXPECT_EQ(row(0).substr(0, 4), "form");
  EXPECT_EQ(video().cursor_start(), 0);
  EXPECT_EQ(video().cursor_end(), 7);
  EXPECT_EQ(r.bells(), 0);
  EXPECT_EQ(screen_.window_depth(), -1);
}

// The wheel turns the pages as Up and Down do; a click leaves them open.
TEST_F(HelpTest, TheWheelTurnsThePages) {
  write_pages(3);
  auto& r = install_recording("<WheelDown><WheelDown><WheelDown><Click 3 3><WheelUp><Esc>x");
  screen_.show_help_pages("FORM.HLP", 0);
  EXPECT_EQ(shown_, "012221");
  EXPECT_EQ(r.keys_left(), 1u);
}

TEST_F(HelpTest, AFirstPageBeyondTheFileShowsPageZero) {
  write_pages(3);
  install_recording("x");
  screen_.show_help_pages("FORM.HLP", 7);
  EXPECT_EQ(shown_, "0");
}

// Programs start in whatever directory the one before left current: the
// installation's help file is found in MASPATH all the same.
TEST_F(HelpTest, TheHelpFileIsFoundInTheSuitesMainDirectory) {
  owl_test::TempDrive drive{"help-drive", {"SUITE", "APEX"}};
  block_.path(platform::MASPATH, "\\SUITE\\");
  write_pages(2, drive / "SUITE" / "FORM.HLP");
  platform::dos::change_directory("C:\\APEX");
  auto& r = install_recording("<Down>x");
  screen_.show_help_pages("FORM.HLP", 0);
  EXPECT_EQ(shown_, "01");
  EXPECT_EQ(r.bells(), 0);
  // A name with a directory is taken as it stands.
  install_recording("x");
  shown_.clear();
  screen_.show_help_pages("C:\\APEX\\FORM.HLP", 0);
  EXPECT_EQ(shown_, "");
}

TEST_F(HelpTest, MissingFileBeepsAndRestores) {
  auto& h = platform::install_headless();
  screen_.write_text(0, 0, "form", 1);
  screen_.show_help_pages("NONE.HLP", 0);
  EXPECT_EQ(h.bells(), 1);
  EXPECT_EQ(row(0).substr(0, 4), "form");
  EXPECT_EQ(screen_.window_depth(), -1);
}

}  // namespace
