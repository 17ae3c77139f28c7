/*
 * Carries a form field's text into an addendum section, lets the user edit it there and brings the
 * result back. visit() first stores what fits of the typed text in the field record, finds or
 * allocates the section's first line, then moves or appends text and runs the editor.
 * return_to_field() afterwards chooses between importing the section, writing the marker and
 * leaving the value alone, judging by the value stored at the start. redisplay_field() loads the
 * text editor from the record, so it has to follow that choice, and the closing of the window too.
 */
#include "addendum/addendum_visit.h"

#include <algorithm>

#include "addendum/addendum_store.h"
#include "form/field_record.h"
#include "text/ascii.h"
#include "dos/envblock.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace ascii = platform::ascii;

namespace addendum {
namespace {

constexpr int kQuestionColour = 9;
constexpr int kBreakWindow = 10;  // a line breaks at a blank or hyphen among its last ten characters

// The most characters the field takes: its text area's capacity, never
// more than its value buffer holds.
int capacity_of(const VisitField& f) {
  // A negative width counts as 0, and an area capacity of 0 or less leaves the width as the limit:
  // width 60 with area 40 gives 40, with area 0 it gives 60.
  const int width = std::max<int>(f.record->width, 0);
  return f.area.capacity > 0 ? std::min<int>(f.area.capacity, width) : width;
}

}  // namespace

AddendumVisit::AddendumVisit(screen::Screen& screen, screen::TextEditor& text_editor, AddendumStore& store,
                             VisitEditor& editor, VisitHooks& hooks, const platform::EnvironmentBlock& block)
    : screen_(screen), text_editor_(text_editor), store_(store), editor_(editor), hooks_(hooks), block_(block) {}

std::string AddendumVisit::marker_text() const {
  std::string m(kMarkerText);
  if (block_.setting(platform::settings::kUppercase) != 0) m = ascii::upper_text(m);
  return m;
}

std::vector<std::string> AddendumVisit::break_into_lines(std::string_view text) {
  std::vector<std::string> out;
  const auto longest = static_cast<std::size_t>(kMovedLineLength);
  // With 80 characters and a blank at index 70, the first line takes 70, the blank goes and 9 are
  // left. The search runs from index 76 down to 67. Empty text skips the loop and still yields one
  // empty line, which is why callers may use front() unchecked.
  while (text.size() > longest) {
    std::size_t cut = longest;  // characters kept on this line
    std::size_t skip = 0;       // a blank at the break is dropped
    for (std::size_t p = longest; p-- > longest - kBreakWindow;) {
      if (text[p] == ' ') {
        cut = p;
        skip = 1;
        break;
      }
      if (text[p] == '-') {
        cut = p + 1;
        break;
      }
    }
    out.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut + skip);
  }
  out.emplace_back(text);
  return out;
}

bool AddendumVisit::move_into_section(int line, std::string_view text) {
  const std::vector<std::string> pieces = break_into_lines(text);
  store_.line(line).set_text(pieces.front());
  int at = line;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const int n = store_.allocate();
    if (n < 0) break;  // the rest of the text stays in the field
    store_.link_after(at, n);
    store_.line(n).set_text(pieces[i]);
    store_.line(n).flags = 0;
    at = n;
  }
  return true;
}

void AddendumVisit::append_to_section(int section, std::string_view text) {
  int at = store_.last_line(section);
  if (at == kNoLine) return;
  // Old and new text are broken together, so the last line fills up before a new one starts.
  const std::vector<std::string> pieces = break_into_lines(std::string(store_.line(at).text()) + std::string(text));
  store_.line(at).set_text(pieces.front());
  store_.line(at).flags &= static_cast<std::uint8_t>(~kDefaultText);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const int n = store_.allocate();
    if (n < 0) return;
    store_.link_after(at, n);
    store_.line(n).set_text(pieces[i]);
    // The new line copies the flags before its predecessor loses kParagraphEnd, so the paragraph
    // end travels down to the last piece.
    store_.line(n).flags = store_.line(at).flags;
    store_.line(at).flags &= static_cast<std::uint8_t>(~kParagraphEnd);
    at = n;
  }
}

void AddendumVisit::visit(std::string& edit_buffer, int section, EntryKind kind) {
  VisitField field;
  if (kind == EntryKind::kField) {
    field = hooks_.current_field();
    if (!field.record || !field.record->value_buffer()) kind = EntryKind::kMenu;
  }
  const bool from_field = kind == EntryKind::kField;
  int cursor_row = 0, cursor_col = 0;
  screen_.read_cursor(cursor_row, cursor_col);

  // All that was typed, also what went past the end of a full field.
  const std::string typed = from_field ? edit_buffer : std::string();
  const std::size_t capacity = from_field ? static_cast<std::size_t>(capacity_of(field)) : 0;
  // Stays false on a menu entry, where the text is empty and the capacity 0. With a capacity of 30
  // and 32 characters typed, the record gets 30 and the last 2 count as overflow.
  const bool overflowed = typed.size() > capacity;
  if (from_field) {
    field.record->set_value(std::string_view(typed).substr(0, std::min(typed.size(), capacity)));
    text_editor_.SCREEN_CONVERT(field.area);
    text_editor_.clear_display();
  }

  editor_.open_window();
  int first = store_.head(section) < 0 ? kNoLine : store_.first_content_line(section, false);
  // A new line is made just for a section with no head; one that has a head but no content line
  // ends the visit below.
  if (first < 0 && store_.head(section) < 0) {
    first = store_.allocate();
    if (first >= 0) store_.set_head(section, first);
  }
  if (first < 0) {
    editor_.close_window();
    if (from_field) redisplay_field(field);
    screen_.move_cursor(cursor_row, cursor_col);
    return;
  }

  bool moved = false;
  if (from_field) {
    const AddendumLine& l = store_.line(first);
    // The whole text moves into a section of one empty line. Where the section already holds more,
    // the field keeps its value and just the part beyond the capacity is appended.
    if (l.empty() && l.next == kNoLine && !typed.empty())
      moved = move_into_section(first, typed);
    else if (overflowed)
      append_to_section(section, std::string_view(typed).substr(capacity));
  }

  const int last = store_.last_line(section);
  int above = 0;
  // Places the last line as low as the lines above it require: a section of three lines puts it on
  // row 16, one of twelve on row 23.
  for (int l = store_.line(last).previous; l != kNoLine && above < kLinesAboveLast; l = store_.line(l).previous)
    ++above;
  editor_.show(section, last, kFirstTextRow + above);
  if (overflowed) editor_.show_notice(kOverflowNotice);
  editor_.run(edit_buffer, section, last, static_cast<int>(store_.line(last).text().size()));

  if (from_field) return_to_field(edit_buffer, section, moved, field);
  editor_.close_window();
  if (from_field) redisplay_field(field);
  screen_.move_cursor(cursor_row, cursor_col);
}

void AddendumVisit::visit_field_sections(std::string& edit_buffer, std::string_view field_code) {
  for (const int section : sections_for_code(field_code)) visit(edit_buffer, section, EntryKind::kField);
}

void AddendumVisit::return_to_field(std::string& edit_buffer, int section, bool moved, const VisitField& field) {
  form::FieldRecord& record = *field.record;
  const std::string marker = marker_text();
  const std::string value(record.value());
  const int capacity = capacity_of(field);

  const int first = store_.first_content_line(section, true);
  const bool holds_text = first >= 0 && (!store_.line(first).empty() || store_.line(first).next != kNoLine);
  // The section's text counts as the field's when it was moved here in this visit, or when the
  // field is empty or shows the marker; a field with other text keeps it. Ignoring case lets a
  // marker written under the other upper-case setting still match.
  const bool belongs = holds_text && (moved || value.empty() || ascii::equal_ignoring_case(value, marker));

  if (belongs) {
    int characters = 0, lines = 0;
    for (int l = first, steps = 0; l != kNoLine && steps < kPoolLines; l = store_.line(l).next, ++steps) {
      if (store_.line(l).is_ruler()) continue;
      characters += static_cast<int>(store_.line(l).text().size());
      ++lines;
    }
    // One extra character per line covers the blanks put between lines. Three lines of 20
    // characters count as 63, so the capacity must be at least 64.
    if (characters > 0 && characters + lines < capacity && ask_import()) {
      std::string text;
      for (int l = first, steps = 0; l != kNoLine && steps < kPoolLines; l = store_.line(l).next, ++steps) {
        if (store_.line(l).is_ruler()) continue;
        if (!text.empty() && text.back() != ' ') text += ' ';
        text += store_.line(l).text();
      }
      // The imported lines leave the section; the line before them ends
      // it, or the head stays as the section's one empty line.
      const int before = store_.line(first).previous;
      // When first is the head it stays and freeing begins behind it; otherwise first is freed as
      // well.
      int l = store_.line(first).next;
      if (before != kNoLine) {
        store_.line(before).next = kNoLine;
        l = first;
      } else {
        AddendumLine& head = store_.line(first);
        head.set_text("");
        head.flags = 0;
        head.next = kNoLine;
      }
      for (int steps = 0; l != kNoLine && steps < kPoolLines; ++steps) {
        const int next = store_.line(l).next;
        store_.line(l).previous = kNoLine;
        store_.line(l).next = kNoLine;
        store_.free_line(l);
        l = next;
      }
      record.set_value(text);
      edit_buffer = std::string(record.value());
      return;
    }
    record.set_value(std::string_view(marker).substr(0, std::min(marker.size(), static_cast<std::size_t>(capacity))));
    edit_buffer = std::string(record.value());
    return;
  }
  // Reached with the marker in the field when the section has been emptied, so the field has no
  // addendum left to point to.
  if (ascii::equal_ignoring_case(value, marker)) {
    record.clear_value();
    edit_buffer.clear();
  }
}

bool AddendumVisit::ask_import() {
  if (block_.setting(platform::settings::kImportWithoutAsking) != 0) return true;
  screen_.write_text(kQuestionRow, kQuestionColumn, "Import Addendum Field?", kQuestionColour);
  screen_.move_cursor(kQuestionRow, kQuestionCursor);
  // Any answer but Y makes return_to_field() write the marker and leave the lines in the section.
  return screen_.keys().key_from_set("YN", true) == 'Y';
}

void AddendumVisit::redisplay_field(const VisitField& field) {
  text_editor_.SCREEN_CONVERT(field.area);
  text_editor_.clear_display();
  text_editor_.INIT_TEXT(field.record->value());
}

}  // namespace addendum
