#include "entry/calculator.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/video.h"
#include "screen/keys.h"
#include "screen/memory.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "screen/text_editor.h"
#include "support/test_block.h"
#include "support/test_screen.h"

namespace {

using entry::Calculator;
using owl_test::cells;

// Rows 0 to 23 of a screen dump.
std::string above_status_line(const std::string& dump) {
  std::size_t end = 0;
  for (int row = 0; row < 24; ++row) end = dump.find('\n', end) + 1;
  return dump.substr(0, end);
}

std::string nested(int depth, const std::string& inner) {
  return std::string(static_cast<std::size_t>(depth), '(') + inner + std::string(static_cast<std::size_t>(depth), ')');
}

// ---- the evaluator ------------------------------------------------------------

struct ExpressionCase {
  std::string expression;
  double value;
};

TEST(Evaluator, ExpressionsAndTheirValues) {
  const ExpressionCase cases[] = {
      // The window's own example, with every way of writing times.
      {"((120+150)/2)x200", 27000},
      {"((120+150)/2)*200", 27000},
      {"((120+150)/2)X200", 27000},
      // Precedence and left associativity.
      {"2+3x4", 14},
      {"2x3+4", 10},
      {"10-4-3", 3},
      {"100/10/5", 2},
      {"8/4*2", 4},
      {"2-3+4", 3},
      {"(2+3)x4", 20},
      // Unary minus: once, before a number or a parenthesised expression.
      {"-5+3", -2},
      {"-(2+3)", -5},
      {"-(-5)", 5},
      {"2x-3", -6},
      {"2--3", 5},
      {"10/-4", -2.5},
      {"--5", 0},
      {"-(--5)", 0},
      {"+5", 0},
      {"2+-+3", 0},
      // Malformed expressions are worth 0.
      {"2(3)", 0},
      {"(2)3", 0},
      {"5-", 0},
      {"", 0},
      {"   ", 0},
      {"()", 0},
      {"(1+2", 0},
      {"1+2)", 0},
      {"x5", 0},
      // Division by zero.
      {"1/0", 0},
      {"1/(2-2)", 0},
      {"0/5+1", 1},
      // K for thousands, in either case, and after a fraction.
      {"2K+1", 2001},
      {"2k+1", 2001},
      {"1.5K", 1500},
      {"K5", 5},
      // Everything outside the expression characters is passed over.
      {"$1200 + 300", 1500},
      {"1 2", 0},
      {"=3+4?", 7},
      // Commas between groups of three digits separate thousands, as in
      // every amount; any other comma ends the number.
      {"1,250+300", 1550},
      {"1,000,000/4", 250000},
      {"1,000+1", 1001},
      {"1,25+1", 2},
      {"12,3456+1", 13},
      // Periods: the first belongs to the number, a second starts a new one.
      {".5+.5", 1},
      {"5.+1", 6},
      {"10.00/8", 1.25},
      {"1.5.2", 0},
      {"1..5", 0},
      {".", 0},
      {".+1", 0},
      {".K", 0},
      {".,", 0},
  };
  screen::Numbers numbers(screen::ZeroTexts{"0", "", "", ""});
  for (const auto& c : cases) {
    SCOPED_TRACE("expression \"" + c.expression + "\"");
    EXPECT_DOUBLE_EQ(entry::evaluate_expression(c.expression, numbers), c.value);
  }
}

// The stack holds 20 entries and starts with one: each open parenthesis
// takes one, the innermost number one more, and the closing parenthesis of
// the innermost pair must still find room.
TEST(Evaluator, NestingDepthOfTheTwentyEntryStack) {
  const ExpressionCase cases[] = {
      {nested(16, "5"), 5},
      {nested(17, "5"), 5},
      {nested(18, "5"), 0},
      {nested(25, "5"), 0},
      // A unary minus is one more entry, but it is reduced away before the
      // closing parenthesis comes.
      {nested(17, "-5"), -5},
      {nested(16, "-(5)"), 0},
      // An operator inside the innermost pair needs its own entries.
      {nested(16, "1+2"), 3},
      {nested(17, "1+2"), 0},
      // Nesting on the right: each "1+(" holds three entries.
      {"1+(1+(1+(1+(1+(1)))))", 6},
      {"1+(1+(1+(1+(1+(1+(1))))))", 0},
  };
  screen::Numbers numbers(screen::ZeroTexts{"0", "", "", ""});
  for (const auto& c : cases) {
    SCOPED_TRACE("expression \"" + c.expression + "\"");
    EXPECT_DOUBLE_EQ(entry::evaluate_expression(c.expression, numbers), c.value);
  }
}

TEST(Evaluator, LeavesTheTextAloneAndStopsAtAZeroByte) {
  screen::Numbers numbers(screen::ZeroTexts{"0", "", "", ""});
  const std::string text = "2x3";
  EXPECT_DOUBLE_EQ(entry::evaluate_expression(text, numbers), 6);
  EXPECT_EQ(text, "2x3");
  EXPECT_DOUBLE_EQ(entry::evaluate_expression(std::string("4+1\0+9", 6), numbers), 5);
}

struct DecimalsCase {
  const char* expression;
  int decimals;
};

TEST(Evaluator, DecimalsOfTheTotal) {
  const DecimalsCase cases[] = {
      {"", 0},
      {"10/8", 0},
      {"10.00/8", 2},
      {"1.5+2.25", 2},
      {"2.125x3.5", 3},
      {"1.5", 1},
      {"5.", 0},
      // The character after a counted run is passed over, so a period there
      // starts no count of its own.
      {"1.5.25", 1},
      {"1..25", 0},
      {"1.5 .25", 2},
      {"1.123456789", 9},
      // A format byte holds at most 15 decimals.
      {"1.12345678901234567890", 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(entry::expression_decimals(c.expression), c.decimals);
  }
}

// ---- the window ---------------------------------------------------------------

class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A colour table in which every colour number has its own attribute.
    block_.colours([](int i) { return 0x10 * (i % 8) + 15 - i; }).insert_mode();
    headless_ = &platform::install_headless();
  }

  // The field being edited: its text in the edit buffer.
  void field(std::string_view text) {
    editor_.SCREEN_CONVERT(screen::TextArea::one_line(3, 10, 60));
    editor_.INIT_TEXT(text);
  }
  int run(std::string_view keys, int& cursor) {
    headless_->add_keys(keys);
    return calculator_.run(cursor);
  }
  // Runs until the key script is used up, leaving the window on the screen.
  void run_until_keys_end(std::string_view keys) {
    headless_->add_keys(keys);
    int cursor = 0;
    try {
      calculator_.run(cursor);
      FAIL() << "the calculator ended before its keys did";
    } catch (const platform::ProgramExit& e) {
      ASSERT_EQ(e.code, platform::kOutOfKeysExitCode);
    }
  }
  std::uint8_t attr(int row, int col) const { return platform::video().attr(row, col); }
  std::uint8_t colour(int number) const { return screen_.attribute(number); }
  std::string total_shown() const { return cells(Calculator::kTotalRow, Calculator::kTotalColumn, 10); }

  owl_test::TestBlock block_;
  platform::HeadlessBackend* headless_ = nullptr;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::TextEditor editor_{screen_, *block_};
  screen::Numbers numbers_{screen::ZeroTexts{"0", "", "", ""}};
  screen::Memory memory_;
  Calculator calculator_{screen_, editor_, numbers_, memory_};
};

TEST_F(CalculatorTest, WindowTextsAtTheirPlacesAndColours) {
  run_until_keys_end("");
  struct Text {
    int row, col;
    std::string text;
    int colour;
  };
  const Text texts[] = {
      {7, 33, "ZAL CALCULATOR", 0},
      {9, 15, std::string(50, '_'), 6},
      {10, 15, "TOTAL =", 1},
      {10, 25, "         0", 8},
      {12, 15, "+ : Add", 1},
      {13, 15, "- : Subtract", 1},
      {14, 15, "x : Multiply", 1},
      {15, 15, "/ : Divide", 1},
      {12, 33, "(): Order of Calculation", 1},
      {14, 33, "Example: ((120+150)/2)x200", 1},
      {17, 15, "RETURN to TOTAL,  ESC return,  F3 return with value", 1},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.text);
    const int n = static_cast<int>(t.text.size());
    EXPECT_EQ(cells(t.row, t.col, n), t.text);
    for (int c = t.col; c < t.col + n; ++c) EXPECT_EQ(attr(t.row, c), colour(t.colour)) << "column " << c;
  }
  // The frame: window colour inside, box corners at left 13, top 6, right
  // 66, bottom 18, and the shadow beside and under it.
  EXPECT_EQ(attr(8, 40), colour(11));
  EXPECT_EQ(platform::video().ch(6, 13), 0xDA);
  EXPECT_EQ(platform::video().ch(18, 66), 0xD9);
  EXPECT_NE(attr(19, 40), colour(11));
  EXPECT_NE(attr(10, 67), colour(11));
  // The cursor waits on the expression line.
  EXPECT_EQ(platform::video().cursor_row(), 9);
  EXPECT_EQ(platform::video().cursor_col(), 15);
}

TEST_F(CalculatorTest, TheExpressionShowsOverItsPlaceholder) {
  run_until_keys_end("12+3");
  EXPECT_EQ(cells(9, 15, 6), "12+3__");
  EXPECT_EQ(attr(9, 15), colour(7));
  EXPECT_EQ(attr(9, 19), colour(6));
  // Only RETURN brings the total up to date.
  EXPECT_EQ(total_shown(), "         0");
}

TEST_F(CalculatorTest, ReturnShowsTheTotalWithTheDecimalsTyped) {
  struct Case {
    const char* keys;
    const char* total;
  };
  const Case cases[] = {
      {"12+3<Enter>", "        15"},
      {"10/8<Enter>", "         1"},
      {"10.00/8<Enter>", "      1.25"},
      // Halves round away from zero.
      {"5/2<Enter>", "         3"},
      {"-5/2<Enter>", "        -3"},
      {"1.25x0.10<Enter>", "      0.13"},
      {"((120+150)/2)x200<Enter>", "     27000"},
      // The total is shown plainly, not in the K or sign notation of the
      // numbers typed.
      {"2K<Enter>", "      2000"},
      {"-5+3<Enter>", "        -2"},
      // An error shows 0.
      {"1/0<Enter>", "         0"},
      // The edit goes on where it stopped: "2+" is completed to "2+3".
      {"2+<Enter>3<Enter>", "         5"},
      // A long total in a 10-cell total: fewer decimals, then thousands.
      {"1234567.5x1000<Enter>", "1234567500"},
      {"99999999.4x1000<Enter>", " 99999999K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    editor_.buffer().clear();
    run_until_keys_end(c.keys);
    EXPECT_EQ(total_shown(), c.total);
    EXPECT_EQ(attr(10, 34), colour(8));
    while (screen_.window_depth() >= 0) screen_.restore_window(6, 13, 19, 67);
  }
}

// A full expression line takes further keys unseen, in the order typed,
// in overtype mode as in insert mode.
TEST_F(CalculatorTest, KeysPastTheFullExpressionLineKeepTheirOrder) {
  std::string full;
  for (int i = 0; i < 25; ++i) full += "1+";  // 50 characters: the whole line
  for (const char* mode : {"", "<Ins>"}) {
    SCOPED_TRACE(*mode ? "overtype" : "insert");
    editor_.buffer().clear();
    run_until_keys_end(std::string(mode) + full + "21+22<Enter>");
    EXPECT_EQ(total_shown(), "        68");
    while (screen_.window_depth() >= 0) screen_.restore_window(6, 13, 19, 67);
    editor_.set_insert_mode(true);
  }
}

TEST_F(CalculatorTest, AnEmptyZeroTextLeavesTheTotalsPlaceholder) {
  screen::Numbers blank_zero(screen::ZeroTexts{"", "", "", ""});
  Calculator calculator(screen_, editor_, blank_zero, memory_);
  headless_->add_keys("1/0<Enter>");
  int cursor = 0;
  EXPECT_THROW(calculator.run(cursor), platform::ProgramExit);
  EXPECT_EQ(total_shown(), "__________");
}

TEST_F(CalculatorTest, EscLeavesTheFieldAndTheScreenAsTheyWere) {
  field("Price each");
  screen_.write_text(20, 0, "below the window", 2);
  const std::string text_before = above_status_line(platform::dump_text(platform::video()));
  const std::string colours_before = above_status_line(platform::dump_attributes(platform::video()));
  int cursor = 6;
  EXPECT_EQ(run("5+5<Enter><Esc>", cursor), 0);
  EXPECT_EQ(editor_.buffer(), "Price each");
  EXPECT_EQ(cursor, 6);
  // Row 24 keeps the editor's insert state, as after any edit of the field.
  EXPECT_EQ(above_status_line(platform::dump_text(platform::video())), text_before);
  EXPECT_EQ(above_status_line(platform::dump_attributes(platform::video())), colours_before);
  EXPECT_EQ(screen_.window_depth(), -1);
  EXPECT_EQ(memory_.scratch_free(), screen::Memory::kScratchBytes);
  // Esc shows the total once more before the window goes; nothing is left
  // in the type-ahead.
  EXPECT_EQ(keys_.top(), -1);
}

TEST_F(CalculatorTest, F3PutsTheTotalIntoTheField) {
  struct Case {
    const char* name;
    const char* text;
    int cursor;
    const char* keys;
    const char* result;
    int cursor_after;
  };
  const Case cases[] = {
      {"index 0 replaces the text", "old value", 0, "2x3<F3>", "6", 1},
      {"index 0 of an empty field", "", 0, "10.00/8<F3>", "1.25", 4},
      {"inserted in the middle", "Price  each", 6, "10.00/8<F3>", "Price 1.25 each", 10},
      {"inserted at the end", "Total: ", 7, "1200+300<F3>", "Total: 1500", 11},
      {"a cursor past the text appends", "ab", 9, "7<F3>", "ab7", 3},
      {"an error inserts 0", "x", 1, "2(3)<F3>", "x0", 2},
      // The total of the expression as it stands when F3 is pressed.
      {"after RETURN", "", 0, "7<Enter>8<F3>", "78", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    field(c.text);
    int cursor = c.cursor;
    EXPECT_EQ(run(c.keys, cursor), 1);
    EXPECT_EQ(editor_.buffer(), c.result);
    EXPECT_EQ(cursor, c.cursor_after);
    EXPECT_EQ(screen_.window_depth(), -1);
    EXPECT_EQ(keys_.top(), -1);
  }
}

TEST_F(CalculatorTest, TheInsertedTotalNeverOverfillsTheEditBuffer) {
  field(std::string(995, 'a'));
  int cursor = 990;
  EXPECT_EQ(run("123456<F3>", cursor), 1);
  const std::string& text = editor_.buffer();
  ASSERT_EQ(text.size(), static_cast<std::size_t>(screen::TextEditor::kLongestStart));
  EXPECT_EQ(text.substr(990), "123456aaa");
  EXPECT_EQ(cursor, 996);
  // The field editor can load it again.
  editor_.INIT_TEXT(text);
}

TEST_F(CalculatorTest, TheFieldsTextWaitsInTheScratchArea) {
  field("kept");
  memory_.scratch_allocate(100);
  headless_->add_keys("1+1");
  int cursor = 0;
  EXPECT_THROW(calculator_.run(cursor), platform::ProgramExit);
  EXPECT_STREQ(memory_.scratch_area() + 100, "kept");
  EXPECT_EQ(editor_.buffer(), "1+1");
  // Released again when the calculator ends, however it ends.
  EXPECT_EQ(memory_.scratch_free(), screen::Memory::kScratchBytes - 100);
}

TEST_F(CalculatorTest, AFullScratchAreaEndsTheRun) {
  field("text");
  memory_.scratch_allocate(screen::Memory::kScratchBytes - 2);
  int cursor = 0;
  try {
    run("<Esc>", cursor);
    FAIL() << "no exit";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, screen::Memory::kExitCode);
    EXPECT_NE(e.message.find("Buffer allocation error."), std::string::npos);
  }
}

}  // namespace
