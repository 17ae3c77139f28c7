#pragma once
// The calculator that Alt-= opens over a form field: a small window in which
// the user types an arithmetic expression, sees its total after every
// RETURN, and leaves with Esc or puts the total into the field with F3.
//
// The expression evaluator behind it is a scanner and a table-driven
// shift-reduce parser with a value stack of 20 entries; an expression that
// does not parse, divides by zero or nests too deeply is worth 0.
#include <string>
#include <string_view>

namespace screen {
class Memory;
class Numbers;
class Screen;
class TextEditor;
}  // namespace screen

namespace entry {

// The value of an arithmetic expression: + - x / with the usual precedence,
// left-associative, parentheses, one unary minus before a number or a
// parenthesised expression; "x", "X" and "*" multiply; numbers may carry
// commas between digits and a K for thousands; other characters ($,
// blanks ...) are skipped. Any error gives 0. Numbers are read with the
// number reader, so its flags are left as the last number set them.
double evaluate_expression(std::string_view expression, screen::Numbers& numbers);

// How many decimals the total of an expression shows: the longest run of
// digits directly after a period (the character after each counted run is
// passed over). Never more than the 15 a format byte can carry.
int expression_decimals(std::string_view expression);

class Calculator {
 public:
  static constexpr int kWindowTop = 6;
  static constexpr int kWindowLeft = 13;
  static constexpr int kWindowBottom = 18;
  static constexpr int kWindowRight = 66;
  static constexpr int kExpressionRow = 9;
  static constexpr int kExpressionColumn = 15;
  static constexpr int kExpressionWidth = 50;
  static constexpr int kTotalRow = 10;
  static constexpr int kTotalColumn = 25;
  static constexpr int kTotalWidth = 10;

  // The objects are the program's own: the editor whose edit buffer holds
  // the field's text, the number routines whose flags the total uses, and
  // the memory whose scratch area keeps the field's text meanwhile.
  Calculator(screen::Screen& screen, screen::TextEditor& editor, screen::Numbers& numbers,
             screen::Memory& memory)
      : screen_(screen), editor_(editor), numbers_(numbers), memory_(memory) {}

  // Runs the calculator over the field being edited. cursor_index is the
  // field's cursor in the edit buffer. Returns 1 when the user left with
  // F3: the edit buffer then holds the field's text with the total
  // inserted at the cursor (or, at index 0, the total alone) and
  // cursor_index stands behind the total. Returns 0 on Esc: the edit buffer
  // holds the field's text as it was and cursor_index is unchanged. The
  // screen under the window is restored either way.
  int run(int& cursor_index);

  // The value of the expression, 0 on any error.
  double evaluate(std::string_view expression);

 private:
  void draw_window();
  void show_total(double total, int decimals);

  screen::Screen& screen_;
  screen::TextEditor& editor_;
  screen::Numbers& numbers_;
  screen::Memory& memory_;
  std::string total_text_;  // the total as last shown
};

}  // namespace entry
