#include "entry/calculator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "text/ascii.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/memory.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "screen/text_editor.h"

namespace ascii = platform::ascii;

namespace entry {
namespace {

// ---- scanner ---------------------------------------------------------------

enum Token : std::uint8_t { kPlus, kMinus, kTimes, kDivide, kOpen, kClose, kNumber, kEnd, kError };
constexpr int kTokenCount = 9;

// What the scanner looks at; everything else ($, blanks, letters) is passed over.
constexpr std::string_view kExpressionCharacters = "0123456789.+-*X/()";

class Scanner {
 public:
  Scanner(std::string_view expression, screen::Numbers& numbers) : numbers_(numbers) {
    if (const auto nul = expression.find('\0'); nul != std::string_view::npos)
      expression = expression.substr(0, nul);
    // Upper case, so that a lower-case x multiplies as well.
    text_ = ascii::upper_text(expression);
  }

  Token next(double& value) {
    value = 0;
    while (pos_ < text_.size() && kExpressionCharacters.find(text_[pos_]) == std::string_view::npos) ++pos_;
    if (pos_ >= text_.size()) return kEnd;
    const char c = text_[pos_];
    if (ascii::is_digit(c) || c == '.') return number(value);
    ++pos_;
    switch (c) {
      case '(': return kOpen;
      case ')': return kClose;
      case '+': return kPlus;
      case '-': return kMinus;
      case '/': return kDivide;
      default: return kTimes;  // '*' or 'X'
    }
  }

 private:
  // Digits, commas and one period, then one K, read by the number reader
  // as every amount is: commas between groups of three digits separate
  // thousands ("1,250" is 1250), any other comma ends the number ("1,25"
  // is 1).
  Token number(double& value) {
    std::string token;
    bool period = false;
    bool digit = false;
    for (; pos_ < text_.size(); ++pos_) {
      const char c = text_[pos_];
      if (c == '.') {
        if (period) break;
        period = true;
      } else if (ascii::is_digit(c)) {
        digit = true;
      } else if (c != ',') {
        break;
      }
      token += c;
    }
    if (pos_ < text_.size() && text_[pos_] == 'K') {
      token += 'K';
      ++pos_;
    }
    if (!digit) return kError;  // a period alone is no number
    value = numbers_.read(token, static_cast<int>(token.size()));
    return kNumber;
  }

  screen::Numbers& numbers_;
  std::string text_;
  std::size_t pos_ = 0;
};

// ---- parser tables -----------------------------------------------------------

struct Action {
  enum Kind : std::uint8_t { kFail, kShift, kReduce, kAccept };
  Kind kind = kFail;
  std::uint8_t target = 0;  // the state shifted to, or the rule reduced by
};
constexpr Action shift(int state) { return {Action::kShift, static_cast<std::uint8_t>(state)}; }
constexpr Action reduce(int rule) { return {Action::kReduce, static_cast<std::uint8_t>(rule)}; }
constexpr Action accept{Action::kAccept, 0};
constexpr Action error{Action::kFail, 0};

template <typename T, int N>
struct List {
  std::array<T, N> items{};
  int count = 0;
  constexpr List(std::initializer_list<T> list) {
    for (const T& t : list) items[static_cast<std::size_t>(count++)] = t;
  }
};

struct Move {
  Token token = kError;
  Action action;
};

struct ActionRow {
  List<int, 6> states;
  List<Move, 3> moves;
  Action any_other;
};

// The state on top of the stack selects the row, the current token the
// action; a token that a row does not list is an error unless the row
// reduces on any token.
constexpr ActionRow kActionTable[] = {
    // State                Actions                                                               Any other
    {{0, 9, 12, 13, 14, 15}, {{kNumber, shift(10)}, {kMinus, shift(5)}, {kOpen, shift(9)}},     error},
    {{1},                    {{kEnd, accept}, {kPlus, shift(12)}, {kMinus, shift(13)}},         error},
    {{2},                    {{kTimes, shift(14)}, {kDivide, shift(15)}},                       reduce(3)},
    {{3},                    {},                                                                reduce(6)},
    {{4},                    {},                                                                reduce(7)},
    {{5},                    {{kNumber, shift(10)}, {kOpen, shift(9)}},                         error},
    {{6},                    {},                                                                reduce(9)},
    {{8},                    {},                                                                reduce(10)},
    {{10},                   {},                                                                reduce(12)},
    {{17},                   {},                                                                reduce(8)},
    {{19},                   {{kPlus, shift(12)}, {kMinus, shift(13)}, {kClose, shift(27)}},    error},
    {{21},                   {{kTimes, shift(14)}, {kDivide, shift(15)}},                       reduce(1)},
    {{22},                   {{kTimes, shift(14)}, {kDivide, shift(15)}},                       reduce(2)},
    {{23},                   {},                                                                reduce(4)},
    {{24},                   {},                                                                reduce(5)},
    {{27},                   {},                                                                reduce(11)},
};

enum Symbol : std::uint8_t { kExpression, kTerm, kFactor, kSigned, kPrimary, kAtom };
constexpr int kSymbolCount = 6;

// What a reduction computes from the popped entries (the right-hand side
// in reading order).
enum class Result : std::uint8_t { kSum, kDifference, kItsValue, kProduct, kQuotient, kNegated, kMiddle };

struct Rule {
  int number;
  Symbol left_hand_side;
  int pops;
  Result result;
};

constexpr Rule kRules[] = {
    {1,  kExpression, 3, Result::kSum},         // expression := expression + term
    {2,  kExpression, 3, Result::kDifference},  // expression := expression - term
    {3,  kExpression, 1, Result::kItsValue},    // expression := term
    {4,  kTerm,       3, Result::kProduct},     // term := term times factor
    {5,  kTerm,       3, Result::kQuotient},    // term := term / factor
    {6,  kTerm,       1, Result::kItsValue},    // term := factor
    {7,  kFactor,     1, Result::kItsValue},    // factor := signed
    {8,  kSigned,     2, Result::kNegated},     // signed := - primary
    {9,  kSigned,     1, Result::kItsValue},    // signed := primary
    {10, kPrimary,    1, Result::kItsValue},    // primary := atom
    {11, kAtom,       3, Result::kMiddle},      // atom := ( expression )
    {12, kAtom,       1, Result::kItsValue},    // atom := number
};

// The state under the popped entries and the left-hand side give the state
// pushed with the result.
constexpr int kNo = -1;
constexpr std::array<int, 7> kGotoFrom = {0, 9, 12, 13, 14, 15, 5};

struct GotoRow {
  Symbol left_hand_side;
  std::array<int, 7> to;  // by kGotoFrom
};

constexpr GotoRow kGotoTable[] = {
    // Left-hand side     0   9    12   13   14   15   5
    {kExpression,        {1,  19,  kNo, kNo, kNo, kNo, kNo}},  // rules 1-3
    {kTerm,              {2,  2,   21,  22,  kNo, kNo, kNo}},  // rules 4-6
    {kFactor,            {3,  3,   3,   3,   23,  24,  kNo}},  // rule 7
    {kSigned,            {4,  4,   4,   4,   4,   4,   kNo}},  // rules 8, 9
    {kPrimary,           {6,  6,   6,   6,   6,   6,   17}},   // rule 10
    {kAtom,              {8,  8,   8,   8,   8,   8,   8}},    // rules 11, 12
};

constexpr int kStateCount = 28;

// The tables above as lookups by state and token, and by state and symbol.
constexpr auto kActions = [] {
  std::array<std::array<Action, kTokenCount>, kStateCount> t{};
  for (const ActionRow& row : kActionTable)
    for (int i = 0; i < row.states.count; ++i) {
      auto& line = t[static_cast<std::size_t>(row.states.items[static_cast<std::size_t>(i)])];
      line.fill(row.any_other);
      for (int m = 0; m < row.moves.count; ++m) {
        const Move& mv = row.moves.items[static_cast<std::size_t>(m)];
        line[mv.token] = mv.action;
      }
    }
  return t;
}();

constexpr auto kGotos = [] {
  std::array<std::array<int, kSymbolCount>, kStateCount> t{};
  for (auto& line : t) line.fill(kNo);
  for (const GotoRow& row : kGotoTable)
    for (std::size_t i = 0; i < kGotoFrom.size(); ++i)
      t[static_cast<std::size_t>(kGotoFrom[i])][row.left_hand_side] = row.to[i];
  return t;
}();

static_assert(kActions[0][kNumber].kind == Action::kShift && kActions[0][kNumber].target == 10);
static_assert(kActions[2][kEnd].kind == Action::kReduce && kActions[2][kEnd].target == 3);
static_assert(kActions[7][kNumber].kind == Action::kFail);
static_assert(kGotos[5][kPrimary] == 17 && kGotos[5][kSigned] == kNo);

// ---- parser ------------------------------------------------------------------

class ParserStack {
 public:
  static constexpr int kEntries = 20;
  struct Entry {
    std::uint8_t state = 0;
    double value = 0;
  };

  // False when the stack is full.
  bool push(int state, double value) {
    if (size_ >= kEntries) return false;
    entries_[static_cast<std::size_t>(size_++)] = {static_cast<std::uint8_t>(state), value};
    return true;
  }
  bool pop(int count) {
    if (count >= size_) return false;  // the bottom entry stays
    size_ -= count;
    return true;
  }
  const Entry& top() const { return entries_[static_cast<std::size_t>(size_ - 1)]; }
  // Entry i of the count entries from the top, in reading order.
  double value_of(int count, int i) const {
    return entries_[static_cast<std::size_t>(size_ - count + i)].value;
  }

 private:
  std::array<Entry, kEntries> entries_{};
  int size_ = 0;
};

}  // namespace

double evaluate_expression(std::string_view expression, screen::Numbers& numbers) {
  Scanner scanner(expression, numbers);
  ParserStack stack;
  stack.push(0, 0);
  double value = 0;
  Token token = scanner.next(value);
  for (;;) {
    if (token == kError) return 0;
    const Action action = kActions[stack.top().state][token];
    switch (action.kind) {
      case Action::kFail:
        return 0;
      case Action::kAccept:
        return stack.top().value;
      case Action::kShift:
        if (!stack.push(action.target, token == kNumber ? value : 0)) return 0;
        token = scanner.next(value);
        break;
      case Action::kReduce: {
        const Rule& rule = kRules[action.target - 1];
        const int n = rule.pops;
        double result = 0;
        switch (rule.result) {
          case Result::kSum: result = stack.value_of(n, 0) + stack.value_of(n, 2); break;
          case Result::kDifference: result = stack.value_of(n, 0) - stack.value_of(n, 2); break;
          case Result::kItsValue: result = stack.value_of(n, 0); break;
          case Result::kProduct: result = stack.value_of(n, 0) * stack.value_of(n, 2); break;
          case Result::kQuotient:
            if (stack.value_of(n, 2) == 0) return 0;
            result = stack.value_of(n, 0) / stack.value_of(n, 2);
            break;
          case Result::kNegated: result = -stack.value_of(n, 1); break;
          case Result::kMiddle: result = stack.value_of(n, 1); break;
        }
        if (!stack.pop(n)) return 0;
        const int next = kGotos[stack.top().state][rule.left_hand_side];
        if (next == kNo || !stack.push(next, result)) return 0;
        break;
      }
    }
  }
}

int expression_decimals(std::string_view expression) {
  constexpr int kMostDecimals = 15;  // the high four bits of a format byte
  if (const auto nul = expression.find('\0'); nul != std::string_view::npos) expression = expression.substr(0, nul);
  int decimals = 0;
  for (std::size_t i = 0; i < expression.size(); ++i) {
    if (expression[i] != '.') continue;
    int run = 0;
    for (++i; i < expression.size() && ascii::is_digit(expression[i]); ++i) ++run;
    decimals = std::max(decimals, run);
    // The loop's step now passes over the character after the run.
  }
  return std::min(decimals, kMostDecimals);
}

// ---- the window ----------------------------------------------------------------

namespace {

// The rectangle saved under the window: the frame and its shadow.
constexpr int kSavedTop = 6, kSavedLeft = 13, kSavedBottom = 19, kSavedRight = 67;
constexpr int kWindowColour = 11;
constexpr int kTotalColour = 8;

struct Label {
  int row;
  int column;
  const char* text;
  int colour;
};

constexpr Label kLabels[] = {
    {10, 15, "TOTAL =", 1},
    {12, 15, "+ : Add", 1},
    {13, 15, "- : Subtract", 1},
    {14, 15, "x : Multiply", 1},
    {15, 15, "/ : Divide", 1},
    {12, 33, "(): Order of Calculation", 1},
    {14, 33, "Example: ((120+150)/2)x200", 1},
    {17, 15, "RETURN to TOTAL,  ESC return,  F3 return with value", 1},
};

// Keeps the field's text in the scratch area while the calculator has the
// edit buffer, and frees the space however the calculator ends.
class ScratchCopy {
 public:
  ScratchCopy(screen::Memory& memory, const std::string& text)
      : memory_(memory), copy_(memory.scratch_allocate(static_cast<int>(text.size()) + 1)) {
    std::memcpy(copy_, text.c_str(), text.size() + 1);
  }
  ~ScratchCopy() { memory_.scratch_release(copy_); }
  ScratchCopy(const ScratchCopy&) = delete;
  ScratchCopy& operator=(const ScratchCopy&) = delete;
  const char* text() const { return copy_; }

 private:
  screen::Memory& memory_;
  char* copy_;
};

}  // namespace

double Calculator::evaluate(std::string_view expression) { return evaluate_expression(expression, numbers_); }

void Calculator::draw_window() {
  screen_.framed_window(kWindowLeft, kWindowTop, kWindowRight, kWindowBottom, "ZAL CALCULATOR", kWindowColour);
  screen_.set_position(kExpressionRow, kExpressionColumn);
  screen_.placeholder(kExpressionWidth);
  for (const Label& l : kLabels) screen_.write_text(l.row, l.column, l.text, l.colour);
}

void Calculator::show_total(double total, int decimals) {
  const auto format_byte = static_cast<std::uint8_t>(decimals * 16);
  total_text_ = numbers_.format(total, kTotalWidth, format_byte, 0);
  screen_.write_text(kTotalRow, kTotalColumn, "__________", kTotalColour);
  screen_.write_text(kTotalRow, kTotalColumn, total_text_, kTotalColour);
}

int Calculator::run(int& cursor_index) {
  screen_.save_window(kSavedTop, kSavedLeft, kSavedBottom, kSavedRight);
  std::string& buffer = editor_.buffer();
  const ScratchCopy field_text(memory_, buffer);
  buffer.clear();

  draw_window();
  show_total(0, 0);
  editor_.SCREEN_CONVERT(screen::TextArea::one_line(kExpressionRow, kExpressionColumn, kExpressionWidth));
  editor_.INIT_TEXT("");

  std::uint16_t last_key = 0;
  for (;;) {
    const std::string& expression = editor_.text();
    const int decimals = expression_decimals(expression);
    const double total = evaluate(expression);
    // A total is shown plainly, whatever notation its numbers were typed in.
    auto& flags = numbers_.flags();
    flags.sign = false;
    flags.thousands = false;
    flags.trailing_text = false;
    show_total(total, decimals);
    if (last_key == screen::key::kEsc || last_key == screen::key::kF3) break;
    editor_.edit(editor_.cursor_index(), true);
    last_key = screen_.keys().get_key();
  }

  screen_.restore_window(kSavedTop, kSavedLeft, kSavedBottom, kSavedRight);
  buffer.assign(field_text.text());
  if (last_key != screen::key::kF3) return 0;

  const std::string total(ascii::skip_blanks(std::string_view(total_text_)));
  const auto at = static_cast<std::size_t>(std::clamp(cursor_index, 0, static_cast<int>(buffer.size())));
  if (at == 0)
    buffer = total;
  else
    buffer.insert(at, total);
  // The edit buffer holds at most what INIT_TEXT takes back.
  constexpr auto kLongest = static_cast<std::size_t>(screen::TextEditor::kLongestStart);
  if (buffer.size() > kLongest) buffer.resize(kLongest);
  cursor_index = static_cast<int>(std::min(at + total.size(), kLongest));
  return 1;
}

}  // namespace entry
