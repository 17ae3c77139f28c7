#pragma once
// The addendum editor: one addendum section edited in a window over the
// lower half of the screen while the form stays visible above it. The
// section is the store's line list; the line under the cursor is copied
// into the edit buffer and edited with the text field editor in addendum
// mode, and every key that editor hands back is handled here: moving
// between lines, splitting and joining them, ruler lines with their tab
// stops, paragraph flags, the reset to default text, documents, the
// extract and the block commands.
//
// Lines stay at most 77 characters long: a paragraph reflow pulls words up
// from the following lines and splits a line that grew too long; a line
// with paragraph end stops it, and ruler lines are never reflowed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "addendum/addendum_store.h"
#include "addendum/addendum_visit.h"
#include "addendum/blocks.h"
#include "screen/spelling.h"

namespace screen {
class Screen;
class TextEditor;
}  // namespace screen

namespace addendum {

// What the editor asks of other parts of the form program. The program
// object implements it.
class AddendumEditorHooks {
 public:
  virtual ~AddendumEditorHooks() = default;

  // Alt-Z: the ZAP question. It is asked while the text field editor is in
  // addendum mode, so it reads "ZAP Addendum <Y/N>? N". True for yes.
  virtual bool zap_question() = 0;
  // F2: saves the report (with its write-error prompt); the editor saves
  // the addenda itself.
  virtual void save_report() = 0;
  // Alt-X: brings this section of another report in at the cursor,
  // appended or in place of the section. line and cursor are the current
  // line and index and may be changed. True when the section changed.
  virtual bool import_section(int section, int& line, int& cursor) = 0;
  // F6 (documents of the current field) or Shift-F6 (scraps): inserted at
  // the cursor. line and cursor come back as the last line written and the
  // index behind the inserted text. The editor reflows the paragraph
  // afterwards.
  virtual void insert_documents(std::uint16_t key, int section, int& line, int& cursor) = 0;
  // Ctrl-K: the block command; it reads its letter itself.
  virtual void block_command(BlockHost& host) = 0;
};

class AddendumEditor final : public VisitEditor, public BlockHost {
 public:
  // The window: a frame from row 12, column 0 to row 24, column 79.
  static constexpr int kTop = 12, kLeft = 0, kBottom = 24, kRight = 79;
  static constexpr int kRulerRow = 13;
  static constexpr int kFirstRow = 14, kLastRow = 23;
  static constexpr int kMarkerColumn = 79;
  static constexpr int kLineCells = 78;    // what the current line may hold while it is edited
  static constexpr int kPastedTabStops = 8;  // the columns between the stops of pasted text
  static constexpr int kLongestLine = 77;  // what a line holds after reflow
  static constexpr std::uint8_t kRulerBlank = 249;

  AddendumEditor(screen::Screen& screen, screen::TextEditor& text_editor, AddendumStore& store,
                 AddendumEditorHooks& hooks);

  // VisitEditor
  // Saves the screen under the window, draws the frame, the title and the
  // bottom text and clears the rows inside.
  void open_window() override;
  // Restores what the window covered, and the cursor.
  void close_window() override;
  // The section's lines with the given line on the given row and the lines
  // before it above; the run that follows starts on that row.
  void show(int section, int line, int row) override;
  // Edits the section from the line and index until F3, or Esc outside
  // block mode. edit_buffer is the text field editor's buffer (the editor
  // works in it through the text field editor).
  void run(std::string& edit_buffer, int section, int line, int index) override;
  // The notice on the frame's bottom row, before the way back to the form
  // (right of the insert state the edit shows there).
  void show_notice(std::string_view text) override;

  // The visit's start: the section's last line on its row with up to nine
  // lines before it, the cursor at the end of its text. False when the
  // section has no line.
  bool show_section_end(int section);
  // show_section_end, then run from there.
  void edit_section(int section);

  // Reflows from the line for `steps` steps (-1: to the paragraph's end).
  // Returns the line that now stands where the given line stood; it may
  // have been replaced by a line inserted before it, or removed.
  int reflow(int section, int line, int steps);

  // Scrolls rows 14 to the current row, or the current row to row 23, by
  // one row; the row that comes free is blank in colour 11.
  enum class Region { kTopToCurrent, kCurrentToBottom };
  enum class Direction { kUp, kDown };
  void scroll(Region region, Direction direction);

  // BlockHost
  int section() const override { return section_; }
  int current_line() const override { return line_; }
  int cursor_index() const override { return cursor_; }
  void set_cursor(int line, int index) override;
  Block& block() override { return block_; }
  void redraw_window() override { draw_window(); }
  void update_ruler() override { draw_ruler(); }

  const Block& block() const { return block_; }
  int row() const { return row_; }

  // The window's rows 13 to 23 again: the ruler, the current line on its
  // row with the lines before it above (never a blank row above the
  // section's first line), the lines after it below, "Remaining Lines".
  void draw_window();
  void draw_ruler();
  // One text row: the line's text, the block highlight, blanks, and its
  // marker in column 79; -1 draws a row below the section's end.
  void draw_line(int row, int line);
  // The ruler row's text for a line: the nearest ruler line at or above it,
  // 78 cells; 78 characters 249 when there is none.
  std::string ruler_for(int line) const;
  // The line marker in column 79: character and colour number.
  static std::pair<std::uint8_t, int> marker(const AddendumLine& line);
  // Whether the line belongs to the editor's section.
  bool in_section(int line) const;

 private:
  enum class Step { kGoOn, kLeave };

  AddendumLine& at(int index) { return store_.line(index); }
  const AddendumLine& at(int index) const { return store_.line(index); }
  int next_of(int l) const { return l < 0 ? kNoLine : at(l).next; }
  int previous_of(int l) const { return l < 0 ? kNoLine : at(l).previous; }
  int length(int l) const { return static_cast<int>(at(l).text().size()); }
  int lines_above(int l, int limit) const;
  int line_on_row(int row) const;
  // Characters of the block on a line: first and last column, or an empty
  // span (first > last) when the block is not shown or leaves the line out.
  std::pair<int, int> block_span(int l) const;
  // A line ends its paragraph: paragraph end, a ruler line, or a ruler
  // line after it.
  bool ends_paragraph(int l) const;
  void insert_before(int section, int at_line, int index);
  void remove_line(int section, int l);
  void forget_block_line(int l);
  void keep_block_valid();
  // The current line is one of the section's (its head when not; a
  // section without lines gets an empty one). False when none is left.
  bool keep_current_valid();
  // The row of a line that replaced the current one: moved down or up by
  // the distance between them when one follows the other.
  void follow_to(int l);

  void show_remaining();
  void show_column();
  void load_current();
  void store_current();
  Step handle_key(std::uint16_t key);

  void after_line_full();
  // The current line (original) grew past 77 characters and a reflow of
  // one step split it: the cursor follows its text onto the next line when
  // that text moved there. old_text is the line as it stood before. True
  // when the cursor went to the next line.
  bool settle_after_split(int original, const std::string& old_text, int old_cursor);

  void step_up(int to);
  void step_down(int to);
  void to_end_of_previous();
  void to_start_of_next();
  void word_left();
  void word_right();
  void page_up();
  void page_down();
  void previous_paragraph();
  void next_paragraph();
  void show_on_top_row(int l, int index);

  void split_line();
  // Tab: to the ruler's next stop after the cursor; false when it has none.
  bool tab();
  void join();
  void delete_line();
  void insert_ruler_line();
  void toggle_paragraph_flag(std::uint8_t flag);
  void zap();
  void save();
  // The window's bottom row from the column on as opened: its frame and
  // the way back to the form.
  void draw_bottom_row(int from_column);
  void documents(std::uint16_t key);
  void import();
  void block_command();

  // Spelling (addendum_spelling.cpp): the words the dictionary does not know
  // are marked on every text row drawn, from what was found in the line the
  // last time it held the same text; Alt-S checks the section from the
  // cursor on, each change reflowed as any other edit.
  void mark_line(int row, int l);
  void check_spelling();
  // Shows line l (on its row when it is in the window) with the cursor at
  // index.
  void show_line(int l, int index);
  // Puts the text into line l, split over a new line after it when it is
  // longer than a line can hold; false (nothing changed) when no line is
  // free for that.
  bool set_checked_text(int l, std::string_view text);

  screen::Screen& screen_;
  screen::TextEditor& text_editor_;
  AddendumStore& store_;
  AddendumEditorHooks& hooks_;

  int section_ = 0;
  int line_ = kNoLine;
  int cursor_ = 0;
  int row_ = kFirstRow;
  Block block_;
  int last_shown_ = kNoLine;
  // The first character of the current line when it was loaded for
  // editing (0 for an empty line).
  char first_character_ = 0;
  // The document commands may have left a message on the bottom row
  // ("No Documents Available"); it stands until the next key.
  bool bottom_message_ = false;

  struct MarkedLine {
    std::uint32_t generation = ~0u;  // of the spelling answers
    std::string text;
    std::vector<screen::WordSpan> unknown;
  };
  std::vector<MarkedLine> marked_ = std::vector<MarkedLine>(kPoolLines);
  std::vector<screen::WordSpan> words_;  // mark_line's own, kept for its capacity
};

}  // namespace addendum
