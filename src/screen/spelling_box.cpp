/*
 * Shows a small window near a word's row and waits for the key that answers it. Box works out its
 * rows from the word's row and the number of lines, saves the screen beneath on open and puts it
 * back on close, so the two calls belong in pairs on the same box. ask_about_word turns keys into
 * a WordChoice and carries nothing out itself; spelling_message only waits for a key.
 */
#include "screen/spelling_box.h"

#include <algorithm>

#include "platform/text_source.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace screen {
namespace {

// The colours of the program's other small windows (the vertical menus).
constexpr int kWindowColour = 11;
constexpr int kItemColour = 4;
constexpr int kLitColour = 5;
constexpr int kErrorColour = 10;

constexpr int kLeft = 15;
constexpr int kRight = 64;
constexpr int kTextColumn = kLeft + 2;
// 46 cells, columns 17 to 62, which leaves one free column inside the frame on each side.
constexpr int kTextWidth = kRight - kLeft - 3;

constexpr std::string_view kKeys = "RETURN Replace  A Add  I Ignore  Esc Stop";
constexpr std::string_view kKeysWithoutSuggestions = "A Add  I Ignore  Esc Stop";

// A box of `inner` rows between its title row and its bottom frame, below
// the word's row when it fits there, else above it (its shadow too).
struct Box {
  int top = 0;
  int bottom = 0;

  Box(int word_row, int inner) {
    // The three extra rows are the title row, the row under it and the bottom frame. Nine lines
    // make 12 rows: for a word on row 10 they are rows 11 to 22, for one on row 15 they would end
    // at 26 or beyond, so rows 2 to 13 are used.
    const int height = inner + 3;
    top = word_row + 1;
    bottom = top + height - 1;
    if (bottom > 24) {
      bottom = word_row - 2;
      top = bottom - height + 1;
    }
    // Up to nine lines always fit below or above: a word on row 12 leaves rows 13 to 24, one on
    // row 13 leaves rows 0 to 11. Only a taller box is moved to the top of the screen.
    if (top < 0) {
      top = 0;
      bottom = height - 1;
    }
  }
  void open(Screen& screen, std::string_view title, int colour) const {
    // One row and one column more than the frame, for the shadow; close must name the same
    // rectangle.
    screen.save_window(top, kLeft, std::min(bottom + 1, 24), kRight + 1);
    screen.framed_window(kLeft, top, kRight, bottom, title, colour);
  }
  void close(Screen& screen) const { screen.restore_window(top, kLeft, std::min(bottom + 1, 24), kRight + 1); }
  int row(int line) const { return top + 2 + line; }
};

std::string fitted(std::string_view text, int width) {
  // Cut or padded to exactly the width, so that the lit colour covers the whole line.
  std::string s(text.substr(0, static_cast<std::size_t>(std::max(0, width))));
  s.resize(static_cast<std::size_t>(std::max(0, width)), ' ');
  return s;
}

void show_suggestion(Screen& screen, const Box& box, const std::vector<std::string>& suggestions, int i, bool lit) {
  const std::string line = std::to_string(i + 1) + " " + suggestions[static_cast<std::size_t>(i)];
  screen.write_text(box.row(i), kTextColumn, fitted(line, kTextWidth), lit ? kLitColour : kItemColour);
}

}  // namespace

WordChoice ask_about_word(Screen& screen, std::string_view word, const std::vector<std::string>& suggestions,
                          int word_row) {
  const int count = static_cast<int>(suggestions.size());
  // One line for the keys, and at least one above it for "No suggestions".
  const int lines = std::max(count, 1) + 1;
  const Box box(word_row, lines);
  const std::string title = "Not in the dictionary: " + std::string(word);
  box.open(screen, title.substr(0, static_cast<std::size_t>(kTextWidth)), kWindowColour);
  if (count == 0) screen.write_text(box.row(0), kTextColumn, "No suggestions", kItemColour);
  int lit = 0;
  for (int i = 0; i < count; ++i) show_suggestion(screen, box, suggestions, i, i == lit);
  screen.write_text(box.row(lines - 1), kTextColumn, count ? kKeys : kKeysWithoutSuggestions, kItemColour);

  WordChoice choice;
  for (bool done = false; !done;) {
    const std::uint16_t k = screen.keys().get_key();
    // Taken as an answer unless a branch below sets it back: moving the light and a key without
    // meaning do.
    done = true;
    // With three suggestions 1 to 3 answer, and 4 falls through to the beep.
    if (k >= '1' && k < '1' + count) {
      choice = {WordChoice::Kind::kReplace, suggestions[static_cast<std::size_t>(k - '1')]};
    } else if (k == key::kEnter && count > 0) {
      choice = {WordChoice::Kind::kReplace, suggestions[static_cast<std::size_t>(lit)]};
    } else if (k == 'A' || k == 'a') {
      choice.kind = WordChoice::Kind::kAdd;
    } else if (k == 'I' || k == 'i') {
      choice.kind = WordChoice::Kind::kIgnore;
    } else if (k == key::kEsc) {
      choice.kind = WordChoice::Kind::kStop;
    } else if ((k == key::kUp || k == key::kDown) && count > 0) {
      // The light stops at the first and last suggestion; it does not go round.
      const int next = std::clamp(lit + (k == key::kUp ? -1 : 1), 0, count - 1);
      show_suggestion(screen, box, suggestions, lit, false);
      lit = next;
      show_suggestion(screen, box, suggestions, lit, true);
      done = false;
    } else {
      Keys::beep();
      done = false;
    }
  }
  box.close(screen);
  return choice;
}

void spelling_message(Screen& screen, std::string_view text, int word_row, bool error) {
  std::vector<std::string> lines = platform::wrap_words(text, static_cast<std::size_t>(kTextWidth));
  // An empty text still gets one blank line, so the box has a row to show.
  if (lines.empty()) lines.emplace_back();
  const Box box(word_row, static_cast<int>(lines.size()));
  const int colour = error ? kErrorColour : kWindowColour;
  box.open(screen, "Spelling", colour);
  for (std::size_t i = 0; i < lines.size(); ++i)
    screen.write_text(box.row(static_cast<int>(i)), kTextColumn, lines[i], error ? kErrorColour : kItemColour);
  if (error) Keys::beep();
  screen.keys().get_key();
  box.close(screen);
}

}  // namespace screen
