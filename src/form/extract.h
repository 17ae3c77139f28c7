#pragma once
// Copying from another report of this form. In form entry Alt-X copies every
// value of the current section from another report file, running the field
// rules as if the user had typed each value and, when the user wants it,
// bringing along the addendum text of the section's fields. In the addendum
// editor Alt-X brings one addendum section of another report into the
// current one: inserted at the cursor, appended, or in place of it. Both use
// one dialog window. The other report is read purely by position, so it
// must have this form's layout.
#include <cstdint>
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

// The line-end mark of an addendum line that ends a paragraph (flag bit of
// the addendum file).
inline constexpr std::uint8_t kLineParagraphEnd = 0x01;

// The addendum store's lines and sections as the extract edits them. Line
// and section numbers are the store's; -1 is "no line".
class AddendumLines {
 public:
  virtual ~AddendumLines() = default;

  virtual int head(int section) const = 0;
  virtual void set_head(int section, int line) = 0;
  virtual int last_line(int section) const = 0;
  virtual int next(int line) const = 0;
  virtual std::string text(int line) const = 0;
  virtual void set_text(int line, std::string_view text) = 0;
  virtual std::uint8_t flags(int line) const = 0;
  virtual void set_flags(int line, std::uint8_t flags) = 0;
  // A free line (empty, flags and spare 0), or -1 when none is free.
  virtual int allocate() = 0;
  // The line has been unlinked.
  virtual void free_line(int line) = 0;
  virtual void unlink(int section, int line) = 0;
  virtual void link_after(int at, int line) = 0;
  virtual void link_before(int section, int at, int line) = 0;
  // Frees every line of the section; its head becomes -1.
  virtual void free_section(int section) = 0;
  // The first line after the section's leading ruler lines and default
  // text (the store's first content line, the default paragraph not
  // skipped); may append an empty line.
  virtual int first_content_line(int section) = 0;
  // The section as stored in an addendum file, after the section's present
  // lines (a section stored empty receives its default text). False when
  // the file cannot be read.
  virtual bool load_section(int section, std::string_view dos_path) = 0;
  // The section's default text from the template report's addendum file.
  virtual void load_default_text(int section) = 0;
};

// AddendumLines over a store with the addendum store's members, so that
// the program object wires its store without code of its own.
template <class Store>
class AddendumLinesOf final : public AddendumLines {
 public:
  explicit AddendumLinesOf(Store& store) : store_(store) {}

  int head(int section) const override { return store_.head(section); }
  void set_head(int section, int line) override { store_.set_head(section, line); }
  int last_line(int section) const override { return store_.last_line(section); }
  int next(int line) const override { return store_.line(line).next; }
  std::string text(int line) const override { return std::string(store_.line(line).text()); }
  void set_text(int line, std::string_view text) override { store_.line(line).set_text(text); }
  std::uint8_t flags(int line) const override { return store_.line(line).flags; }
  void set_flags(int line, std::uint8_t flags) override { store_.line(line).flags = flags; }
  int allocate() override { return store_.allocate(); }
  void free_line(int line) override { store_.free_line(line); }
  void unlink(int section, int line) override { store_.unlink(section, line); }
  void link_after(int at, int line) override { store_.link_after(at, line); }
  void link_before(int section, int at, int line) override { store_.link_before(section, at, line); }
  void free_section(int section) override { store_.free_section(section); }
  int first_content_line(int section) override { return store_.first_content_line(section, false); }
  bool load_section(int section, std::string_view dos_path) override {
    return store_.load_section_from_file(section, dos_path);
  }
  void load_default_text(int section) override { store_.load_default_text(section); }

 private:
  Store& store_;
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

// How the addendum editor's Alt-X brings the other section in.
enum class ImportMode : int { kInsert = 0, kAppend = 1, kReplace = 2 };

class Extract {
 public:
  // The dialog window and the area saved under it (with the shadow).
  static constexpr int kTop = 9, kLeft = 11, kBottom = 15, kRight = 67;
  static constexpr int kColour = 11;
  static constexpr const char* kTitle = "Extract Section From Report";

  // block: DATPATH, ADDPATH and the module extension.
  Extract(screen::Screen& screen, screen::TextEditor& editor, FormDefinition& form, ExtractHooks& hooks,
          AddendumLines& lines, const platform::EnvironmentBlock& block);

  // Alt-X in form entry: every value of the current section from another
  // report, with the rules run for each; on request the addendum sections
  // of the section's fields too. Form entry's position is the same again
  // afterwards.
  void extract_section();
  // Alt-X in the addendum editor, for section s with the editor's current
  // line and cursor column (both may change). 1 when the section was
  // changed (the caller sets its changed mark), 0 otherwise.
  int import_addendum_section(int section, int& line, int& column);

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
  // The section as the other report has it, in place of what it holds.
  void replace_section(int section, const std::string& addendum_path);
  // Loads the other report's section into the section, whose head is -1.
  void load_other_section(int section, const std::string& addendum_path);
  // Takes the loaded lines from section s (whose head is the loaded chain):
  // the lines before the first content line are freed, the rest returned
  // unlinked, in order. Empty when the loaded section holds no text.
  std::vector<int> take_loaded_content(int section);
  std::string module_extension() const;

  screen::Screen& screen_;
  screen::TextEditor& editor_;
  FormDefinition& form_;
  ExtractHooks& hooks_;
  AddendumLines& lines_;
  const platform::EnvironmentBlock& block_;
  std::string other_path_;
  bool plain_name_ = true;
  std::string other_name_;
};

}  // namespace form
