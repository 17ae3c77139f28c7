#pragma once
// The addendum visit: opening a section in the addendum editor, from the
// sections menu or from the form field the section belongs to. From a field
// the field's text moves into an empty section so that it can grow beyond
// the field; on the way back the text returns into the field when it fits
// ("Import Addendum Field?"), and otherwise the field shows the marker
// "See Attached Addendum.".
#include <string>
#include <string_view>
#include <vector>

#include "addendum/section_table.h"
#include "screen/text_editor.h"

namespace form {
struct FieldRecord;
}
namespace platform {
class EnvironmentBlock;
}
namespace screen {
class Screen;
}

namespace addendum {

class AddendumStore;

inline constexpr std::string_view kMarkerText = "See Attached Addendum.";
// The bottom row's notice when typing past a full field went on here.
inline constexpr std::string_view kOverflowNotice = "Field full: typing goes on here.";
// Lines made from a field's text hold at most this many characters.
inline constexpr int kMovedLineLength = 77;

// The addendum editor as a visit drives it.
class VisitEditor {
 public:
  virtual ~VisitEditor() = default;
  // Saves the screen under the addendum window and draws the empty window.
  virtual void open_window() = 0;
  // Restores what the window covered, and the cursor.
  virtual void close_window() = 0;
  // Draws the section's lines in the window with the given line on the
  // given row (14 to 23) and the lines before it above; the editor then
  // starts on that row.
  virtual void show(int section, int line, int row) = 0;
  // Edits the section from the line and cursor index until F3, or Esc
  // outside block mode. The edit buffer is the text field editor's.
  virtual void run(std::string& edit_buffer, int section, int line, int index) = 0;
  // A notice on the window's bottom row until the window closes.
  virtual void show_notice(std::string_view text) { (void)text; }
};

// The form field a field-entry visit exchanges its text with.
struct VisitField {
  form::FieldRecord* record = nullptr;  // null: no field
  screen::TextArea area{};               // its layout on the page
};

class VisitHooks {
 public:
  virtual ~VisitHooks() = default;
  // The field of the current field context (Alt-A or a full field set it
  // before the visit opens).
  virtual VisitField current_field() = 0;
};

class AddendumVisit {
 public:
  static constexpr int kFirstTextRow = 14;
  static constexpr int kLinesAboveLast = 9;
  static constexpr int kQuestionRow = 24, kQuestionColumn = 1, kQuestionCursor = 23;

  // block: the upper-case flag and the import-without-asking byte.
  AddendumVisit(screen::Screen& screen, screen::TextEditor& text_editor, AddendumStore& store,
                VisitEditor& editor, VisitHooks& hooks, const platform::EnvironmentBlock& block);

  // Opens the section. edit_buffer is the text field editor's buffer: on a
  // field entry it holds the field's text being edited, and afterwards the
  // field's new value, which the text field editor has also been reloaded
  // with. A menu entry never changes a field. Typing past a full field
  // hands over with the edit buffer longer than the field: all of it
  // arrives in the section (moved in with the field's text, or after the
  // section's text), and the window's bottom row says where typing goes on.
  void visit(std::string& edit_buffer, int section, EntryKind kind);
  // Alt-A in a form field and the overflow of a full one: a field-entry
  // visit of every section whose code is the field's code.
  void visit_field_sections(std::string& edit_buffer, std::string_view field_code);

  // "See Attached Addendum.", in upper case when the settings ask for it.
  std::string marker_text() const;

  // A field's text cut into addendum lines of at most 77 characters: each
  // break comes after the last blank or hyphen among a line's last ten
  // characters (the blank is dropped, the hyphen stays), else after 77.
  static std::vector<std::string> break_into_lines(std::string_view text);

 private:
  // Fills the section from its (empty) line on; false when nothing could
  // be moved.
  bool move_into_section(int line, std::string_view text);
  // Adds text at the end of the section's last line, going on in new lines
  // where it does not fit.
  void append_to_section(int section, std::string_view text);
  // The way back into the field (field entry only).
  void return_to_field(std::string& edit_buffer, int section, bool moved, const VisitField& field);
  bool ask_import();
  void redisplay_field(const VisitField& field);

  screen::Screen& screen_;
  screen::TextEditor& text_editor_;
  AddendumStore& store_;
  VisitEditor& editor_;
  VisitHooks& hooks_;
  const platform::EnvironmentBlock& block_;
};

}  // namespace addendum
