#pragma once
// Drawing the form's pages: the frame and dividers, the report name, the
// fixed texts, every field's label and value, the empty text areas with
// their continuation marks, and the computed values the invoice rules show.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "form/page_content.h"
#include "form/field_record.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "screen/text_editor.h"

namespace platform {
class EnvironmentBlock;
}

namespace form {

class FormDefinition;


// The text area a text-like field is drawn and edited in: entry aux of the
// page's table, or for aux 0 the work slot laid out from the record (one
// line of width cells at the value's place). An aux byte beyond the table
// gets the one-line layout as well, so that a bad record cannot reach past
// the table.
screen::TextArea text_area_for(const PageLayout& layout, const FieldRecord& record);

class Pages {
 public:
  // Colour numbers drawing uses.
  static constexpr int kColourLabel = 4;
  static constexpr int kColourReportName = 5;
  static constexpr int kColourValue = 7;

  Pages(screen::Screen& screen, screen::TextEditor& editor) : screen_(screen), editor_(editor) {}

  // Form entry's page set-up: clears the screen in colour 11, draws the
  // frame and dividers, then the page.
  void set_up_page(int page, std::span<const FieldRecord> table, std::string_view report_name);
  // The page's box and its dividers.
  void draw_frame(int page);
  void draw_frame(const PageLayout& layout);

  // Draws everything inside the frame: the report name right-aligned on
  // row 0 (cut at its first period), the fixed texts, and each field's
  // label and value by its type. Sets the last field count. The table is
  // read up to its end record (type byte FEh) or its end.
  void draw_page(int page, std::span<const FieldRecord> table, std::string_view report_name);
  void draw_page(const PageLayout& layout, std::span<const FieldRecord> table,
                 std::string_view report_name);

  // The underscore cells of a text area, with "+" and "-" one column left
  // of the continuation lines ("-" on the first row of each later zone,
  // "+" on its second row and on the second row of a split first zone).
  void draw_empty_text_area(const screen::TextArea& area);

  // A computed field's value over underscores in the colour of its format
  // byte (colour 6 shows the value itself in colour 7). Only while the
  // screen output flag is set.
  void show_computed_value(const FieldRecord& record);
  // A screen write that respects the screen output flag.
  void show_text(int row, int column, std::string_view text, int colour);

  // Cleared while fields are filled in bulk (the extract), so that nothing
  // of another page is written over the one shown.
  bool screen_output() const { return screen_output_; }
  void set_screen_output(bool on) { screen_output_ = on; }

  // The count of the last page drawn, without its trailing display-only
  // records (types 4, 6, 7 and 11): where backward movement, Shift-Tab and
  // the end-of-page prompt's digit jump see the end of the page.
  int last_field_count() const { return last_field_count_; }

  // The "+" and "-" beside the continuation lines of text areas (on by
  // default; off for paper).
  void set_continuation_marks(bool on) { continuation_marks_ = on; }

 private:
  void draw_report_name(std::string_view report_name);
  // Returns how many records after i the drawing of the box group skips.
  int draw_box(std::span<const FieldRecord> fields, int i);
  void draw_computed(const FieldRecord& record);
  void draw_text_field(const PageLayout& layout, const FieldRecord& record);

  screen::Screen& screen_;
  screen::TextEditor& editor_;
  bool screen_output_ = true;
  int last_field_count_ = 0;
  bool continuation_marks_ = true;
};

// A page drawn off the screen, as form entry sets it up, for paper: the
// cells of the 25 x 80 screen (characters of the PC character set, the
// attributes from the colour table of colours, null: the launcher's or the
// default table). Paper leaves the continuation marks out.
struct DrawnPage {
  platform::VideoMemory cells;
};
DrawnPage draw_page_off_screen(const FormDefinition& form, int page, std::string_view report_name,
                               const platform::EnvironmentBlock* colours = nullptr, bool continuation_marks = true);

// A diagnostic view of a page: the page of this form, with the values its
// records hold, set up as form entry shows it and returned as text. Each
// screen row gives two lines: the characters (UTF-8), then one mark per
// cell for its colour number (0-9, A-F; "." for a blank in the background
// colour 11). A ruler of column numbers comes first. The page is drawn off
// the screen with colours of its own.
std::string dump_page(const FormDefinition& form, int page, std::string_view report_name);

}  // namespace form
