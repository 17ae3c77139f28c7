/*
 * Edits one section of an addendum in a window of rows, with its lines held in a shared pool as
 * chains joined by previous and next indices. run() is the loop: it loads the current line into
 * the text editor, stores the edited text back, then hands one key to handle_key(), which changes
 * the chain or the position. Three members describe the position and must agree: line_ is the
 * current line, row_ the screen row it stands on, and cursor_ the index in its text. Paragraphs
 * are runs of lines ended by a flag or a ruler line, and reflow() moves words between their lines.
 */
#include "addendum/addendum_editor.h"

#include <algorithm>
#include <string_view>

#include "addendum/addendum_save.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/screen.h"
#include "screen/text_editor.h"

namespace addendum {
namespace {

// Key codes are always written key::k..., never bare: the window's kLeft
// and kRight and the line flag kAltC have the same names.
namespace key = screen::key;
using key::ctrl;

constexpr int kColourStatus = 1;
constexpr int kColourMarked = 2;
constexpr int kColourFrame = 3;
constexpr int kColourRowBlank = 6;
constexpr int kColourText = 7;
constexpr int kColourBlock = 9;
constexpr int kColourBelowEnd = 11;

constexpr std::uint8_t kVertical = 0xB3;
constexpr std::uint8_t kHorizontal = 0xC4;
constexpr std::uint8_t kBottomLeft = 0xC0;
constexpr std::uint8_t kBottomRight = 0xD9;

constexpr std::string_view kTitle = " ADDENDUM ";
constexpr std::string_view kBottomText = " <F3>,<ESC> RETURN TO FORM ";
constexpr int kTitleColumn = 34;
constexpr int kColumnColumn = 5;
constexpr int kRemainingColumn = 54;
constexpr int kBottomTextColumn = 26;
constexpr int kSaveBlankCells = 22;
// The first column of the bottom row after the insert state (" INSERT  ").
constexpr int kAfterInsertState = 10;

constexpr int kPageLines = 10;
// The number of lines shown above a section's last line when the window opens at its end, fewer if
// the section is shorter.
constexpr int kLinesAboveLast = 9;
// Every walk along a chain stops after this many steps, so that a damaged
// chain can never hang the editor.
constexpr int kWalkLimit = kPoolLines;

// The characters a line may be broken after. reflow() also asks this about a line's last
// character, and adds no separating blank when it is already one of these.
bool breaks_word(char c) { return c == ' ' || c == '-'; }

// Keys before which the paragraph is reflowed (outside block mode).
bool reflows_first(std::uint16_t k) {
  // The keys listed here can move the cursor away from the paragraph or, like Ctrl-B, ask for the
  // reflow itself. The left, right and word keys are absent, so crossing to a neighbouring line
  // with them does not reflow.
  switch (k) {
    case key::kUp:
    case key::kDown:
    case key::kPgUp:
    case key::kPgDn:
    case key::kHome:
    case key::kEnd:
    case key::kCtrlHome:
    case key::kCtrlEnd:
    case key::kCtrlPgUp:
    case key::kCtrlPgDn:
    case key::kF5:
    case key::kF9:
    case ctrl('B'):
    case ctrl('C'):
    case ctrl('E'):
    case ctrl('R'):
    case ctrl('X'):
      return true;
    default:
      return false;
  }
}

int size_of(const std::string& s) { return static_cast<int>(s.size()); }

}  // namespace

// The editor keeps references only, so the screen, text editor, store and hooks must all outlive
// it.
AddendumEditor::AddendumEditor(screen::Screen& screen, screen::TextEditor& text_editor, AddendumStore& store,
                               AddendumEditorHooks& hooks)
    : screen_(screen), text_editor_(text_editor), store_(store), hooks_(hooks) {}

// ---- the window ----------------------------------------------------------

void AddendumEditor::open_window() {
  screen_.save_window(kTop, kLeft, kBottom, kRight);
  screen_.draw_box(kTop, kLeft, kBottom, kRight);
  screen_.clear_window(kColourRowBlank, kRulerRow, kLeft + 1, kLastRow, kRight - 1);
  screen_.write_text(kTop, kTitleColumn, kTitle, kColourStatus);
  screen_.write_text(kBottom, kBottomTextColumn, kBottomText, kColourStatus);
  text_editor_.set_addendum_window({kTop, kLeft, kBottom, kRight});
  text_editor_.SCREEN_CONVERT(screen::TextArea::addendum_line(kFirstRow));
}

// Puts a message in front of the return hint on the bottom row. The frame is redrawn first, so
// that a shorter notice leaves nothing of a longer one, and the joined text is cut before the
// right corner.
void AddendumEditor::show_notice(std::string_view text) {
  constexpr int kNoticeColumn = 11;
  std::string row = " " + std::string(text) + "  " + std::string(kBottomText.substr(1));
  row.resize(std::min(row.size(), static_cast<std::size_t>(kRight - kNoticeColumn)));
  for (int c = kNoticeColumn; c < kRight; ++c) screen_.write_char(kBottom, c, kHorizontal, kColourFrame);
  screen_.write_text(kBottom, kNoticeColumn, row, kColourStatus);
}

void AddendumEditor::close_window() { screen_.restore_window(kTop, kLeft, kBottom, kRight); }

// Positions the window without entering the editing loop. section_ has to be set before
// in_section() is asked, because that check walks the chain of the current section. A line from
// elsewhere is replaced by the section's head.
void AddendumEditor::show(int section, int line, int row) {
  section_ = section;
  screen::spelling().new_visit();
  block_.unset();
  line_ = in_section(line) ? line : store_.head(section);
  cursor_ = 0;
  row_ = std::clamp(row, kFirstRow, kLastRow);
  draw_window();
}

bool AddendumEditor::show_section_end(int section) {
  const int last = store_.last_line(section);
  if (last == kNoLine) return false;
  // With twelve lines before the last, the count stops at 9 and the last line goes nine rows below
  // the first; with three before it, it goes three rows below. The cursor is set afterwards
  // because show() resets it to 0.
  show(section, last, kFirstRow + lines_above(last, kLinesAboveLast));
  cursor_ = length(last);
  return true;
}

void AddendumEditor::edit_section(int section) {
  if (!show_section_end(section)) return;
  run(text_editor_.buffer(), section, line_, cursor_);
}

// Moves the rows on one side of the current row, that row included, by one line. Only the screen
// changes: the caller must draw the row laid open and keep row_ and the chain in step.
void AddendumEditor::scroll(Region region, Direction direction) {
  const int top = region == Region::kTopToCurrent ? kFirstRow : row_;
  const int bottom = region == Region::kTopToCurrent ? row_ : kLastRow;
  screen_.scroll_window(kLeft + 1, top, kMarkerColumn, bottom, direction == Direction::kUp ? 1 : -1,
                        screen_.attribute(kColourBelowEnd));
}

// ---- drawing ---------------------------------------------------------------

std::pair<std::uint8_t, int> AddendumEditor::marker(const AddendumLine& l) {
  // The marker shows two flags in its character and a third in its colour: '*' is kAltC on a
  // paragraph's last line, '+' is kAltC on another line, '<' is a paragraph end alone. kMarked
  // changes only the colour, and has no effect on a ruler's blank marker.
  const bool marked = l.has(kMarked);
  if (l.has(kAltC)) return {l.has(kParagraphEnd) ? '*' : '+', marked ? kColourMarked : kColourStatus};
  if (l.has(kParagraphEnd)) return {'<', marked ? kColourMarked : kColourStatus};
  if (l.is_ruler()) return {kRulerBlank, kColourStatus};
  return {kVertical, marked ? kColourMarked : kColourFrame};
}

// Draws one stored line on a row, or an empty row past the section's end for kNoLine. The text
// comes from the store, so anything still only in the text editor must have gone through
// store_current() first.
void AddendumEditor::draw_line(int row, int l) {
  if (l == kNoLine) {
    for (int c = 1; c <= kLineCells; ++c) screen_.write_char(row, c, ' ', kColourBelowEnd);
    screen_.write_char(row, kMarkerColumn, kVertical, kColourFrame);
    return;
  }
  const std::string_view text = at(l).text();
  const int n = std::min(static_cast<int>(text.size()), kLineCells);
  const auto [first, last] = block_span(l);
  for (int c = 0; c < kLineCells; ++c) {
    if (c < n)
      screen_.write_char(row, 1 + c, static_cast<std::uint8_t>(text[static_cast<std::size_t>(c)]),
                         c >= first && c <= last ? kColourBlock : kColourText);
    else
      screen_.write_char(row, 1 + c, ' ', kColourRowBlank);
  }
  const auto [ch, colour] = marker(at(l));
  screen_.write_char(row, kMarkerColumn, ch, colour);
  mark_line(row, l);
}

void AddendumEditor::draw_window() {
  if (line_ == kNoLine) {
    for (int r = kFirstRow; r <= kLastRow; ++r) draw_line(r, kNoLine);
  } else {
    // The current line never stands lower than the lines before it allow.
    row_ = std::clamp(row_, kFirstRow, kLastRow);
    // With three lines above the current one, row_ can be at most kFirstRow + 3. This keeps the
    // section's first line from standing below the top text row with empty rows over it.
    row_ = std::min(row_, kFirstRow + lines_above(line_, kLastRow - kFirstRow));
    int l = line_;
    // Both walks may run off the chain before the rows run out. They rely on previous_of() and
    // next_of() giving kNoLine again for kNoLine, which draw_line() then shows as an empty row.
    for (int r = row_; r >= kFirstRow; --r, l = previous_of(l)) draw_line(r, l);
    l = next_of(line_);
    for (int r = row_ + 1; r <= kLastRow; ++r, l = next_of(l)) draw_line(r, l);
  }
  draw_ruler();
  show_remaining();
  // Forces load_current() to load and paint the line again, even in block mode where it otherwise
  // skips a line it has already shown.
  last_shown_ = kNoLine;
}

// Finds the ruler in force at a line: the nearest ruler line at or above it, or a blank ruler if
// there is none. The result is padded to exactly kLineCells, so draw_ruler() and tab() can index
// it by column without checking its length.
std::string AddendumEditor::ruler_for(int line) const {
  int l = line;
  for (int steps = 0; l != kNoLine && steps < kWalkLimit; ++steps, l = previous_of(l)) {
    if (!at(l).is_ruler()) continue;
    std::string ruler(at(l).text().substr(0, kLineCells));
    ruler.resize(kLineCells, static_cast<char>(kRulerBlank));
    return ruler;
  }
  return std::string(kLineCells, static_cast<char>(kRulerBlank));
}

void AddendumEditor::draw_ruler() {
  const std::string ruler = ruler_for(line_);
  for (int c = 0; c < kLineCells; ++c)
    screen_.write_char(kRulerRow, 1 + c, static_cast<std::uint8_t>(ruler[static_cast<std::size_t>(c)]),
                       kColourStatus);
}

void AddendumEditor::show_remaining() {
  screen_.write_format(kTop, kRemainingColumn, kColourStatus, "Remaining Lines: %3d", store_.remaining());
}

void AddendumEditor::show_column() {
  screen_.write_format(kTop, kLeft + kColumnColumn, kColourStatus, "Column: %2d", cursor_);
}

// ---- lines and the block ---------------------------------------------------

bool AddendumEditor::in_section(int line) const {
  // The range check comes first because callers pass indices that may be kNoLine or belong to a
  // line since removed. A valid index still counts only when the walk from the section's head
  // reaches it.
  if (line < 0 || line >= kPoolLines) return false;
  int l = store_.head(section_);
  for (int steps = 0; l != kNoLine && steps < kWalkLimit; ++steps, l = next_of(l))
    if (l == line) return true;
  return false;
}

// Counts the lines before l but stops at limit, so the cost is bounded by what the window can show
// rather than by the section's length.
int AddendumEditor::lines_above(int l, int limit) const {
  int n = 0;
  for (int p = previous_of(l); p != kNoLine && n < limit; p = previous_of(p)) ++n;
  return n;
}

// Finds the line shown on a row by walking from the current line, so line_ and row_ must already
// match. It gives kNoLine when the row lies outside the chain.
int AddendumEditor::line_on_row(int row) const {
  int l = line_;
  for (int r = row_; r < row && l != kNoLine; ++r) l = next_of(l);
  for (int r = row_; r > row && l != kNoLine; --r) l = previous_of(l);
  return l;
}

std::pair<int, int> AddendumEditor::block_span(int l) const {
  // The span is inclusive at both ends, so first 1 and last 0 means no cell at all: a test for c
  // >= 1 and c <= 0 fails for every column.
  constexpr std::pair<int, int> kNone{1, 0};
  if (block_.state != Block::State::kShown || !block_.start_set() || !block_.end_set()) return kNone;
  int k = block_.start_line;
  bool inside = false;
  // Walks from the block's start towards its end looking for l. The test for l comes before the
  // test for the end line, so the end line itself counts as inside, as does a block of a single
  // line.
  for (int steps = 0; k != kNoLine && steps < kWalkLimit; ++steps, k = next_of(k)) {
    if (k == l) {
      inside = true;
      break;
    }
    if (k == block_.end_line) break;
  }
  if (!inside) return kNone;
  const int first = l == block_.start_line ? block_.start_column : 0;
  // Lines in the middle of the block, and its first line when the block goes on, are covered up to
  // kLineCells. The callers limit this to the length of the text.
  const int last = l == block_.end_line ? block_.end_column : kLineCells;
  return {first, last};
}

bool AddendumEditor::ends_paragraph(int l) const {
  const AddendumLine& line = at(l);
  if (line.has(kParagraphEnd) || line.is_ruler()) return true;
  // A line directly above a ruler ends its paragraph even without the flag. The section's last
  // line does not count as an end unless it is flagged, so walks must also stop at kNoLine.
  return line.next != kNoLine && at(line.next).is_ruler();
}

// Links a line in before another; the line becomes the section's head when
// the other was. A chain that is not (yet) the section's keeps the head.
void AddendumEditor::insert_before(int section, int at_line, int index) {
  if (at(at_line).previous == kNoLine && store_.head(section) != at_line) {
    at(index).previous = kNoLine;
    at(index).next = static_cast<std::int16_t>(at_line);
    at(at_line).previous = static_cast<std::int16_t>(index);
    return;
  }
  store_.link_before(section, at_line, index);
}

void AddendumEditor::remove_line(int section, int l) {
  // Done before the line goes back to the pool: a block that still named a freed index could come
  // to point at whatever line takes that index next.
  forget_block_line(l);
  store_.unlink(section, l);
  store_.free_line(l);
}

void AddendumEditor::forget_block_line(int l) {
  if (block_.start_line == l || block_.end_line == l) block_.unset();
}

// Drops the block when either end that is set no longer belongs to the section. It follows
// operations that hooks carry out, since those can change the chain outside remove_line().
void AddendumEditor::keep_block_valid() {
  if ((block_.start_set() && !in_section(block_.start_line)) || (block_.end_set() && !in_section(block_.end_line)))
    block_.unset();
}

// Restores the rule the loop depends on: line_ names a line of the section and cursor_ lies within
// its text. It returns false only when the section is empty and the pool has no line to give it,
// and then run() ends.
bool AddendumEditor::keep_current_valid() {
  if (!in_section(line_)) {
    line_ = store_.head(section_);
    cursor_ = 0;
  }
  if (line_ == kNoLine) {
    // The section lost every line: it gets its one empty line back.
    line_ = store_.allocate();
    if (line_ != kNoLine) store_.set_head(section_, line_);
  }
  if (line_ == kNoLine) return false;
  cursor_ = std::clamp(cursor_, 0, length(line_));
  return true;
}

// Moves row_ by the distance from the current line to l, kept within the window. It must run
// before line_ is changed, because the count starts there. If the old line has left the section,
// row_ stays as it is.
void AddendumEditor::follow_to(int l) {
  if (l == line_ || !in_section(line_)) return;
  int d = 0;
  for (int k = line_; k != kNoLine && d < kWalkLimit; k = next_of(k), ++d)
    if (k == l) {
      row_ = std::min(kLastRow, row_ + d);
      return;
    }
  d = 0;
  for (int k = line_; k != kNoLine && d < kWalkLimit; k = previous_of(k), ++d)
    if (k == l) {
      row_ = std::max(kFirstRow, row_ - d);
      return;
    }
}

// Takes a new position only if the line belongs to the section, but makes the next load repaint in
// either case.
void AddendumEditor::set_cursor(int line, int index) {
  if (in_section(line)) {
    line_ = line;
    cursor_ = std::clamp(index, 0, length(line));
  }
  last_shown_ = kNoLine;
}

// ---- reflow ------------------------------------------------------------------

int AddendumEditor::reflow(int section, int start, int steps) {
  // Moves words between lines from start onwards, and returns the line that now stands first,
  // which differs from start when a line was put in before it or start was removed. A positive
  // steps limits how many lines are worked through; -1 never reaches zero and so runs to the
  // paragraph's end. Callers must take the returned index, since start may have been freed.
  if (start < 0 || at(start).is_ruler()) return start;
  int result = start;
  int a = start;
  bool inserted = false;  // a is a line this reflow put in before an over-long one
  // The guard bounds the walk independently of steps, because a pass that splits off a line need
  // not use up a step.
  for (int guard = 0; steps != 0 && guard < 4 * kWalkLimit; ++guard) {
    if (length(a) > kLongestLine) {
      const int n = store_.allocate();
      if (n == kNoLine) {
        // With the pool empty the line cannot be split, so whatever lies beyond kLineCells is
        // lost. after_line_full() keeps a copy of the old text to undo this for a typed character.
        const std::string cut(at(a).text().substr(0, kLineCells));
        at(a).set_text(cut);
      } else {
        // An over-long line is split by putting an empty line before it and letting the joining
        // code below pull words up into that line. The paragraph end stays with the old line,
        // which keeps the tail of the text.
        at(n).flags = static_cast<std::uint8_t>(at(a).flags & ~kParagraphEnd);
        forget_block_line(a);
        insert_before(section, a, n);
        if (a == result) result = n;
        a = n;
        inserted = true;
      }
    }
    if (at(a).next == kNoLine || at(a).has(kParagraphEnd)) break;
    const int b = at(a).next;
    // A ruler line is a paragraph of its own: no text crosses it.
    if (at(b).is_ruler()) break;

    if (at(a).empty() && !inserted) {
      // An empty line inside the paragraph goes; the next line moves up.
      if (a == result) result = b;
      remove_line(section, a);
      a = b;
      if (steps > 0) --steps;
      continue;
    }

    std::string ta(at(a).text());
    std::string tb(at(b).text());
    bool appended = false;
    // The words of the two lines stay apart by one blank, unless the line
    // ends in a blank or a hyphen already.
    if (!ta.empty() && !breaks_word(ta.back())) {
      ta += ' ';
      appended = true;
    }
    const int la = size_of(ta);
    const int lb = size_of(tb);
    // j is the last place in the next line where a break can fall. For a line of 70 characters
    // plus the added blank, la is 71 and j is 6 if the next line is longer. With "the time of" the
    // search goes back from 6 to the blank at 3, moves four characters, and leaves 74 once the
    // trailing blank is dropped.
    const int j = std::min(lb, kLongestLine - la);
    int move = -1;
    for (int p = j; p >= 0; --p) {
      if (p == lb) {
        move = p;  // all of it
        break;
      }
      const char c = tb[static_cast<std::size_t>(p)];
      // A blank may fall just past the longest line because it is removed again below. A hyphen
      // stays visible, so it has to fit within the line itself.
      if (c == ' ' || (c == '-' && la + p < kLongestLine)) {
        move = p + 1;
        break;
      }
    }
    // A word longer than a line is broken at 77 characters.
    if (move < 0 && la == 0 && j == kLongestLine) move = kLongestLine;
    if (move > 0) {
      ta += tb.substr(0, static_cast<std::size_t>(move));
      tb.erase(0, static_cast<std::size_t>(move));
    }
    // Removes the blank at the break, whether it came with the moved text or was added above as a
    // separator and nothing followed it. Without this, repeated reflows would leave lines with a
    // trailing blank.
    if ((move > 0 || appended) && !ta.empty() && ta.back() == ' ') ta.pop_back();
    at(a).set_text(ta);
    at(b).set_text(tb);

    if (!tb.empty()) {
      // A line just split off does not use up the step when what follows it
      // would fit on one line anyway.
      const int c = at(b).next;
      const bool free_step = inserted && !at(b).has(kParagraphEnd) &&
                             size_of(tb) + (c != kNoLine ? length(c) : 0) < kLongestLine;
      a = b;
      inserted = false;
      if (!free_step && steps > 0) --steps;
      continue;
    }
    // B gave all its text away: A takes its place as the paragraph's end.
    if (at(b).has(kParagraphEnd)) at(a).flags |= kParagraphEnd;
    remove_line(section, b);
    if (steps > 0) --steps;
  }
  return result;
}

// ---- the editing loop --------------------------------------------------------

void AddendumEditor::run(std::string& /*edit_buffer: the text field editor's own*/, int section, int line,
                         int index) {
  // Set first, because in_section(), follow_to() and keep_current_valid() all work on the current
  // section.
  section_ = section;
  if (in_section(line)) {
    // The row is moved while line_ still names the old line, so the window need not jump when the
    // new line is already close by.
    if (line != line_) follow_to(line);
    line_ = line;
    cursor_ = index;
  } else {
    line_ = kNoLine;
    cursor_ = 0;
  }
  if (!keep_current_valid()) return;
  block_.unset();
  store_.recount_remaining();
  screen::spelling().new_visit();
  text_editor_.set_addendum_window({kTop, kLeft, kBottom, kRight});
  text_editor_.set_addendum_mode(true);
  draw_ruler();
  last_shown_ = kNoLine;

  for (;;) {
    load_current();
    std::uint16_t k = 0;
    // In block mode the text is not edited: the cursor is only placed and a key read. The clamp
    // matters here because the moving commands may have come from a longer line.
    if (block_.in_block_mode()) {
      cursor_ = std::clamp(cursor_, 0, length(line_));
      text_editor_.move_to(cursor_);
      show_column();
      k = screen_.keys().get_key();
    } else {
      text_editor_.edit(cursor_, false);
      cursor_ = text_editor_.cursor_index();
      // The text goes back to the store before any key is acted on, since reflow, splitting and
      // drawing all read the stored line.
      store_current();
      if (text_editor_.line_full()) {
        // A full line is reflowed and loaded again before this pass reads a key, so the next key
        // acts on the line the cursor has ended up on.
        after_line_full();
        continue;
      }
      k = screen_.keys().get_key();
    }
    if (handle_key(k) == Step::kLeave) break;
  }
  text_editor_.set_addendum_mode(false);
  text_editor_.set_ruler_line(-1);
}

// Brings the current line into the text editor and paints over it what the editor's own display
// lacks: block colours, blank cells after the text, and the marker. In block mode a line already
// shown is left alone; outside it the line is loaded on every pass.
void AddendumEditor::load_current() {
  if (line_ == last_shown_ && block_.in_block_mode()) return;
  show_remaining();
  const AddendumLine& l = at(line_);
  if (l.is_ruler()) draw_ruler();
  text_editor_.clear_line_full();
  text_editor_.SCREEN_CONVERT(screen::TextArea::addendum_line(row_));
  text_editor_.INIT_TEXT(l.text());
  text_editor_.set_ruler_line(l.is_ruler() ? line_ : -1);
  const std::string_view text = l.text();
  const int n = std::min(static_cast<int>(text.size()), kLineCells);
  const auto [first, last] = block_span(line_);
  for (int c = std::max(first, 0); c <= last && c < n; ++c)
    screen_.write_char(row_, 1 + c, static_cast<std::uint8_t>(text[static_cast<std::size_t>(c)]), kColourBlock);
  if (first <= last) mark_line(row_, line_);
  for (int c = n; c < kLineCells; ++c) screen_.write_char(row_, 1 + c, ' ', kColourRowBlank);
  const auto [ch, colour] = marker(l);
  screen_.write_char(row_, kMarkerColumn, ch, colour);
  last_shown_ = line_;
  // Remembered from before the edit, so join() can tell that the line was empty when it was
  // loaded.
  first_character_ = text.empty() ? '\0' : text.front();
}

void AddendumEditor::store_current() {
  at(line_).set_user_text(text_editor_.text());
  text_editor_.set_ruler_line(-1);
}

void AddendumEditor::after_line_full() {
  const int original = line_;
  const std::string old(at(line_).text());
  line_ = reflow(section_, line_, 1);
  // An unchanged line index together with an old text longer than kLineCells means reflow() had no
  // line to split with and cut the text. The old text is restored without the character before the
  // cursor.
  if (line_ == original && size_of(old) > kLineCells && cursor_ > 0) {
    // No line was free for the split: the character just typed is refused,
    // rather than letting the cut take the line's last one.
    std::string kept = old;
    kept.erase(static_cast<std::size_t>(cursor_ - 1), 1);
    at(line_).set_text(kept);
    --cursor_;
    screen::Keys::beep();
  } else {
    settle_after_split(original, old, cursor_);
  }
  draw_window();
}

// Places the cursor after reflow() has split a line, given the text and cursor from before. It
// returns true if the cursor went to the next line, which tab() needs to know because its stop
// column no longer applies.
bool AddendumEditor::settle_after_split(int original, const std::string& old_text, int old_cursor) {
  const int kept = length(line_);
  if (old_cursor <= kept) {
    cursor_ = old_cursor;
    return false;
  }
  // The line now holds the old text's first `kept` characters; the blank
  // after them, when there was one, was dropped at the break.
  const bool blank_dropped = kept < size_of(old_text) && old_text[static_cast<std::size_t>(kept)] == ' ';
  // Say 78 characters end in a five-letter word after a blank at index 72. The first line keeps
  // 72, moved is 73 with the dropped blank, and a cursor at 78 lands at 5 on the next line, behind
  // the word.
  const int moved = kept + (blank_dropped ? 1 : 0);
  int to = next_of(line_);
  if (to != kNoLine && to == original) {
    cursor_ = std::clamp(old_cursor - moved, 0, length(to));
  } else {
    // All of the old text fitted: the cursor starts a new line of the same
    // paragraph. What is typed there stays apart from the words of the
    // line after it, which the reflow then pulls up behind a blank; typed
    // into that line's start, it would run into its first word.
    to = store_.allocate();
    // This branch is reached, for example, when 78 characters end in a blank: 77 fit, the blank is
    // dropped, and the emptied old line is removed. Without a free line the cursor stays at the
    // end of the kept text.
    if (to == kNoLine) {
      cursor_ = kept;
      return false;
    }
    // The new line takes over the paragraph's flags, including its end, and the line before it
    // gives the end up. Otherwise the typed text would start a paragraph of its own.
    at(to).flags = static_cast<std::uint8_t>(at(line_).flags & ~kRuler);
    at(line_).flags &= static_cast<std::uint8_t>(~kParagraphEnd);
    store_.link_after(line_, to);
    cursor_ = 0;
  }
  line_ = to;
  if (row_ < kLastRow) ++row_;  // on row 23 the window scrolls up instead
  return true;
}

AddendumEditor::Step AddendumEditor::handle_key(std::uint16_t k) {
  // A message the last key left is old news now: the next message would
  // otherwise be drawn over it (and a list prompt put it back), and a move
  // would leave it standing.
  if (bottom_message_) {
    // documents() sets this flag. Redrawing starts after the insert state, so that part of the row
    // is left standing.
    bottom_message_ = false;
    draw_bottom_row(kAfterInsertState);
  }
  const bool block_mode = block_.in_block_mode();
  if (!block_mode && reflows_first(k)) {
    line_ = reflow(section_, line_, -1);
    // The cursor is only clamped to the new first line, not moved along with its word. The listed
    // keys go on to set a new position or, for Ctrl-B, leave it there.
    cursor_ = std::min(cursor_, length(line_));
    draw_window();
  }
  const auto refuse_in_block_mode = [&] {
    if (block_mode) screen::Keys::beep();
    return block_mode;
  };
  switch (k) {
    case key::kF3:
      return Step::kLeave;
    case key::kEsc:
      if (!block_mode) return Step::kLeave;
      block_.state = Block::State::kNone;
      draw_window();
      break;
    case key::kUp:
    case key::kF5:
    case ctrl('E'):
      if (previous_of(line_) != kNoLine) {
        step_up(previous_of(line_));
        cursor_ = std::min(cursor_, length(line_));
      } else {
        cursor_ = 0;
      }
      break;
    case key::kDown:
    case key::kF9:
    case ctrl('X'):
      if (next_of(line_) != kNoLine) {
        step_down(next_of(line_));
        cursor_ = std::min(cursor_, length(line_));
      } else {
        cursor_ = length(line_);
      }
      break;
    case key::kLeft:
    case key::kF7:
      // Within a line these keys step one character only in block mode. In every other case they
      // go to the neighbouring line, and do nothing at the end of the chain.
      if (block_mode && cursor_ > 0)
        --cursor_;
      else
        to_end_of_previous();
      break;
    case key::kRight:
    case key::kF8:
      if (block_mode && cursor_ < length(line_))
        ++cursor_;
      else
        to_start_of_next();
      break;
    case key::kCtrlLeft:
    case ctrl('A'):
    case ctrl('S'):
      if (cursor_ == 0)
        to_end_of_previous();
      else
        word_left();
      break;
    case key::kCtrlRight:
    case ctrl('D'):
    case ctrl('F'):
      if (cursor_ >= length(line_))
        to_start_of_next();
      else
        word_right();
      break;
    case key::kPgUp:
    case ctrl('R'):
      page_up();
      break;
    case key::kPgDn:
    case ctrl('C'):
      page_down();
      break;
    case key::kCtrlHome:
      show_on_top_row(store_.head(section_), 0);
      break;
    case key::kCtrlEnd: {
      const int last = store_.last_line(section_);
      show_on_top_row(last, length(last));
      break;
    }
    case key::kCtrlPgUp:
      previous_paragraph();
      break;
    case key::kCtrlPgDn:
      next_paragraph();
      break;
    case key::kHome:
    case key::kEnd:
      if (!block_mode)
        screen::Keys::beep();
      else
        cursor_ = k == key::kHome ? 0 : std::min(length(line_), kLongestLine);
      break;
    case key::kEnter:
      if (!refuse_in_block_mode()) split_line();
      break;
    case key::kTab:
      if (refuse_in_block_mode()) break;
      if (!tab() && screen_.keys().pasted()) {
        // Pasted text is laid out with a stop every eight columns: where the
        // ruler has no stop after the cursor, blanks go to the next of those.
        for (int n = kPastedTabStops - cursor_ % kPastedTabStops; n > 0; --n) screen_.keys().push_key(' ');
      }
      break;
    case key::kDel:
    case ctrl('G'):
    case ctrl('T'):
      if (!refuse_in_block_mode()) join();
      break;
    case ctrl('Y'):
      if (!refuse_in_block_mode()) delete_line();
      break;
    case ctrl('N'):
      refuse_in_block_mode();
      break;
    case ctrl('B'):
      break;  // the paragraph has been reflowed
    case key::kAltI:
      if (!refuse_in_block_mode()) insert_ruler_line();
      break;
    case key::kAltC:
      if (!refuse_in_block_mode()) toggle_paragraph_flag(kAltC);
      break;
    case key::kAltM:
      if (!refuse_in_block_mode()) toggle_paragraph_flag(kMarked);
      break;
    case key::kAltZ:
      // The block names lines of the section: no reset under a shown block.
      if (!refuse_in_block_mode()) zap();
      break;
    case key::kAltX:
      if (!refuse_in_block_mode()) import();
      break;
    case key::kF2:
      save();
      break;
    case key::kF6:
    case key::kShiftF6:
      documents(k);
      break;
    case ctrl('K'):
      block_command();
      break;
    case key::kAltS:
      if (!refuse_in_block_mode()) check_spelling();
      break;
    default:
      screen::Keys::beep();
      break;
  }
  // Checked after every key, because commands and hooks may have removed the current line. The
  // next pass of the loop uses line_ without checking it.
  return keep_current_valid() ? Step::kGoOn : Step::kLeave;
}

// ---- moving ------------------------------------------------------------------

void AddendumEditor::step_up(int to) {
  // The line being left is redrawn from the store on its own row before row_ changes. The target
  // must be the direct neighbour, since the row moves or the window scrolls by exactly one.
  draw_line(row_, line_);
  line_ = to;
  if (row_ > kFirstRow) {
    --row_;
  } else {
    scroll(Region::kCurrentToBottom, Direction::kDown);
    draw_line(row_, line_);
  }
  draw_ruler();
}

void AddendumEditor::step_down(int to) {
  draw_line(row_, line_);
  line_ = to;
  if (row_ < kLastRow) {
    ++row_;
  } else {
    scroll(Region::kTopToCurrent, Direction::kUp);
    draw_line(row_, line_);
  }
  draw_ruler();
}

void AddendumEditor::to_end_of_previous() {
  const int p = previous_of(line_);
  if (p == kNoLine) return;
  step_up(p);
  cursor_ = length(line_);
}

void AddendumEditor::to_start_of_next() {
  const int n = next_of(line_);
  if (n == kNoLine) return;
  step_down(n);
  cursor_ = 0;
}

// Skips blanks to the left, then the word before them. In "abc def" followed by two blanks, a
// cursor at 9 goes to 7 and then to 4, the start of "def".
void AddendumEditor::word_left() {
  const std::string_view t = at(line_).text();
  int k = std::min(cursor_, static_cast<int>(t.size()));
  while (k > 0 && t[static_cast<std::size_t>(k - 1)] == ' ') --k;
  while (k > 0 && t[static_cast<std::size_t>(k - 1)] != ' ') --k;
  cursor_ = k;
}

// Leaves the rest of the word and then the blanks after it, so the cursor stops at the start of
// the next word or at the line's end.
void AddendumEditor::word_right() {
  const std::string_view t = at(line_).text();
  const int n = static_cast<int>(t.size());
  int k = cursor_;
  while (k < n && t[static_cast<std::size_t>(k)] != ' ') ++k;
  while (k < n && t[static_cast<std::size_t>(k)] == ' ') ++k;
  cursor_ = k;
}

void AddendumEditor::show_on_top_row(int l, int index) {
  if (l == kNoLine) return;
  line_ = l;
  cursor_ = std::clamp(index, 0, length(l));
  row_ = kFirstRow;
  draw_window();
}

void AddendumEditor::page_up() {
  int target = line_;
  for (int i = 0; i < kPageLines && previous_of(target) != kNoLine; ++i) target = previous_of(target);
  // Near the top the page goes all the way to the first line: the line
  // that would stand on row 14 above the target is the first one.
  int top = target;
  // With eleven lines above the current one, ten steps up leave the target with one above it. If
  // the cursor stood a few rows down, the rows over the target would reach the first line, so the
  // page goes to the head instead.
  bool reaches_first = previous_of(top) == kNoLine;
  for (int i = 0; i < row_ - kFirstRow && !reaches_first; ++i) {
    top = previous_of(top);
    reaches_first = previous_of(top) == kNoLine;
  }
  if (reaches_first) target = store_.head(section_);
  show_on_top_row(target, cursor_);
}

void AddendumEditor::page_down() {
  int target = line_;
  for (int i = 0; i < kPageLines && next_of(target) != kNoLine; ++i) target = next_of(target);
  show_on_top_row(target, cursor_);
}

void AddendumEditor::previous_paragraph() {
  // Walks back to a paragraph's first line. From anywhere inside a paragraph the key goes to the
  // start of the one before it; in the first paragraph it goes to that paragraph's own start.
  const auto start_of = [this](int l) {
    for (int steps = 0; previous_of(l) != kNoLine && !ends_paragraph(previous_of(l)) && steps < kWalkLimit; ++steps)
      l = previous_of(l);
    return l;
  };
  const int first = start_of(line_);
  const int before = previous_of(first);
  show_on_top_row(before == kNoLine ? first : start_of(before), 0);
}

void AddendumEditor::next_paragraph() {
  int l = line_;
  for (int steps = 0; l != kNoLine && !ends_paragraph(l) && steps < kWalkLimit; ++steps) l = next_of(l);
  if (l == kNoLine || next_of(l) == kNoLine) return;
  show_on_top_row(next_of(l), 0);
}

// ---- editing keys ------------------------------------------------------------

void AddendumEditor::split_line() {
  // The line is allocated before the screen or row_ is touched, so when the pool is empty the key
  // changes nothing.
  const int n = store_.allocate();
  if (n == kNoLine) return;
  // Room on the screen: the rows below move down, or on the last row the
  // rows above move up.
  if (row_ < kLastRow) {
    ++row_;
    scroll(Region::kCurrentToBottom, Direction::kDown);
  } else {
    scroll(Region::kTopToCurrent, Direction::kUp);
  }
  AddendumLine& current = at(line_);
  if (current.is_ruler()) {
    if (cursor_ == 0) {
      // An empty paragraph above the ruler; the cursor stays on the ruler.
      at(n).flags = kParagraphEnd;
      insert_before(section_, line_, n);
      draw_line(row_ - 1, n);
      return;
    }
    const int after = current.next;
    // A ruler's text is not divided. The empty line after it ends a paragraph at once when another
    // ruler follows, and otherwise it joins the text below.
    at(n).flags = after != kNoLine && at(after).is_ruler() ? kParagraphEnd : 0;
  } else {
    const std::string text(current.text());
    const auto at_cursor = static_cast<std::size_t>(std::min(cursor_, size_of(text)));
    // The new line inherits the flags, so a paragraph end stays with the tail of the text. When
    // the tail is empty kMarked and kAltC are taken off, so a fresh paragraph starts without them.
    at(n).flags = current.flags;
    if (at_cursor >= text.size()) at(n).flags &= static_cast<std::uint8_t>(~(kMarked | kAltC));
    current.flags |= kParagraphEnd;
    at(n).set_text(std::string_view(text).substr(at_cursor));
    current.set_text(std::string_view(text).substr(0, at_cursor));
  }
  store_.link_after(line_, n);
  draw_line(row_ - 1, line_);
  line_ = n;
  cursor_ = 0;
  draw_ruler();
}

// Moves to the ruler's next stop by inserting blanks. It returns false, with nothing changed, when
// no stop lies after the cursor or the character found there is not L, D or R; the caller then may
// insert blanks for pasted text.
bool AddendumEditor::tab() {
  const std::string ruler = ruler_for(line_);
  int stop = -1;
  for (int i = cursor_ + 1; i < kLineCells; ++i)
    if (static_cast<std::uint8_t>(ruler[static_cast<std::size_t>(i)]) != kRulerBlank) {
      stop = i;
      break;
    }
  if (stop < 0) return false;
  const char kind = ruler[static_cast<std::size_t>(stop)];
  if (kind != 'L' && kind != 'D' && kind != 'R') return false;
  if (at(line_).is_ruler()) {
    // A ruler line takes no blanks: the cursor goes to its next stop.
    cursor_ = stop;
    return true;
  }
  bool split = false;
  // Blanks go in one at a time, so the line is reflowed as soon as it passes kLongestLine. If the
  // cursor stays on the first line after a split, the loop carries on towards the same stop.
  while (cursor_ < stop) {
    std::string text(at(line_).text());
    text.insert(static_cast<std::size_t>(std::min(cursor_, size_of(text))), 1, ' ');
    at(line_).set_text(text);
    ++cursor_;
    if (size_of(text) > kLongestLine) {
      const int original = line_;
      line_ = reflow(section_, line_, 1);
      split = true;
      if (settle_after_split(original, text, cursor_)) {
        // The stop's column went onto the next line with the text.
        draw_window();
        return true;
      }
    }
  }
  const int above = previous_of(line_);
  if (above != kNoLine && !at(above).is_ruler()) {
    // A tabbed line starts a paragraph: the line above is ended, or a later reflow would pull the
    // tabbed text up into it.
    at(above).flags |= kParagraphEnd;
    if (row_ > kFirstRow) draw_line(row_ - 1, above);
  }
  cursor_ = stop;
  if (kind == 'D') text_editor_.start_tab_entry(true);
  if (kind == 'R') text_editor_.start_tab_entry(false);
  if (split) draw_window();
  return true;
}

void AddendumEditor::join() {
  AddendumLine& current = at(line_);
  if (current.is_ruler()) return;
  const int n = length(line_);
  const bool at_end = n > 0 && cursor_ >= n;
  const int after = current.next;
  // Deleting at the end of a paragraph, or on an empty one, drops its end flag so that the reflow
  // can bring up the next line. A ruler below prevents this, as text does not cross it.
  if ((first_character_ == '\0' || at_end) && current.has(kParagraphEnd) && after != kNoLine &&
      !at(after).is_ruler())
    current.flags &= static_cast<std::uint8_t>(~kParagraphEnd);
  line_ = reflow(section_, line_, 1);
  cursor_ = std::min(cursor_, length(line_));
  int l = line_;
  for (int r = row_; r <= kLastRow; ++r, l = next_of(l)) draw_line(r, l);
  show_remaining();
}

void AddendumEditor::delete_line() {
  const bool ruler_deleted = at(line_).is_ruler();
  // The rows move up before the chain changes; the last row is filled afterwards by line_on_row(),
  // which needs line_ to name the line now on row_.
  scroll(Region::kCurrentToBottom, Direction::kUp);
  AddendumLine& current = at(line_);
  if (current.next == kNoLine) {
    // The section's last line stays, empty, as an ordinary line.
    forget_block_line(line_);
    current.set_text("");
    current.flags &= static_cast<std::uint8_t>(~(kParagraphEnd | kMarked | kAltC | kRuler));
    cursor_ = 0;
  } else {
    const int after = current.next;
    // A line of default text the user deleted makes the text around it the
    // user's, or the deletion would not be saved.
    if (current.has(kDefaultText))
      for (const int l : {current.previous, current.next})
        if (l != kNoLine) at(l).flags &= static_cast<std::uint8_t>(~kDefaultText);
    remove_line(section_, line_);
    line_ = after;
    cursor_ = std::min(cursor_, length(line_));
  }
  draw_line(kLastRow, line_on_row(kLastRow));
  if (at(line_).is_ruler()) {
    const int above = previous_of(line_);
    if (above != kNoLine && !at(above).is_ruler()) {
      // Removing lines can bring text directly above a ruler, and that text must then be flagged
      // as a paragraph's end and its marker redrawn.
      at(above).flags |= kParagraphEnd;
      if (row_ > kFirstRow) draw_line(row_ - 1, above);
    }
  }
  if (ruler_deleted || at(line_).is_ruler()) draw_ruler();
  show_remaining();
}

void AddendumEditor::insert_ruler_line() {
  const int n = store_.allocate();
  if (n == kNoLine) return;
  at(n).set_text(std::string(kLineCells, static_cast<char>(kRulerBlank)));
  at(n).flags = kRuler;
  scroll(Region::kCurrentToBottom, Direction::kDown);
  insert_before(section_, line_, n);
  // The old current line now stands one row lower and is drawn there if that row is in the window.
  // The ruler itself takes over row_ and is painted by the next load.
  if (row_ < kLastRow) draw_line(row_ + 1, line_);
  line_ = n;
  const int above = previous_of(n);
  if (above != kNoLine && !at(above).is_ruler()) {
    at(above).flags |= kParagraphEnd;
    if (row_ > kFirstRow) draw_line(row_ - 1, above);
  }
  cursor_ = std::min(cursor_, kLineCells);
  draw_ruler();
}

void AddendumEditor::toggle_paragraph_flag(std::uint8_t flag) {
  if (at(line_).is_ruler()) return;
  int first = line_;
  for (int steps = 0; previous_of(first) != kNoLine && !ends_paragraph(previous_of(first)) && steps < kWalkLimit;
       ++steps)
    first = previous_of(first);
  // The current line alone decides the direction, so a paragraph whose lines differ ends up with
  // the flag set or cleared throughout.
  const bool was_set = at(line_).has(flag);
  for (int l = first, steps = 0; l != kNoLine && !at(l).is_ruler() && steps < kWalkLimit; l = next_of(l), ++steps) {
    if (was_set)
      at(l).flags &= static_cast<std::uint8_t>(~flag);
    else
      at(l).flags |= flag;
    if (at(l).has(kParagraphEnd)) break;
  }
  draw_window();
}

void AddendumEditor::zap() {
  if (!hooks_.zap_question()) return;
  // The block has to go before its lines are freed with the section.
  block_.unset();
  store_.free_section(section_);
  store_.load_default_text(section_);
  if (store_.buffer_lines(section_) > 1) {
    // The first paragraph stays, then one empty line to write on.
    int l = store_.head(section_);
    for (int steps = 0; l != kNoLine && !at(l).has(kParagraphEnd) && steps < kWalkLimit; ++steps) l = next_of(l);
    if (l != kNoLine) {
      int rest = at(l).next;
      // The chain is cut before the rest is freed, so the kept paragraph does not lead into freed
      // lines. Each next index is read before its line is given back.
      at(l).next = kNoLine;
      for (int steps = 0; rest != kNoLine && steps < kWalkLimit; ++steps) {
        const int after = at(rest).next;
        store_.free_line(rest);
        rest = after;
      }
      const int n = store_.allocate();
      if (n != kNoLine) store_.link_after(l, n);
    }
  }
  line_ = store_.last_line(section_);
  if (!keep_current_valid()) return;
  cursor_ = 0;
  row_ = kFirstRow + lines_above(line_, kLinesAboveLast);
  draw_window();
}

void AddendumEditor::save() {
  hooks_.save_report();
  save_addendum_prompting(store_, screen_);
  // A write-error prompt stood on the window's last text row.
  draw_line(kLastRow, line_on_row(kLastRow));
  screen::blank_message(screen_, kBottom, 0, kSaveBlankCells);
  // The saves' messages stood on the window's bottom row (the insert state
  // is shown by the next edit).
  draw_bottom_row(kLeft);
}

// Redraws the bottom border from a given column, with the return hint. Starting at kLeft restores
// the left corner as well; starting further right leaves the cells before it as they are.
void AddendumEditor::draw_bottom_row(int from_column) {
  if (from_column <= kLeft) screen_.write_char(kBottom, kLeft, kBottomLeft, kColourFrame);
  for (int c = std::max(from_column, kLeft + 1); c < kRight; ++c)
    screen_.write_char(kBottom, c, kHorizontal, kColourFrame);
  screen_.write_char(kBottom, kRight, kBottomRight, kColourFrame);
  screen_.write_text(kBottom, kBottomTextColumn, kBottomText, kColourStatus);
}

void AddendumEditor::documents(std::uint16_t key) {
  if (block_.in_block_mode() || at(line_).is_ruler()) {
    screen::Keys::beep();
    return;
  }
  // Copies carry the position into the hook and back. line_ itself stays on the old line until
  // follow_to() has worked out the row, and a returned line outside the section is ignored.
  int l = line_;
  int c = cursor_;
  hooks_.insert_documents(key, section_, l, c);
  bottom_message_ = true;
  if (in_section(l)) {
    follow_to(l);
    line_ = l;
    cursor_ = c;
  }
  if (!keep_current_valid()) return;
  // The inserted text may leave lines that are too long or too short, so the paragraph is reflowed
  // to its end. The block is checked only after that, because the reflow can remove lines too.
  line_ = reflow(section_, line_, -1);
  cursor_ = std::min(cursor_, length(line_));
  keep_block_valid();
  draw_window();
}

void AddendumEditor::import() {
  int l = line_;
  int c = cursor_;
  if (!hooks_.import_section(section_, l, c)) return;
  if (in_section(l)) {
    follow_to(l);
    line_ = l;
    cursor_ = c;
  }
  if (!keep_current_valid()) return;
  keep_block_valid();
  draw_window();
}

void AddendumEditor::block_command() {
  // The command gets the editor itself and may change position, block and lines, so the current
  // line is made valid before the block is checked and the window drawn.
  hooks_.block_command(*this);
  if (!keep_current_valid()) return;
  keep_block_valid();
  draw_window();
}

}  // namespace addendum
