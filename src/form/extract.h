#pragma once
// Copying from another report of this form. In form entry Alt-X copies every
// value of the current section from another report file, running the field
// rules as if the user had typed each value and, when the user wants it,
// bringing along the addendum text of the section's fields. In the addendum
// editor Alt-X brings one addendum section of another report into the
// current one: inserted at the cursor, appended, or in place of it
// (addendum/section_import.h, which works the store's lines). Both use one
// dialog window. The other report is read purely by position, so it must
// have this form's layout.
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace platform {
class EnvironmentBlock;
}
namespace screen {
class Screen;
class TextEditor;
}  // namespace screen

namespace form {

class FormDefinition;

// A form entry position as the extract sets it while it fills fields.
struct ExtractPosition {
  int section = 'A';        // the section letter (its character code)
  int page = 0;             // 0 to 16 into the page table
  int page_in_section = 0;  // from 0
  int field = -1;           // index in the page's field table

  bool operator==(const ExtractPosition&) const = default;
};

// What the extract needs from form entry and the addendum writer's section
// table. The program object implements it.
class ExtractHooks {
 public:
  virtual ~ExtractHooks() = default;

  // Form entry's position: section letter, page, page in section, field.
  virtual ExtractPosition entry_position() = 0;
  virtual void set_entry_position(const ExtractPosition& position) = 0;
  // Form entry takes its field snapshot of that field of the page (the value
  // the field rules' changed test compares with). Called just before the
  // field's value is replaced, while the position still names the field
  // filled before (form entry keeps the snapshot when the same group head
  // is entered again).
  virtual void take_snapshot(int page, int field) = 0;
  // The field exit rules for the field at the position, on that page's
  // field table with the snapshot just taken, as if RETURN had been
  // pressed (proposed field: the next one). Their result is not used.
  virtual void run_exit_rules(const ExtractPosition& position) = 0;
  // The rules that run after a page has been filled.
  virtual void run_page_rules(int page_in_section, char section) = 0;
  // The screen output flag that the calculated fields' drawing obeys:
  // cleared while fields of a page that is not on the screen are filled.
  virtual void set_screen_output(bool on) = 0;
  // A text-like field with a text area of its own (aux byte not 0) on the
  // page shown got a new value: its text area is set up again, drawn empty
  // and loaded with the value.
  virtual void show_text_field(int page, int field) = 0;
  // The addendum sections whose section code is this code ("B-1-13"), in
  // table order.
  virtual std::vector<int> addendum_sections(std::string_view section_code) = 0;
};

// The addendum store as the extract changes it (addendum::ExtractSections
// over the store; the program object wires it).
class AddendumSections {
 public:
  virtual ~AddendumSections() = default;

  // The section as the addendum file at addendum_path stores it, in place
  // of what the section holds (a section stored empty receives its default
  // text); a report without an addendum file shows its default text in
  // every section, so the section takes that when there is no such file.
  virtual void replace_section(int section, std::string_view addendum_path) = 0;
};

// Another report file read value by value (no checksum is computed).
class OtherReport {
 public:
  // Opens the file and reads past the header (signature "OWL:", version 5),
  // the separator 1Ah and the first n values. False (and closed) when any
  // of that is missing.
  bool open(std::string_view full_path, int n);
  // The next value without its zero byte. False at the end of the file,
  // which is then closed.
  bool read_next(std::string& value);
  void close() { file_.close(); }
  bool is_open() const { return file_.is_open(); }

 private:
  platform::dos::File file_;
};

// How the addendum editor's Alt-X brings the other section in
// (addendum::import_section, through the dialog below).
enum class ImportMode : int { kInsert = 0, kAppend = 1, kReplace = 2 };

class Extract {
 public:
  // The dialog window and the area saved under it (with the shadow).
  static constexpr int kTop = 9, kLeft = 11, kBottom = 15, kRight = 67;
  static constexpr int kColour = 11;
  static constexpr const char* kTitle = "Extract Section From Report";

  // block: DATPATH, ADDPATH and the module extension.
  Extract(screen::Screen& screen, screen::TextEditor& editor, FormDefinition& form, ExtractHooks& hooks,
          AddendumSections& sections, const platform::EnvironmentBlock& block);

  // Alt-X in form entry: every value of the current section from another
  // report, with the rules run for each; on request the addendum sections
  // of the section's fields too. Form entry's position is the same again
  // afterwards.
  void extract_section();

  // The dialog. open_window saves the area under the window and draws it
  // with its title; close_window puts the area back.
  void open_window();
  void close_window();
  // "Report Name:" until an existing report is named: 1, and other_path()
  // is its full path; 0 for Esc or an empty answer.
  int report_name_step();
  // "Error...Incompatible or Bad Report!" and a wait for a key.
  void bad_report_step();
  // I 0, A 1, R 2; -1 for Esc or an empty answer.
  int insert_append_replace_step();
  // Y 1; N, Esc or an empty answer 0.
  int addendum_too_step();

  // The full path of a typed report name: the module extension in place of
  // any typed one; a name with a backslash as it stands, "X:NAME" in
  // DATPATH's directory on drive X, otherwise in DATPATH.
  std::string other_report_path(std::string_view answer) const;
  const std::string& other_path() const { return other_path_; }
  // The addendum file of the report last named: for a plain name the one
  // in ADDPATH, where the addenda of this installation live (the one beside
  // the report when ADDPATH has none); for a name with a drive or a path,
  // the one beside the report.
  std::string other_addendum_path() const;

 private:
  // One answer: the prompt at row 12, the answer field at the column, edited
  // until RETURN or Esc. Blanks around the answer are removed; Esc gives "".
  std::string ask(std::string_view prompt, int column, int width);
  void clear_answer_rows();
  void error_message(int column, std::string_view text);
  void show_bad_report();
  void redraw_field(int page, int field);
  std::string module_extension() const;

  screen::Screen& screen_;
  screen::TextEditor& editor_;
  FormDefinition& form_;
  ExtractHooks& hooks_;
  AddendumSections& sections_;
  const platform::EnvironmentBlock& block_;
  std::string other_path_;
  bool plain_name_ = true;
  std::string other_name_;
};

}  // namespace form
