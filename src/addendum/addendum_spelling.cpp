// The addendum editor's spelling: the marks of the rows it draws and the
// check of a section (Alt-S).
#include <algorithm>
#include <optional>
#include <string>

#include "addendum/addendum_editor.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/spelling.h"
#include "screen/spelling_box.h"

namespace addendum {
namespace {

constexpr int kWalkLimit = kPoolLines;

// Counts the characters other than blanks before index; an index past the end counts the whole
// text. For "a the cat" and index 5 the result is 4.
int non_blanks_before(std::string_view text, int index) {
  int n = 0;
  for (int i = 0; i < index && i < static_cast<int>(text.size()); ++i)
    if (text[static_cast<std::size_t>(i)] != ' ') ++n;
  return n;
}

std::string_view word_of(std::string_view text, const screen::WordSpan& w) {
  return text.substr(static_cast<std::size_t>(w.begin), static_cast<std::size_t>(w.end - w.begin));
}

}  // namespace

// The answers are kept per pool line and hold only while both the spelling generation and the text
// match. A line that was edited, or a pool entry that now holds other text, is therefore looked up
// again, while a plain redraw costs no lookups.
void AddendumEditor::mark_line(int row, int l) {
  screen::Spelling& sp = screen::spelling();
  if (l == kNoLine || at(l).is_ruler() || at(l).empty() || !sp.on()) return;
  MarkedLine& m = marked_[static_cast<std::size_t>(l)];
  const std::string_view text = at(l).text();
  if (m.generation != sp.generation() || m.text != text) {
    m.generation = sp.generation();
    m.text.assign(text);
    m.unknown.clear();
    screen::checked_words(text, 0, static_cast<int>(text.size()), words_);
    for (const screen::WordSpan& w : words_)
      if (sp.unknown(word_of(text, w))) m.unknown.push_back(w);
  }
  // Text index 0 stands in screen column 1, and a mark stops at the last of the 78 cells: a word
  // from 74 to 80 is marked over 4 cells.
  for (const screen::WordSpan& w : m.unknown)
    screen_.mark_unknown_word(row, 1 + w.begin, std::min(w.end, kLineCells) - w.begin, true);
}

void AddendumEditor::show_line(int l, int index) {
  if (l != line_) {
    // The rows below the current one show the lines that follow it.
    int row = row_;
    int k = line_;
    // Walks down from the current line, one row per line. From row 20, a line two further on is
    // reached on row 22 and needs no redraw; a line above the current one or below row 23 is not
    // met and goes to the top row with the window drawn anew.
    while (k != kNoLine && k != l && row < kLastRow) {
      k = next_of(k);
      ++row;
    }
    line_ = l;
    if (k == l) {
      row_ = row;
    } else {
      row_ = kFirstRow;
      draw_window();
    }
  }
  cursor_ = std::clamp(index, 0, length(l));
  screen_.move_cursor(row_, 1 + cursor_);
}

bool AddendumEditor::set_checked_text(int l, std::string_view text) {
  if (static_cast<int>(text.size()) <= kLongestText) {
    at(l).set_user_text(text);
    return true;
  }
  // The end of the text goes on in a line of its own, which the reflow
  // then fills as it does a line split by typing.
  const int n = store_.allocate();
  if (n == kNoLine) return false;
  // The search starts at index 77, so a blank there still leaves a full 77 characters in front of
  // it. With no blank, or only one at index 0, the text is cut hard at 77 and no character is
  // dropped.
  std::size_t cut = text.rfind(' ', kLongestLine);
  if (cut == std::string_view::npos || cut == 0) cut = kLongestLine;
  // Copied before the flags of l are cleared below: a paragraph end moves to the new line, so the
  // two halves stay one paragraph and the reflow can run across them.
  at(n).flags = static_cast<std::uint8_t>(at(l).flags & ~kDefaultText);
  at(n).set_text(text.substr(cut + (text[cut] == ' ' ? 1 : 0)));
  at(l).flags &= static_cast<std::uint8_t>(~(kParagraphEnd | kDefaultText));
  at(l).set_text(text.substr(0, cut));
  store_.link_after(l, n);
  return true;
}

void AddendumEditor::check_spelling() {
  screen::Spelling& sp = screen::spelling();
  last_shown_ = kNoLine;
  if (!sp.on()) {
    screen::spelling_message(screen_, sp.missing(), row_, true);
    return;
  }
  // The marks on screen come from the old answers, so the window is drawn again if rereading the
  // word list changed the generation.
  const std::uint32_t before = sp.generation();
  sp.reread_word_list();
  if (sp.generation() != before) draw_window();

  int l = line_;
  // Goes back to the start of the word under the cursor so that it is checked whole: in "the
  // quikc" with the cursor at 7, the check starts at 4.
  int from = std::min(cursor_, length(l));
  while (from > 0 && at(l).text()[static_cast<std::size_t>(from - 1)] != ' ') --from;
  bool found = false;
  // Each line passed and each word answered takes one step; the limit ends the loop even if the
  // lines or the replacements would keep it going.
  for (int steps = 0; l != kNoLine && steps < 4 * kWalkLimit; ++steps) {
    std::optional<screen::WordSpan> next;
    if (!at(l).is_ruler()) {
      for (const screen::WordSpan& w : screen::checked_words(at(l).text(), from))
        if (sp.unknown(word_of(at(l).text(), w))) {
          next = w;
          break;
        }
    }
    if (!next) {
      l = next_of(l);
      from = 0;
      continue;
    }
    found = true;
    const std::string word(word_of(at(l).text(), *next));
    show_line(l, next->begin);
    const std::vector<std::string> suggestions = sp.suggestions(word);
    // Asks again about the same word only when a replacement found no free line; the other answers
    // leave this loop or the check.
    for (;;) {
      const screen::WordChoice choice = screen::ask_about_word(screen_, word, suggestions, row_);
      if (choice.kind == screen::WordChoice::Kind::kStop) return;
      if (choice.kind == screen::WordChoice::Kind::kReplace) {
        std::string text(at(l).text());
        text.replace(static_cast<std::size_t>(next->begin), word.size(), choice.replacement);
        // Where the check goes on: behind the new word, found again after
        // the reflow by the characters before it (a reflow moves only
        // blanks between lines).
        int after = non_blanks_before(text, next->begin + static_cast<int>(choice.replacement.size()));
        if (!set_checked_text(l, text)) {
          screen::Keys::beep();
          continue;
        }
        // The reflow may replace or remove line l, so its result must be taken as the current line
        // before the block is checked and the text is read again.
        line_ = reflow(section_, l, -1);
        keep_block_valid();
        l = line_;
        from = 0;
        // Uses up the count of characters from the start of the returned line, carrying the rest
        // over to the next line when the reflow moved text there. With 4 to go, "a the cat" stops
        // at index 5, just behind "the".
        for (int k = 0; k < kWalkLimit; ++k) {
          const std::string_view t = at(l).text();
          from = 0;
          while (from < static_cast<int>(t.size()) && after > 0)
            if (t[static_cast<std::size_t>(from++)] != ' ') --after;
          if (after == 0 || next_of(l) == kNoLine) break;
          l = next_of(l);
        }
        draw_window();
        show_line(l, from);
      } else if (choice.kind == screen::WordChoice::Kind::kAdd) {
        const std::string message = sp.add(word);
        if (!message.empty()) screen::spelling_message(screen_, message, row_, true);
        draw_window();
        // The line's text has not changed, so the old index is still right and the check goes on
        // behind the word.
        from = next->end;
      } else {
        sp.ignore(word);
        draw_window();
        from = next->end;
      }
      break;
    }
  }
  // Reached when the walk is over; stopping at a word returns earlier, without this message.
  screen::spelling_message(screen_, found ? "The section is checked to its end." : "No unknown words from the cursor on.",
                           row_, false);
}

}  // namespace addendum
