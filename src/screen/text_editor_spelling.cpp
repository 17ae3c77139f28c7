// The text field editor's spelling: marking the words the dictionary does
// not know as the text is drawn, and the check of a field (Alt-S).
#include <algorithm>
#include <optional>

#include "platform/video.h"
#include "screen/keys.h"
#include "screen/spelling.h"
#include "screen/spelling_box.h"
#include "screen/text_editor.h"

namespace screen {
namespace {

bool is_word_character(std::uint8_t ch) { return is_pc_letter(ch) || ch == '\''; }

}  // namespace

// Sets or clears the mark of every character of the pieces of text that
// reach into [from, to), so that a word changed at its end is marked or
// cleared as a whole.
void TextEditor::mark_words(int from, int to, bool redrawn) {
  if (prompt_ || (addendum_ && ruler_ >= 0)) return;
  const int n = static_cast<int>(text_.size());
  from = std::clamp(from, 0, n);
  to = std::clamp(std::max(to, from + 1), 0, n);
  const std::string_view text(text_);
  checked_words(text, from, to, words_);
  // A text without words (empty, a number, a code) asks nothing: it may be
  // drawn before the dictionary is there. Only marks it had can go.
  Spelling& sp = spelling();
  if (words_.empty() ? !sp.known_on() : !sp.on()) return;
  marked_generation_ = sp.generation();
  int piece = from;
  while (piece > 0 && char_at(piece - 1) != ' ') --piece;
  int end = to;
  while (end < n && char_at(end) != ' ') ++end;
  platform::VideoMemory& v = screen_.video();
  auto w = words_.begin();
  bool unknown = false;  // the word w
  for (int i = piece; i < end; ++i) {
    if (w != words_.end() && w->end <= i) ++w;
    if (w != words_.end() && w->begin == i) {
      const bool typing = held_word_ && w->begin <= held_at_ && held_at_ <= w->end;
      unknown = !typing && sp.unknown(text.substr(static_cast<std::size_t>(w->begin),
                                                  static_cast<std::size_t>(w->end - w->begin)));
    }
    const bool on = w != words_.end() && w->begin <= i && unknown;
    if (!on && redrawn && i >= from && i < to) continue;  // drawn afresh, unmarked
    const Place p = place_at(i);
    if (!is_shown(p)) continue;
    const int row = seg_row(p.zone, p.seg);
    const std::uint8_t marks = v.mark(row, p.col);
    v.set_mark(row, p.col, static_cast<std::uint8_t>(on ? marks | platform::kMarkUnknownWord
                                                         : marks & ~platform::kMarkUnknownWord));
  }
}

// A letter typed into a word keeps that word unmarked while it is typed:
// half a word is no misspelling.
void TextEditor::hold_typed_word(std::uint8_t ch) {
  held_word_ = is_word_character(ch);
  held_at_ = cursor_ + 1;
}

void TextEditor::release_held_word() {
  if (!held_word_) return;
  held_word_ = false;
  mark_words(held_at_ - 1, held_at_, false);
}

// The words ignored with I count for one visit of a field: entering another
// field starts a new one.
void TextEditor::start_spelling_visit() {
  if (area_ == visited_) return;
  visited_ = area_;
  spelling().new_visit();
}

void TextEditor::check_spelling() {
  Spelling& sp = spelling();
  const int start_row = cursor_row();
  if (!sp.on()) {
    spelling_message(screen_, sp.missing(), start_row, true);
    return;
  }
  complete_display();
  release_held_word();
  sp.reread_word_list();
  const auto mark_all = [&] { mark_words(0, static_cast<int>(text_.size()), false); };
  if (marked_generation_ != sp.generation()) mark_all();

  int from = cursor_;
  while (from > 0 && char_at(from - 1) != ' ') --from;
  bool found = false;
  for (;;) {
    // Only what the field shows: the rest is not kept when it is left.
    const int shown = shown_length();
    std::optional<WordSpan> next;
    for (const WordSpan& w : checked_words(text_, from)) {
      if (w.end > shown) break;
      if (sp.unknown(std::string_view(text_).substr(static_cast<std::size_t>(w.begin),
                                                   static_cast<std::size_t>(w.end - w.begin)))) {
        next = w;
        break;
      }
    }
    if (!next) break;
    found = true;
    const std::string word = text_.substr(static_cast<std::size_t>(next->begin),
                                          static_cast<std::size_t>(next->end - next->begin));
    cursor_ = next->begin;
    place_hardware_cursor();
    const int row = cursor_row();
    const std::vector<std::string> suggestions = sp.suggestions(word);
    for (;;) {
      const WordChoice choice = ask_about_word(screen_, word, suggestions, row);
      if (choice.kind == WordChoice::Kind::kStop) return;
      if (choice.kind == WordChoice::Kind::kReplace) {
        const std::size_t length = text_.size() - word.size() + choice.replacement.size();
        if (length > static_cast<std::size_t>(std::min(capacity_, kLongestStart))) {
          // It would push the field's last words out of it.
          Keys::beep();
          continue;
        }
        cursor_ = next->end;
        erase_before_cursor(static_cast<int>(word.size()));
        insert_text(choice.replacement);
        complete_display();
        from = next->begin + static_cast<int>(choice.replacement.size());
      } else if (choice.kind == WordChoice::Kind::kAdd) {
        const std::string message = sp.add(word);
        if (!message.empty()) spelling_message(screen_, message, row, true);
        mark_all();
        from = next->end;
      } else {
        sp.ignore(word);
        mark_all();
        from = next->end;
      }
      break;
    }
  }
  place_hardware_cursor();
  spelling_message(screen_, found ? "The field is checked to its end." : "No unknown words from the cursor on.",
                   cursor_row(), false);
}

}  // namespace screen
