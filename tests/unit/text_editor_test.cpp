#include "screen/text_editor.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dos/envblock.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/key_codes.h"
#include "support/test_block.h"
#include "support/test_screen.h"

namespace {

using screen::TextArea;
using screen::TextEditor;
namespace key = screen::key;
using owl_test::cells;

// The neighborhood description of page 2 and the final comments of page 10.
constexpr TextArea kNeighborhood{297, 16, 9, 51, 51, 17, 19, 82, 41};
constexpr TextArea kFinalComments{801, 3, 38, 63, 22, 4, 19, 82, 41};
// Page 2's first reasons field: its capacity is used up by zone 0.
constexpr TextArea kReasons{100, 5, 28, 100, 50, 6, 28, 100, 50};

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

class TextEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_.default_colours().insert_mode();
    headless_ = &platform::install_headless();
    editor_.set_date_source([] { return TextEditor::Date{2024, 3, 5}; });
  }

  // The field as a page draws it: its underscores, then the value.
  void load(const TextArea& area, std::string_view value) {
    editor_.SCREEN_CONVERT(area);
    editor_.clear_display();
    editor_.INIT_TEXT(value);
  }
  // Runs the editor over a key script; returns the key it pushed back
  // (0 when it pushed none).
  std::uint16_t run(std::string_view script, int start = 0, bool prompt = false,
                    screen::TextEditorHooks* hooks = nullptr) {
    headless_->add_keys(script);
    const int top = keys_.top();
    editor_.edit(start, prompt, hooks);
    return keys_.top() > top ? keys_.get_key() : 0;
  }
  std::uint8_t attr(int row, int col) const { return platform::video().attr(row, col); }
  std::uint8_t colour(int number) const { return screen_.attribute(number); }
  int bells() const { return headless_->bells(); }
  void expect_cursor(int row, int col) const {
    EXPECT_EQ(platform::video().cursor_row(), row);
    EXPECT_EQ(platform::video().cursor_col(), col);
  }

  owl_test::TestBlock block_;
  platform::HeadlessBackend* headless_ = nullptr;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  TextEditor editor_{screen_, *block_};
};

// ---- zone table -----------------------------------------------------------

struct ZoneCase {
  const char* name;
  TextArea area;
  int zones;
  screen::Zone first;
  screen::Zone last;
};

TEST_F(TextEditorTest, ZoneTablesOfTheEdgeCases) {
  const ZoneCase cases[] = {
      // One row with first part equal to first length: segment 1 is empty.
      {"one row", TextArea::one_line(5, 16, 15), 1, {5, 16, 0, 0, 0, 5, 16, 15, 0, 0}, {5, 16, 0, 0, 0, 5, 16, 15, 0, 0}},
      {"used up by zone 0", kReasons, 1, {5, 28, 50, 0, 0, 6, 28, 50, 0, 0}, {5, 28, 50, 0, 0, 6, 28, 50, 0, 0}},
      {"neighborhood", kNeighborhood, 4, {16, 9, 0, 0, 0, 16, 9, 51, 0, 0}, {21, 19, 41, 0, 0, 22, 19, 41, 0, 0}},
      {"final comments", kFinalComments, 10, {3, 38, 22, 0, 0, 4, 19, 41, 0, 0}, {21, 19, 41, 0, 0, 22, 19, 41, 0, 0}},
      // The remainder ends inside segment 1 of the last zone.
      {"short last zone", TextArea{100, 3, 10, 20, 20, 4, 10, 0, 30}, 3, {3, 10, 0, 0, 0, 3, 10, 20, 0, 0},
       {6, 10, 20, 0, 0, 7, 10, 0, 0, 0}},
      // Zone 0 and ten more: the most a text area may need.
      {"eleven zones", TextArea{110, 2, 10, 10, 10, 3, 10, 0, 5}, 11, {2, 10, 0, 0, 0, 2, 10, 10, 0, 0},
       {21, 10, 5, 0, 0, 22, 10, 5, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor_.SCREEN_CONVERT(c.area);
    ASSERT_EQ(editor_.zone_count(), c.zones);
    EXPECT_EQ(editor_.capacity(), c.area.capacity);
    const screen::Zone* want[] = {&c.first, &c.last};
    const int at[] = {0, c.zones - 1};
    for (int k = 0; k < 2; ++k) {
      const screen::Zone& z = editor_.zone(at[k]);
      EXPECT_EQ(z.row1, want[k]->row1);
      EXPECT_EQ(z.column1, want[k]->column1);
      EXPECT_EQ(z.length1, want[k]->length1);
      EXPECT_EQ(z.row2, want[k]->row2);
      EXPECT_EQ(z.column2, want[k]->column2);
      EXPECT_EQ(z.length2, want[k]->length2);
    }
    // The entry after the last zone ends the table.
    EXPECT_EQ(editor_.zone(c.zones).length1, 0);
    EXPECT_EQ(editor_.zone(c.zones).length2, 0);
  }
  EXPECT_EQ(editor_.right_edge(), 16);
  editor_.SCREEN_CONVERT(kFinalComments);
  EXPECT_EQ(editor_.right_edge(), 61);
}

TEST_F(TextEditorTest, TwelveZonesEndTheRun) {
  try {
    editor_.SCREEN_CONVERT(TextArea{111, 2, 10, 10, 10, 3, 10, 0, 5});
    FAIL() << "twelve zones were accepted";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.message, "SCREEN_CONVERT: Text field too large");
  }
}

TEST_F(TextEditorTest, StartValueOfUpTo999Characters) {
  editor_.SCREEN_CONVERT(kFinalComments);
  EXPECT_NO_THROW(editor_.INIT_TEXT(repeat('a', 999)));
  EXPECT_EQ(editor_.text().size(), 999u);
  try {
    editor_.INIT_TEXT(repeat('a', 1000));
    FAIL() << "a 1000-character value was accepted";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.message, "INIT_TEXT: String too long");
  }
}

// ---- display ----------------------------------------------------------------

TEST_F(TextEditorTest, EmptyFieldShowsItsUnderscores) {
  load(kNeighborhood, "");
  EXPECT_EQ(cells(16, 9, 52), repeat('_', 51) + " ");
  for (int row = 17; row <= 22; ++row) EXPECT_EQ(cells(row, 19, 41), repeat('_', 41)) << row;
  EXPECT_EQ(attr(16, 9), colour(6));
  expect_cursor(16, 9);
}

TEST_F(TextEditorTest, WordReachingTheWrapPointMovesToTheNextZone) {
  // Row 16 holds columns 9 to 59; "abcdefgh" would reach column 60.
  load(kNeighborhood, repeat('x', 45) + " abcdefgh");
  EXPECT_EQ(cells(16, 9, 52), repeat('x', 45) + " " + "_____" + " ");
  EXPECT_EQ(attr(16, 60), colour(11));
  EXPECT_EQ(cells(17, 19, 41), "abcdefgh" + repeat('_', 33));
  EXPECT_EQ(attr(17, 19), colour(7));
}

TEST_F(TextEditorTest, WordWithoutABlankInItsLastTenCharactersIsBrokenAtTheWrapPoint) {
  load(kNeighborhood, repeat('x', 30) + " " + repeat('y', 30));
  // Nothing to break at within ten characters: the break stays where the
  // wrap point was reached, the last character on the row in colour 9.
  EXPECT_EQ(cells(16, 9, 52), repeat('x', 30) + " " + repeat('y', 21));
  EXPECT_EQ(attr(16, 60), colour(9));
  EXPECT_EQ(cells(17, 19, 10), repeat('y', 9) + "_");
}

TEST_F(TextEditorTest, SegmentOneStretchesAndIsHyphenatedAtTheRightEdge) {
  // Zone 0 of page 10 is row 3 from column 38 (22 cells), then row 4.
  load(kFinalComments, "The reviewer agrees with the original");
  EXPECT_EQ(cells(3, 38, 24), "The reviewer agrees wit-");
  EXPECT_EQ(attr(3, 61), colour(6));
  EXPECT_EQ(editor_.zone(0).stretch, 1);
  EXPECT_EQ(editor_.zone(0).hyphen_shown, 1);
  // Segment 2 loses the stretch: 40 cells, the 41st in colour 9.
  EXPECT_EQ(cells(4, 19, 41), "h the original" + repeat('_', 27));

  // A word that ends on the last nominal cell runs on with its blank.
  load(kFinalComments, "The reviewer agrees wi the");
  EXPECT_EQ(cells(3, 38, 24), "The reviewer agrees wi  ");
  EXPECT_EQ(editor_.zone(0).stretch, 1);
  EXPECT_EQ(editor_.zone(0).hyphen_shown, 0);
  EXPECT_EQ(cells(4, 19, 4), "the_");
}

// A long word in a field of one zone is broken before the page's frame in
// column 79, and emptying the field leaves the frame standing.
TEST_F(TextEditorTest, AOneZoneFieldBreaksBeforeThePageFrame) {
  // Page 1's borrower: row 7 from column 12 (38 cells), then row 8.
  constexpr TextArea kBorrower{76, 7, 12, 76, 38, 8, 12, 76, 38};
  for (int row = 6; row <= 9; ++row) platform::video().put(row, 79, 0xB3, colour(3));
  load(kBorrower, "");
  EXPECT_EQ(run(repeat('x', 70) + "<Esc>"), key::kEsc);
  EXPECT_EQ(cells(7, 12, 67), repeat('x', 66) + "-");
  EXPECT_EQ(platform::video().ch(7, 79), 0xB3);
  EXPECT_EQ(cells(8, 12, 5), "xxxx_");
  EXPECT_EQ(run("<C-y><Esc>"), key::kEsc);
  EXPECT_EQ(cells(7, 12, 38), repeat('_', 38));
  EXPECT_EQ(cells(7, 50, 29), repeat(' ', 29));
  for (int row = 6; row <= 9; ++row) EXPECT_EQ(platform::video().ch(row, 79), 0xB3) << "row " << row;
}

TEST_F(TextEditorTest, ShorterTextBlanksWhatTheLongerOneShowed) {
  load(kFinalComments, "The reviewer agrees with the original appraisal");
  editor_.INIT_TEXT("Agreed");
  EXPECT_EQ(cells(3, 38, 24), "Agreed" + repeat('_', 16) + "  ");
  EXPECT_EQ(attr(3, 61), colour(11));
  EXPECT_EQ(cells(4, 19, 41), repeat('_', 41));
  EXPECT_EQ(editor_.zone(0).stretch, 0);
  EXPECT_EQ(editor_.zone(0).hyphen_shown, 0);
}

TEST_F(TextEditorTest, ScrapMarksShowInColourFive) {
  load(TextArea::one_line(5, 10, 20), "abcdef");
  editor_.set_scrap_mark(0, 2);
  editor_.set_scrap_mark(1, 6);
  EXPECT_EQ(attr(5, 12), colour(5));
  EXPECT_EQ(cells(5, 16, 1), "_");
  EXPECT_EQ(attr(5, 16), colour(5));
  editor_.clear_scrap_marks();
  EXPECT_EQ(attr(5, 12), colour(7));
  EXPECT_EQ(attr(5, 16), colour(6));
}

// ---- typing in multi-zone fields ----------------------------------------------

TEST_F(TextEditorTest, TypingWrapsWordsAndTheCursorFollows) {
  load(kFinalComments, "");
  const std::string typed = "The reviewer agrees with the original appraisal report is well supported";
  EXPECT_EQ(run(typed + "<Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text(), typed);
  EXPECT_EQ(cells(3, 38, 24), "The reviewer agrees wit-");
  // Row 4 holds 40 cells after the stretch: "supported" reached the 41st.
  EXPECT_EQ(cells(4, 19, 42), "h the original appraisal report is well _ ");
  EXPECT_EQ(cells(5, 19, 10), "supported_");
  EXPECT_EQ(editor_.cursor_index(), static_cast<int>(typed.size()));
  expect_cursor(5, 28);
}

TEST_F(TextEditorTest, BackspaceAcrossAZoneBoundaryKeepsTheCursorOnItsCharacter) {
  load(kFinalComments, "The reviewer agrees with the original appraisal report is well supported");
  // Index 23 is the "h" at the start of row 4; Backspace takes the "t".
  EXPECT_EQ(run("<BS><Esc>", 23), key::kEsc);
  EXPECT_EQ(editor_.text(), "The reviewer agrees wih the original appraisal report is well supported");
  EXPECT_EQ(cells(3, 38, 24), "The reviewer agrees wih-");
  EXPECT_EQ(cells(4, 19, 41), " the original appraisal report is well __");
  EXPECT_EQ(cells(5, 19, 10), "supported_");
  EXPECT_EQ(editor_.cursor_index(), 22);
  expect_cursor(3, 60);
}

TEST_F(TextEditorTest, InsertingOnAFullRowOverrunsUntilTheCursorMoves) {
  // Row 16 holds 51 cells: "abcd " ends it on its last cell.
  load(kNeighborhood, repeat('x', 45) + " abcd next");
  ASSERT_EQ(cells(17, 19, 5), "next_");
  // Two characters typed at the start push "abcd" past the row's end; the
  // quick redraw leaves the rows below alone.
  EXPECT_EQ(run("ZY<Esc>"), key::kEsc);
  EXPECT_EQ(cells(16, 9, 52), "ZY" + repeat('x', 45) + " abcd");
  EXPECT_EQ(attr(16, 60), colour(9));
  EXPECT_EQ(cells(17, 19, 5), "next_");
  EXPECT_FALSE(editor_.display_current());
  expect_cursor(16, 11);
  // A movement key redraws in full: the word moves down, the cursor stays
  // on its character.
  EXPECT_EQ(run("<Left><Esc>", 2), key::kEsc);
  EXPECT_TRUE(editor_.display_current());
  EXPECT_EQ(cells(16, 9, 52), "ZY" + repeat('x', 45) + " ___ ");
  EXPECT_EQ(cells(17, 19, 10), "abcd next_");
  EXPECT_EQ(editor_.cursor_index(), 1);
  expect_cursor(16, 10);
}

TEST_F(TextEditorTest, QuickRedrawLetsTheWordRunOnInColourNine) {
  load(TextArea::one_line(5, 10, 20), "aaaa bbbb cccc dddd");
  EXPECT_EQ(run("XY<Esc>"), key::kEsc);
  EXPECT_EQ(cells(5, 10, 22), "XYaaaa bbbb cccc dddd ");
  EXPECT_EQ(attr(5, 30), colour(9));
  EXPECT_FALSE(editor_.display_current());
  // The full redraw wraps "dddd" out of the one-zone field.
  EXPECT_EQ(run("<Right><Esc>", 2), key::kEsc);
  EXPECT_EQ(cells(5, 10, 22), "XYaaaa bbbb cccc ___  ");
  EXPECT_EQ(attr(5, 30), colour(11));
  EXPECT_EQ(editor_.text(), "XYaaaa bbbb cccc dddd");
  EXPECT_EQ(editor_.cursor_index(), 3);
}

TEST_F(TextEditorTest, OvertypingTheBlankThatEndsARowJoinsTheWords) {
  editor_.set_insert_mode(false);
  load(kNeighborhood, repeat('x', 45) + " abcd next");
  // Overtype the blank after "abcd" (index 50, the row's last cell).
  EXPECT_EQ(run("-<Home><Esc>", 50), key::kEsc);
  EXPECT_EQ(editor_.text(), repeat('x', 45) + " abcd-next");
  // The hyphen may end a row: "abcd-" stays, "next" goes on below.
  EXPECT_EQ(cells(16, 9, 52), repeat('x', 45) + " abcd- ");
  EXPECT_EQ(cells(17, 19, 5), "next_");
  EXPECT_EQ(run("<End>X<Left><Esc>", 0), key::kEsc);
  // Overtype at the end appends.
  EXPECT_EQ(editor_.text(), repeat('x', 45) + " abcd-nextX");
}

TEST_F(TextEditorTest, TypingAcrossThe297CharacterNeighborhood) {
  load(kNeighborhood, "");
  std::string words;
  while (words.size() < 280) words += "market ";
  words.resize(280);
  EXPECT_EQ(run(words + "<Home><Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text(), words);
  // "market " is seven cells: seven words fill 49 cells of row 16, and the
  // eighth would reach column 60.
  EXPECT_EQ(cells(16, 9, 51), "market market market market market market market __");
  // Segment 1 of a continuation zone lets the sixth word run on with its
  // blank; segment 2 then has 40 cells and takes five words.
  EXPECT_EQ(cells(17, 19, 42), "market market market market market market ");
  EXPECT_EQ(editor_.zone(1).stretch, 1);
  EXPECT_EQ(cells(18, 19, 41), "market market market market market ______");
  // Down goes to the next row at or right of the column.
  EXPECT_EQ(run("<Right><Right><Down><Esc>"), key::kEsc);
  expect_cursor(17, 19);
  EXPECT_EQ(editor_.cursor_index(), 49);
  // Seven rows of 49, 42, 35, 42, 35, 42 and 35 characters hold all 280.
  EXPECT_EQ(run("<End><Esc>"), key::kEsc);
  EXPECT_EQ(editor_.cursor_index(), 280);
  expect_cursor(22, 54);
  EXPECT_EQ(run("<Up><Esc>", 280), key::kEsc);
  expect_cursor(21, 54);
}

TEST_F(TextEditorTest, DeletingAWordPullsTextUpIntoTheRow) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "word" + std::to_string(i % 10) + " ";
  load(kFinalComments, text);
  const std::string row4 = cells(4, 19, 41);
  // Ctrl-T at the start of the text takes "word0 ".
  EXPECT_EQ(run("<C-t><Left><Esc>"), key::kLeft);
  EXPECT_EQ(editor_.text(), text.substr(6));
  EXPECT_EQ(cells(3, 38, 22), "word1 word2 word3 word");
  EXPECT_TRUE(editor_.display_current());
  EXPECT_NE(cells(4, 19, 41), row4);
}

// Whatever a run of edits leaves on screen, drawing its text again must give
// exactly what a fresh field shows for that text: no stretch, hyphen or
// overrun cell is left behind.
TEST_F(TextEditorTest, EditsLeaveNothingBehindOnScreen) {
  const char* keys[] = {"a", "b", "c", "d", "e", "f", "g", " ", " ", "-", "<BS>", "<Del>", "<Left>", "<Right>",
                        "<Up>", "<Down>", "<Home>", "<End>", "<C-t>", "<Ins>", "<A-t>", "<C-Left>", "<C-Right>"};
  const TextArea areas[] = {kFinalComments, kNeighborhood, kReasons, TextArea::one_line(5, 10, 30)};
  std::mt19937 random(20240305);
  // Rows 0 to 23 as text and colours, one line each.
  auto screen_rows = [] {
    std::vector<std::string> rows;
    for (int row = 0; row < 24; ++row) {
      std::string s = platform::row_text(platform::video(), row) + " |";
      for (int col = 0; col < 80; ++col) s += "0123456789ABCDEF"[platform::video().attr(row, col) & 15];
      rows.push_back(s);
    }
    return rows;
  };
  for (const auto& area : areas) {
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(testing::Message() << "area " << area.capacity << " round " << round);
      std::string start;
      const int words = static_cast<int>(random() % 60);
      for (int w = 0; w < words; ++w) start += std::string(1 + random() % 12, static_cast<char>('k' + random() % 8)) + " ";
      start.resize(std::min<std::size_t>(start.size(), static_cast<std::size_t>(area.capacity)));
      platform::install_headless();
      screen_.clear_screen(11);
      editor_.set_insert_mode(true);
      load(area, start);
      std::string script;
      for (int k = 0; k < 400; ++k) script += keys[random() % std::size(keys)];
      headless_ = platform::headless();
      headless_->add_keys(script + "<Esc>");
      while (headless_->keys_left() > 0) {
        editor_.edit(editor_.cursor_index(), false);
        keys_.clear_type_ahead();
      }
      const std::string text = editor_.text();
      editor_.INIT_TEXT(text);
      const auto redrawn = screen_rows();

      platform::install_headless();
      screen_.clear_screen(11);
      TextEditor fresh(screen_, *block_);
      fresh.SCREEN_CONVERT(area);
      fresh.clear_display();
      fresh.INIT_TEXT(text);
      ASSERT_EQ(redrawn, screen_rows()) << "text: " << text;
    }
  }
}

// ---- keys -------------------------------------------------------------------

struct KeyCase {
  const char* keys;
  bool addendum;
  bool prompt;
  std::uint16_t pushed;  // the key the edit ended with
  int beeps;
};

TEST_F(TextEditorTest, KeysThatEndTheEditOrBeepByMode) {
  const KeyCase cases[] = {
      {"<Esc>", false, false, key::kEsc, 0},
      {"<Tab>", false, false, key::kTab, 0},
      {"<PgDn>", false, false, key::kPgDn, 0},
      {"<F6>", false, false, key::kF6, 0},  // no document commands wired
      {"<F6><Esc>", false, true, key::kEsc, 1},
      {"<F6>", true, false, key::kF6, 0},
      {"<C-b><Esc>", false, false, key::kEsc, 1},
      {"<A-c>", false, false, key::kAltC, 0},
      {"<A-c>", true, false, key::kAltC, 0},
      {"<A-c><Esc>", false, true, key::kEsc, 1},
      {"<A-i><Esc>", false, false, key::kEsc, 2},
      {"<C-k>", true, false, key::ctrl('K'), 0},
      {"<C-End><Esc>", false, false, key::kEsc, 2},
      {"<A-=>", false, false, key::kAltEquals, 0},
      {"<A-=><Esc>", false, true, key::kEsc, 1},
      {"<A-=><Esc>", true, false, key::kEsc, 1},
      {"<A-a><Esc>", false, true, key::kEsc, 1},
      {"<A-h><Esc>", false, true, key::kEsc, 1},
      {"<Up>", true, false, key::kUp, 0},
      {"<Up><Esc>", false, false, key::kEsc, 0},  // index 2: moves
      {"<Down>", true, false, key::kDown, 0},
      {"<Del>", true, false, key::kDel, 0},
      {"<C-t>", true, false, key::ctrl('T'), 0},
      {"<C-y>", true, false, key::ctrl('Y'), 0},
      {"<C-c>", false, false, key::ctrl('C'), 0},
      {"<A-6>", false, false, key::kAlt6, 0},
      {"<C-F6>", false, false, key::kCtrlF6, 0},
      {"<S-F1>", false, false, key::kShiftF1, 0},
      {"<C-z><Esc>", false, false, key::kEsc, 1},
      {"\xC3\xA9<Esc>", false, false, key::kEsc, 1},  // a character above 7Eh
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    editor_.set_addendum_mode(c.addendum);
    load(TextArea::one_line(5, 10, 20), "abcd");
    const int before = bells();
    EXPECT_EQ(run(c.keys, 2, c.prompt), c.pushed);
    EXPECT_EQ(bells() - before, c.beeps);
    EXPECT_EQ(keys_.top(), -1);
  }
  editor_.set_addendum_mode(false);
}

TEST_F(TextEditorTest, MovementKeysReturnAtTheEnds) {
  load(TextArea::one_line(5, 10, 20), "ab cd");
  EXPECT_EQ(run("<Left>", 0), key::kLeft);
  EXPECT_EQ(run("<Right>", 5), key::kRight);
  EXPECT_EQ(run("<Up>", 0), key::kUp);
  EXPECT_EQ(run("<Down>", 4), key::kDown);  // one character from the cursor on
  EXPECT_EQ(run("<C-Right><Esc>", 0), key::kEsc);
  EXPECT_EQ(editor_.cursor_index(), 3);
  EXPECT_EQ(run("<C-Left><C-Left><Esc>", 5), key::kEsc);
  EXPECT_EQ(editor_.cursor_index(), 0);
  EXPECT_EQ(run("<End><Esc>", 0), key::kEsc);
  EXPECT_EQ(editor_.cursor_index(), 5);
  editor_.set_addendum_mode(true);
  EXPECT_EQ(run("<C-Left>", 0), key::kCtrlLeft);
  EXPECT_EQ(run("<C-Right>", 5), key::kCtrlRight);
  editor_.set_addendum_mode(false);
}

TEST_F(TextEditorTest, EnterOnASingleBlank) {
  load(TextArea::one_line(5, 10, 20), " ");
  EXPECT_EQ(run("<Enter>", 1), key::kEnter);
  EXPECT_EQ(editor_.text(), "");
  EXPECT_EQ(cells(5, 10, 2), "__");

  load(TextArea::one_line(5, 10, 20), " ");
  EXPECT_EQ(run("<Enter>", 0), key::kEnter);
  EXPECT_EQ(editor_.text(), " ");

  editor_.set_addendum_mode(true);
  editor_.SCREEN_CONVERT(TextArea::addendum_line(14));
  editor_.INIT_TEXT(" ");
  EXPECT_EQ(run("<Enter>", 1), key::kEnter);
  EXPECT_EQ(editor_.text(), " ");
  editor_.set_addendum_mode(false);
}

TEST_F(TextEditorTest, DeletionKeys) {
  struct Case {
    const char* keys;
    int start;
    const char* result;
  } cases[] = {
      {"<BS><Esc>", 3, "ab quick fox"},
      {"<BS><Esc>", 0, "abc quick fox"},
      {"<Del><Esc>", 4, "abc uick fox"},
      {"<Del><Esc>", 13, "abc quick fox"},
      {"<C-g><Esc>", 0, "bc quick fox"},
      {"<C-t><Esc>", 4, "abc fox"},
      {"<C-t><Esc>", 3, "abcquick fox"},
      {"<C-t><Esc>", 6, "abc qufox"},
      {"<C-y><Esc>", 6, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    load(TextArea::one_line(5, 10, 20), "abc quick fox");
    EXPECT_EQ(run(c.keys, c.start), key::kEsc);
    EXPECT_EQ(editor_.text(), c.result);
  }
  EXPECT_EQ(cells(5, 10, 20), repeat('_', 20));
  expect_cursor(5, 10);
}

TEST_F(TextEditorTest, InsertFlagLivesInTheSettingsByte) {
  load(TextArea::one_line(5, 10, 20), "abc");
  EXPECT_EQ(run("<Ins>X<Esc>", 1), key::kEsc);
  EXPECT_EQ(block_->setting(platform::settings::kInsertMode), 0);
  EXPECT_EQ(cells(24, 1, 8), "OVERTYPE");
  EXPECT_EQ(editor_.text(), "aXc");
  EXPECT_EQ(run("<C-v>Y<Esc>", 1), key::kEsc);
  EXPECT_EQ(block_->setting(platform::settings::kInsertMode), 1);
  EXPECT_EQ(cells(24, 1, 8), " INSERT ");
  EXPECT_EQ(editor_.text(), "aYXc");
  // Each edit starts by showing the mode.
  run("<Esc>");
  EXPECT_EQ(cells(24, 1, 9), " INSERT  ");
  EXPECT_EQ(attr(24, 1), colour(1));

  // The flag is the editor's block's, whatever the process's link is.
  platform::set_block_link(nullptr);
  editor_.set_insert_mode(false);
  EXPECT_FALSE(editor_.insert_mode());
  EXPECT_EQ(block_->setting(platform::settings::kInsertMode), 0);
  run("<Esc>");
  EXPECT_EQ(cells(24, 1, 9), "OVERTYPE ");
}

TEST_F(TextEditorTest, DateInsertion) {
  load(TextArea::one_line(5, 10, 40), "Date: ");
  EXPECT_EQ(run("<A-t><Esc>", 6), key::kEsc);
  EXPECT_EQ(editor_.text(), "Date:  3/ 5/24");
  EXPECT_EQ(editor_.cursor_index(), 14);
  editor_.set_date_source([] { return TextEditor::Date{1999, 12, 31}; });
  EXPECT_EQ(run("<Home><A-t><Esc>", 0), key::kEsc);
  EXPECT_EQ(editor_.text(), "12/31/99Date:  3/ 5/24");
}

TEST_F(TextEditorTest, LimitsOfTheEditBuffer) {
  // Insertion beyond index 997 beeps.
  load(TextArea::one_line(0, 0, 999), repeat('a', 999));
  const int before = bells();
  EXPECT_EQ(run("x<Esc>", 998), key::kEsc);
  EXPECT_EQ(bells() - before, 1);
  EXPECT_EQ(editor_.text(), repeat('a', 999));
  // A string that would grow past 997 characters is cut to 997.
  load(TextArea::one_line(0, 0, 999), repeat('a', 997));
  EXPECT_EQ(run("<Home>x<Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text(), "x" + repeat('a', 996));
  // The date makes room for itself.
  load(TextArea::one_line(0, 0, 999), repeat('a', 995));
  EXPECT_EQ(run("<Home><A-t><Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text(), " 3/ 5/24" + repeat('a', 989));
}

// ---- addendum mode ------------------------------------------------------------

class AddendumModeTest : public TextEditorTest {
 protected:
  void SetUp() override {
    TextEditorTest::SetUp();
    editor_.set_addendum_mode(true);
    editor_.SCREEN_CONVERT(TextArea::addendum_line(14));
  }
  void TearDown() override {
    editor_.set_addendum_mode(false);
    editor_.set_ruler_line(-1);
    TextEditorTest::TearDown();
  }
};

TEST_F(AddendumModeTest, LineFullSignalWithoutAKeyPushedBack) {
  editor_.INIT_TEXT(repeat('w', 76));
  EXPECT_EQ(run("x<Esc>", 76), key::kEsc);
  EXPECT_FALSE(editor_.line_full());
  EXPECT_EQ(run("y", 77), 0);
  EXPECT_TRUE(editor_.line_full());
  EXPECT_EQ(editor_.text(), repeat('w', 76) + "xy");
  EXPECT_EQ(keys_.top(), -1);
  EXPECT_EQ(cells(12, 5, 10), "Column: 77");
}

// An addendum line takes the PC's letters always; the notice of plain
// letters stands in the window's bottom row.
TEST_F(AddendumModeTest, TheLineTakesThePcLettersAndTellsOfPlainOnes) {
  editor_.INIT_TEXT("");
  EXPECT_EQ(run("r\xC3\xA9sum\xC3\xA9 <Paste>\xC3\xBC<PasteEnd><Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text(), "r\x82sum\x82 \x81");
  editor_.INIT_TEXT("");
  EXPECT_THROW(run("\xC5\x82"), platform::ProgramExit);
  EXPECT_EQ(editor_.text(), "l");
  EXPECT_EQ(cells(24, 79 - TextEditor::kNoticeFromRight, 16), TextEditor::kPlainLettersNotice);
}

TEST_F(AddendumModeTest, DateNeverOverfillsTheLine) {
  editor_.INIT_TEXT(repeat('w', 72));
  const int before = bells();
  EXPECT_EQ(run("<A-t><Esc>", 72), key::kEsc);
  EXPECT_EQ(bells() - before, 1);
  EXPECT_EQ(editor_.text(), repeat('w', 72));
  editor_.INIT_TEXT(repeat('w', 70));
  EXPECT_EQ(run("<A-t>", 70), 0);
  EXPECT_TRUE(editor_.line_full());
  EXPECT_EQ(editor_.text().size(), 78u);
}

TEST_F(AddendumModeTest, DecimalTabEntryOf123Point45) {
  editor_.INIT_TEXT(repeat(' ', 10));
  editor_.start_tab_entry(true);
  EXPECT_EQ(run("123.45<F3>", 10), key::kF3);
  EXPECT_EQ(editor_.text(), repeat(' ', 7) + "123.45");
  EXPECT_EQ(editor_.text()[10], '.');
  EXPECT_EQ(editor_.cursor_index(), 13);
  EXPECT_EQ(cells(14, 1, 13), repeat(' ', 7) + "123.45");
  // The period ended the entry; its label was erased before the next key.
  EXPECT_EQ(cells(24, 70, 7), repeat('\xC4', 7));
  EXPECT_EQ(editor_.tab_entry_count(), 0);

  // While the entry runs its label shows; the next edit erases it.
  editor_.INIT_TEXT(repeat(' ', 10));
  editor_.start_tab_entry(true);
  EXPECT_EQ(run("12<F3>", 10), key::kF3);
  EXPECT_EQ(cells(24, 70, 7), "Decimal");
  EXPECT_EQ(editor_.tab_entry_count(), -1);
  run("<Esc>", 0);
  EXPECT_EQ(cells(24, 70, 7), repeat('\xC4', 7));
  EXPECT_EQ(editor_.tab_entry_count(), 0);
  EXPECT_FALSE(editor_.decimal_tab());
}

TEST_F(AddendumModeTest, RightTabEntryAndBackspace) {
  editor_.INIT_TEXT(repeat(' ', 10));
  editor_.start_tab_entry(false);
  EXPECT_EQ(run("123<BS><Esc>", 10), key::kEsc);
  EXPECT_EQ(editor_.text(), repeat(' ', 8) + "12");
  EXPECT_EQ(editor_.cursor_index(), 10);
  EXPECT_EQ(cells(24, 70, 5), "Right");

  // A period in right entry is a character like any other; Right ends the
  // entry and stays.
  editor_.INIT_TEXT(repeat(' ', 10));
  editor_.start_tab_entry(false);
  EXPECT_EQ(run("4.5<Right>6<Esc>", 10), key::kEsc);
  EXPECT_EQ(editor_.text(), repeat(' ', 7) + "4.56");
}

TEST_F(AddendumModeTest, RulerLineTakesOnlyStops) {
  const std::string ruler = repeat('\xF9', 78);
  editor_.INIT_TEXT(ruler);
  editor_.set_ruler_line(3);
  const int before = bells();
  EXPECT_EQ(run("lxR<C-Left><BS><A-t><F6><Esc>", 5), key::kEsc);
  std::string want = ruler;
  want[5] = 'L';
  EXPECT_EQ(editor_.text(), want);
  EXPECT_EQ(bells() - before, 1);  // the date is not for ruler lines
  EXPECT_FALSE(editor_.line_full());
  // The ruler row mirrors the line being edited.
  EXPECT_EQ(cells(13, 1, 78), want);
  EXPECT_EQ(cells(14, 1, 8), want.substr(0, 8));
  // Del blanks the stop and ends the edit for the addendum editor.
  EXPECT_EQ(run("<Del>", 5), key::kDel);
  EXPECT_EQ(editor_.text(), ruler);
  // End stops on the last cell: a stop typed there overwrites it and the
  // line keeps its 78 cells.
  EXPECT_EQ(run("<End>r<Esc>", 0), key::kEsc);
  EXPECT_EQ(editor_.text(), ruler.substr(0, 77) + "R");
}

// ---- the seams to the addendum writer and the document commands ----------------

// ---- pastes and clicks ------------------------------------------------------

// Pasted into a field, a tab and a line end keep the words apart as blanks,
// and, where only ASCII goes in (a number, a code, a prompt for a name), the
// letters beyond it go in as their plain letters; typed, Tab still ends the
// edit.
TEST_F(TextEditorTest, APasteIntoAFieldKeepsItsWordsApart) {
  load(kNeighborhood, "");
  EXPECT_EQ(run("<Paste>one\ttwo\r\nthree caf\xC3\xA9 \xC3\xA6on\nS\xC3\xBC\xC3\x9F<PasteEnd><Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text(), "one two three cafe aeon Suss");
  EXPECT_EQ(bells(), 0);
  load(kNeighborhood, "");
  EXPECT_EQ(run("one\t"), key::kTab);
  EXPECT_EQ(editor_.text(), "one");
  load(kNeighborhood, "");
  EXPECT_EQ(run("<Paste>a b<Enter>c<PasteEnd><Enter>"), key::kEnter) << "a typed RETURN after the paste";
  EXPECT_EQ(editor_.text(), "a b c");
}

// What has no form (a character the PC lacks, and where only ASCII goes in
// a PC character that is no letter) is dropped, with one beep for the whole
// paste.
TEST_F(TextEditorTest, WhatAPasteCannotTypeIsDroppedWithOneBeep) {
  load(kNeighborhood, "");
  EXPECT_EQ(run("<Paste>a\xF0\x9F\x98\x80" "b\xC2\xBD" "c\xE2\x95\x90" "d<PasteEnd><Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text(), "abcd");
  EXPECT_EQ(bells(), 1);
  // Typed, the same PC character beeps at once, as it always has.
  EXPECT_EQ(run("\xC2\xBD<Esc>"), key::kEsc);
  EXPECT_EQ(bells(), 2);
}

// A text field takes the PC's characters from 80h as typed and pasted, and
// shows them; each edit uses the permission up, so that the next field (a
// number) keeps to ASCII.
TEST_F(TextEditorTest, ATextFieldTakesThePcLettersAsTyped) {
  load(kNeighborhood, "");
  editor_.set_takes_pc_characters(true);
  EXPECT_EQ(run("Ren\xC3\xA9 Dupr\xC3\xA9 <Paste>Caf\xC3\xA9 \xC3\xB1 \xC2\xBD<PasteEnd><Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text(), "Ren\x82 Dupr\x82 Caf\x82 \xA4 \xAB");
  EXPECT_EQ(cells(16, 9, 19), "Ren\x82 Dupr\x82 Caf\x82 \xA4 \xAB");
  EXPECT_EQ(bells(), 0);
  load(kNeighborhood, "");
  EXPECT_EQ(run("a\xC3\xA9<Paste>\xC3\xA9<PasteEnd><Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text(), "ae") << "the next edit keeps to ASCII";
  EXPECT_EQ(bells(), 1);
  // Capitals where the PC has them: the find prompt's.
  load(TextArea::one_line(20, 10, 30), "");
  editor_.set_upper_case(true);
  editor_.set_takes_pc_characters(true);
  EXPECT_EQ(run("caf\xC3\xA9 \xC3\xA0<Enter>", 0, true), key::kEnter);
  editor_.set_upper_case(false);
  EXPECT_EQ(editor_.text(), "CAF\x90 \x85");
}

// A letter the PC lacks goes in as its plain letters, and the editor says so
// while the edit lasts; what stood under the notice comes back after it.
TEST_F(TextEditorTest, ALetterThePcLacksIsTypedAsItsPlainLetterWithANotice) {
  load(kNeighborhood, "");
  screen_.write_text(24, 50, "under the notice", 11);
  editor_.set_takes_pc_characters(true);
  EXPECT_THROW(run("\xC5\x81\xC3\xB3" "d\xC5\xBA"), platform::ProgramExit) << "out of keys, the edit still open";
  EXPECT_EQ(editor_.text(), "L\xA2" "dz");
  EXPECT_EQ(cells(24, 50, 16), TextEditor::kPlainLettersNotice);
  load(kNeighborhood, "");
  EXPECT_EQ(run("<Paste>\xE2\x82\xAC" "5<PasteEnd><Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text(), "EUR5");
  EXPECT_EQ(cells(24, 50, 16), "under the notice");
  EXPECT_EQ(bells(), 0);
}

TEST_F(TextEditorTest, APasteIntoAPrompt) {
  load(TextArea::one_line(20, 10, 30), "");
  EXPECT_EQ(run("<Paste>line one\r\nline two\r\n<PasteEnd><Enter>", 0, true), key::kEnter);
  EXPECT_EQ(editor_.text(), "line one line two ");
}

// In the addendum a pasted line end is RETURN and a tab is Tab: the editor
// hands both to the addendum editor, the rest of the paste waiting.
TEST_F(AddendumModeTest, APastedLineEndAndTabGoToTheAddendumEditor) {
  editor_.INIT_TEXT("");
  EXPECT_EQ(run("<Paste>ab\r\ncd\tef<PasteEnd>"), key::kEnter);
  EXPECT_EQ(editor_.text(), "ab");
  EXPECT_TRUE(keys_.pasted());
  editor_.INIT_TEXT("");
  EXPECT_EQ(run(""), key::kTab);
  EXPECT_EQ(editor_.text(), "cd");
  EXPECT_EQ(headless_->keys_left(), 2u);
  headless_->add_keys("<Esc>");
  run("");
}

// A click on the field puts the cursor on the character there, or at the
// end of the text behind it; elsewhere it ends a form field's edit (the
// caller moves where it was) and is nothing to a prompt.
TEST_F(TextEditorTest, AClickOnTheFieldMovesTheCursor) {
  load(TextArea::one_line(5, 10, 20), "hello world");
  EXPECT_EQ(run("<Click 5 12>X<Click 5 25>Y<Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text(), "heXllo worldY");

  std::string words;
  for (int i = 0; i < 14; ++i) words += "word ";
  load(kNeighborhood, words);
  EXPECT_EQ(run("<Click 17 19>X<Esc>"), key::kEsc);
  EXPECT_EQ(editor_.text().substr(48, 4), "d Xw") << "the first word of the second row";

  load(TextArea::one_line(5, 10, 20), "abc");
  EXPECT_EQ(run("<Click 7 3>"), key::kClick) << "a click beside the field ends the edit";
  EXPECT_EQ(keys_.mouse_row(), 7);
  EXPECT_EQ(keys_.mouse_col(), 3);
  EXPECT_EQ(run("<WheelDown><Click 7 3>x<Esc>", 0, true), key::kEsc) << "a prompt goes on";
  EXPECT_EQ(editor_.text(), "xabc");
  EXPECT_EQ(bells(), 0);
}

class RecordingHooks : public screen::TextEditorHooks {
 public:
  bool field_has_addendum() override { return has_addendum; }
  void visit_addendum(TextEditor& editor) override {
    ++visits;
    text_at_visit = editor.text();
    editor.SCREEN_CONVERT(TextArea::one_line(5, 10, 20));
    editor.INIT_TEXT("See Attached Addendum.");
  }
  bool document_command_active() override { return active; }
  Reply document_key(TextEditor& editor, std::uint16_t k) override {
    seen.push_back(k);
    if (k == key::kF6 && !active) {
      active = true;
      editor.insert_text("~");
      return {Outcome::kHandled, 0};
    }
    if (active && k >= '0' && k <= '9') {
      editor.insert_text(std::string(1, static_cast<char>(k)));
      return {Outcome::kHandled, 0};
    }
    if (active && k == key::kEnter) {
      editor.erase_before_cursor(2);
      active = false;
      return {Outcome::kEndEdit, key::kF6};
    }
    active = false;
    return {Outcome::kAsUsual, 0};
  }

  bool has_addendum = true;
  bool active = false;
  int visits = 0;
  std::string text_at_visit;
  std::vector<std::uint16_t> seen;
};

TEST_F(TextEditorTest, AltAOpensTheAddendumVisitAndTheEditGoesOn) {
  RecordingHooks hooks;
  load(TextArea::one_line(5, 10, 20), "short");
  EXPECT_EQ(run("<A-a>X<Esc>", 5, false, &hooks), key::kEsc);
  EXPECT_EQ(hooks.visits, 1);
  EXPECT_EQ(hooks.text_at_visit, "short");
  EXPECT_EQ(editor_.text(), "XSee Attached Addendum.");
  // Without hooks Alt-A does nothing.
  load(TextArea::one_line(5, 10, 20), "short");
  EXPECT_EQ(run("<A-a><Esc>", 5), key::kEsc);
  EXPECT_EQ(editor_.text(), "short");
}

TEST_F(TextEditorTest, TypingBeyondAFullFieldOverflowsIntoTheAddendum) {
  RecordingHooks hooks;
  // One cell short of full: the blank fills the last cell, the "q" goes
  // beyond it.
  const std::string almost = "abcd efgh ijkl mnop";
  load(TextArea::one_line(5, 10, 20), almost);
  // Without the option byte the character goes into the buffer unseen.
  EXPECT_EQ(run(" q<Esc>", 19, false, &hooks), key::kEsc);
  EXPECT_EQ(hooks.visits, 0);
  EXPECT_EQ(editor_.text(), almost + " q");
  EXPECT_EQ(cells(5, 10, 21), almost + "  ");
  EXPECT_FALSE(editor_.cursor_shown());

  block_->setting(platform::settings::kAddendumOverflow) = 1;
  load(TextArea::one_line(5, 10, 20), almost);
  EXPECT_EQ(run(" q<Esc>", 19, false, &hooks), key::kEsc);
  EXPECT_EQ(hooks.visits, 1);
  EXPECT_EQ(hooks.text_at_visit, almost + " q");
  EXPECT_EQ(editor_.text(), "See Attached Addendum.");

  // Not in prompt mode, and not for a field without a section.
  load(TextArea::one_line(5, 10, 20), almost);
  EXPECT_EQ(run(" q<Esc>", 19, true, &hooks), key::kEsc);
  hooks.has_addendum = false;
  load(TextArea::one_line(5, 10, 20), almost);
  EXPECT_EQ(run(" q<Esc>", 19, false, &hooks), key::kEsc);
  EXPECT_EQ(hooks.visits, 1);
}

// Past the last zone keys go in at the cursor, unseen and in the order
// typed, whether the editor inserts or overtypes.
TEST_F(TextEditorTest, KeysTypedPastTheLastZoneAreInsertedInOrder) {
  for (const bool insert : {true, false}) {
    SCOPED_TRACE(insert ? "insert" : "overtype");
    editor_.set_insert_mode(insert);
    load(TextArea::one_line(0, 0, 10), "012345678");
    EXPECT_EQ(run("abcd<Esc>", 9), key::kEsc);
    EXPECT_EQ(editor_.text(), "012345678abcd");
    EXPECT_EQ(cells(0, 0, 11), "012345678a ");
    // Backspace takes back the last of them.
    load(TextArea::one_line(0, 0, 10), "012345678");
    EXPECT_EQ(run("abcd<BS>e<Esc>", 9), key::kEsc);
    EXPECT_EQ(editor_.text(), "012345678abce");
  }
}

TEST_F(TextEditorTest, DocumentKeysGoThroughTheSeam) {
  RecordingHooks hooks;
  load(TextArea::one_line(5, 10, 20), "abc");
  // F6 starts a command, digits go into the text, Enter ends the edit
  // with F6 for form entry to apply.
  EXPECT_EQ(run("<F6>5<Enter>", 3, false, &hooks), key::kF6);
  EXPECT_EQ(editor_.text(), "abc");
  EXPECT_EQ(hooks.seen, (std::vector<std::uint16_t>{key::kF6, '5', key::kEnter}));
  EXPECT_EQ(cells(5, 10, 4), "abc_");
  // A key the command does not take works as usual.
  hooks.seen.clear();
  EXPECT_EQ(run("<F6><Left>x<Esc>", 3, false, &hooks), key::kEsc);
  EXPECT_EQ(editor_.text(), "abcx~");
  EXPECT_EQ(hooks.seen, (std::vector<std::uint16_t>{key::kF6, key::kLeft}));
  // Outside form fields the seam is not used.
  hooks.seen.clear();
  EXPECT_EQ(run("<F6><Esc>", 0, true, &hooks), key::kEsc);
  EXPECT_TRUE(hooks.seen.empty());
}

// ---- what a keystroke redraws -------------------------------------------------

// A keyboard that either always has the next key waiting (a fast typist) or
// never (each key comes after the display has settled). It notes the video
// generation, which every cell written advances, whenever a key is read.
class CountingBackend : public platform::Backend {
 public:
  explicit CountingBackend(bool fast) : fast_(fast) {}
  void add(std::string_view script) {
    for (auto k : platform::parse_key_script(script)) keys_.push_back(k);
  }
  void present(const platform::VideoMemory&) override {}
  bool key_ready() override { return fast_ && !keys_.empty(); }
  platform::BiosKey wait_key() override {
    marks.push_back(platform::video().generation());
    if (keys_.empty()) throw platform::ProgramExit{platform::kOutOfKeysExitCode, "no keys"};
    const auto k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool keys_can_come() override { return !keys_.empty(); }
  void bell() override {}

  std::vector<std::uint64_t> marks;

 private:
  bool fast_;
  std::deque<platform::BiosKey> keys_;
};

std::string long_comment() {
  std::string text;
  for (int i = 0; text.size() < 700; ++i) text += "comparable" + std::to_string(i % 7) + " sale ";
  return text.substr(0, 700);
}

TEST_F(TextEditorTest, FastTypingRedrawsOnlyTheCursorsRow) {
  auto backend = std::make_unique<CountingBackend>(true);
  auto* counting = backend.get();
  platform::install_backend(std::move(backend));
  load(kFinalComments, long_comment());
  counting->add("The market supports it. <Esc>");
  editor_.edit(0, false);
  ASSERT_EQ(counting->marks.size(), 25u);
  // Between two keys: one row of at most 43 cells and the cursor.
  // Each key rewrites from the cursor to the end of its row, and the row
  // below when the cursor moves onto it: never more than two rows.
  for (std::size_t k = 1; k < counting->marks.size(); ++k)
    EXPECT_LE(counting->marks[k] - counting->marks[k - 1], 2u * 45u) << "key " << k;
  EXPECT_EQ(keys_.get_key(), key::kEsc);
  const std::string fast_screen = platform::dump_text(platform::video());

  // Each key of a slow typist redraws from the cursor to the end; the
  // screen is the same once the fast typist stops.
  auto slow_backend = std::make_unique<CountingBackend>(false);
  auto* slow = slow_backend.get();
  platform::install_backend(std::move(slow_backend));
  platform::video().reset();
  load(kFinalComments, long_comment());
  slow->add("The market supports it. <Esc>");
  editor_.edit(0, false);
  for (std::size_t k = 1; k + 1 < slow->marks.size(); ++k)
    EXPECT_GT(slow->marks[k] - slow->marks[k - 1], 600u) << "key " << k;
  EXPECT_EQ(platform::dump_text(platform::video()), fast_screen);
  platform::install_headless();
}

// Redraws cut short by typeahead are made up before the edit ends: a fast
// and a slow typist end on the same screen.
TEST_F(TextEditorTest, TypeaheadNeverChangesTheFinalScreen) {
  const char* keys[] = {"a", "b", "c", "d", "e", "f", " ", " ", "-", "<BS>", "<Del>", "<Left>", "<Right>",
                        "<Up>", "<Down>", "<Home>", "<End>", "<C-t>", "<Ins>", "<C-Left>", "<C-Right>"};
  std::mt19937 random(4711);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string script;
    for (int k = 0; k < 300; ++k) script += keys[random() % std::size(keys)];
    std::string screens[2];
    for (int fast = 0; fast < 2; ++fast) {
      auto backend = std::make_unique<CountingBackend>(fast == 1);
      auto* counting = backend.get();
      platform::install_backend(std::move(backend));
      platform::video().reset();
      screen_.clear_screen(11);
      editor_.set_insert_mode(true);
      load(kFinalComments, long_comment().substr(0, 300 + 20 * static_cast<std::size_t>(round)));
      counting->add(script + "<Esc>");
      while (counting->keys_can_come()) {
        editor_.edit(editor_.cursor_index(), false);
        keys_.clear_type_ahead();
      }
      screens[fast] = platform::dump_text(platform::video()) + platform::dump_attributes(platform::video());
    }
    ASSERT_EQ(screens[0], screens[1]);
  }
  platform::install_headless();
}

TEST_F(TextEditorTest, TypingNeverRedrawsWhatStandsBeforeTheCursor) {
  auto backend = std::make_unique<CountingBackend>(false);
  auto* counting = backend.get();
  platform::install_backend(std::move(backend));
  load(kFinalComments, long_comment());
  // Mark every cell above row 12 so that a write there would show.
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 80; ++col) platform::video().put(row, col, platform::video().ch(row, col), 0x99);
  counting->add("<Down><Down><Down><Down><Down><Down><Down><Down><Down>xyz<BS><Esc>");
  editor_.edit(0, false);
  ASSERT_GE(editor_.cursor_row(), 12);
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 80; ++col) ASSERT_EQ(attr(row, col), 0x99) << row << "," << col;
  platform::install_headless();
}

}  // namespace
