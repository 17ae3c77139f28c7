#pragma once
// Form entry: the activity in which the user fills in the review form. It
// shows a section's pages one after the other, moves the cursor from field
// to field, edits each field by its type (text through the text field
// editor, numbers in the user's notation, box groups by keys of their own),
// runs the field rules at every move, saves the report every so many pages,
// asks at the end of each page, and returns to the main loop with the key
// that ends the activity.
#include <array>
#include <cstdint>
#include <utility>
#include <span>
#include <string>
#include <string_view>

#include "entry/calculator.h"
#include "entry/field_rules.h"
#include "form/page_content.h"
#include "form/field_record.h"
#include "form/report_file.h"

namespace platform {
class EnvironmentBlock;
}
namespace form {
class FormDefinition;
}
namespace screen {
class Memory;
class Numbers;
class Screen;
class TextEditor;
class TextEditorHooks;
}  // namespace screen

namespace form {
class Pages;
}  // namespace form

namespace entry {

class Questions;

// What form entry needs from the rest of the form program (the addendum
// writer, the documents, the report and its extract). The program object
// implements it; each call reads the position it needs from FormEntry.
class FormEntryHooks {
 public:
  virtual ~FormEntryHooks() = default;

  // The addendum file.
  virtual void save_addendum() = 0;
  // Builds the report path and saves the report once (F2): only the save's
  // own disk-full prompt can appear, a write error is not reported.
  virtual void save_report() = 0;
  // Builds the report path and saves the report, asking the write-error
  // prompt until it is written or the user answers A (the periodic save).
  virtual void save_report_with_prompt() = 0;
  // After F2 (in a field, at the end-of-page prompt): the program says that
  // the report was saved, when it was.
  virtual void tell_saved() {}

  // The cursor entered a field: FormEntry's current field code, section
  // letter, page in section, field and page tables now describe it (the
  // current field context of documents and field import).
  virtual void field_entered() = 0;
  // 0 when no addendum section has the field code; otherwise the colour
  // number in which "ADDEND" is shown (1: the section holds text, 2: not).
  virtual int addendum_status(std::string_view field_code) = 0;
  // Alt-A, the overflow of a full field and the document keys inside the
  // text field editor; null when there are none.
  virtual screen::TextEditorHooks* editor_hooks() = 0;
  // F6 ended the edit of the field: apply documents to its field group.
  // Returns the field at which the cursor goes on (the field itself when
  // nothing was applied).
  virtual int apply_documents(int field) = 0;
  // The cursor leaves the current field for another one: the document and
  // scrap files claimed for it are released (when they were).
  virtual void release_documents() = 0;
  // Alt-X: copy the current section from another report.
  virtual void extract() = 0;
};

// Where form entry stands and where it is told to begin. The main loop
// saves and restores it around the selection screen; the report header
// keeps the resume position.
struct EntryPosition {
  int section = 'A';        // letter of the page shown (its character code)
  int page = 0;             // 0 to 16 into the page table
  int page_in_section = 0;  // from 0; shown from 1 in the current field code
  int field = -1;           // the field the cursor is in; -1 before a page's first field
  int start_field = -1;     // where the next page starts, or -1
  int resume_field = -1;    // the field a reopened review starts at on its first page, or -1
  int resume_page = 0;      // added to the first page of the start section
  bool resume_flag = false;  // the resume page is also the page in section
  int save_countdown = 0;   // pages left until the next periodic save
};

class FormEntry {
 public:
  static constexpr int kSnapshotBuffers = 10;
  static constexpr int kSnapshotText = 100;

  // save_on_exit is the main loop's flag (Esc clears it, No at the exit
  // warning sets it again). block: autosave interval and sign setting.
  FormEntry(screen::Screen& screen, screen::TextEditor& editor, screen::Numbers& numbers, screen::Memory& memory,
            form::FormDefinition& form, form::Pages& pages, Questions& questions, FormEntryHooks& hooks,
            bool& save_on_exit, const platform::EnvironmentBlock& block);

  void set_report_name(std::string name) { report_name_ = std::move(name); }
  void set_help_file(std::string dos_path) { help_file_ = std::move(dos_path); }

  // Runs form entry from the first page of the section letter (plus the
  // resume page) until a key ends it: F1, Shift-F1, F3 or F4, a section
  // letter, or in all-sections mode the last key of the section's last
  // page. Forward from section F into G in ordinary entry returns F1 with
  // the section letter G.
  std::uint16_t run(std::uint16_t start_key, bool all_sections, bool from_menu);

  EntryPosition& position() { return pos_; }
  const EntryPosition& position() const { return pos_; }
  // The position as the report header keeps it.
  form::ReportPosition report_position() const;

  // "%c-%d-%d": section letter, page in section + 1, field + 1; built each
  // time the cursor enters a field. It names the field's addendum section
  // and document library.
  const std::string& current_field_code() const { return field_code_; }
  // The page being edited: its field table (with the end record) and its
  // layout with the text-area table.
  std::span<form::FieldRecord> current_table() const { return table_; }
  const form::PageLayout& current_layout() const { return form::page_layout(page_index_); }

  // Fills the field snapshot: the field's value cut at 100 characters and,
  // for a group head, the first character of each member's value.
  // Re-entering the current field when it heads a group keeps it.
  void take_snapshot(std::span<form::FieldRecord> table, int field);
  const std::array<std::string, kSnapshotBuffers>& snapshot() const { return snapshot_; }

  // The text of an edit that the run could not finish (the terminal went
  // away) becomes the current field's value, cut to its width, as the end
  // of the edit would have made it.
  void keep_unfinished_edit(std::string_view text);

  // Where the text field editor starts in the next field it edits.
  int saved_cursor_index() const { return saved_cursor_; }
  void set_saved_cursor_index(int index) { saved_cursor_ = index; }

  FieldRules& rules() { return rules_; }
  // The rule position of a field of the current page (the extract runs
  // the exit rules through it as if RETURN had been pressed).
  RulePosition rule_position(int field) const;

  // Tab and Shift-Tab: the next (previous) enterable field whose value is
  // on the current field's row, wrapping around the page; a field alone on
  // its row finds itself.
  static int next_on_row(std::span<const form::FieldRecord> table, int current);
  static int previous_on_row(std::span<const form::FieldRecord> table, int current, int last_count);
  // The enterable field of the current page whose value or label is on the
  // cell (a member box counts as its group's head); -1 for none.
  int field_at(int row, int col) const;

  // A group head's size: 1 plus the member boxes (type 4) after it.
  static int group_size(std::span<const form::FieldRecord> table, int head);
  // The allowed-key set of an aux byte (empty past the table).
  static std::string_view allowed_keys(int aux);

 private:
  struct Action {
    bool stay = false;  // enter the field again without leaving it
    int field = -1;     // otherwise: leave the current field towards this one
  };

  int field_editor(bool from_menu);
  void periodic_save();
  void show_page_code();
  // On a photo page of section I: which files its photos come from and
  // whether each is there, in the frame's bottom row (row 23), which a
  // message on that row may cover until the next field is entered.
  void show_photo_files();

  bool is_end(int i) const;
  form::FieldRecord& record(int i) const { return table_[static_cast<std::size_t>(i)]; }
  int end_index() const;
  int skip_forward(int i) const;
  void show_field_code();
  void show_type_indicator(const form::FieldRecord& r);
  void write_label(const form::FieldRecord& r, int colour);

  void edit_text_field(form::FieldRecord& r);
  void tell_not_fitted(std::string_view typed, std::string_view kept);
  // The field the last click was on, when it is another field of the page
  // than the current one; else -1.
  int click_target() const;
  void show_box_field(int i);
  Action act_on_key(std::uint16_t k);
  void run_calculator(form::FieldRecord& r);

  // Leaving the current field towards proposed: the label back in its
  // colour, the exit rules, the document files. Returns the field to move
  // to, or -1 when the field editor returns the result key.
  int leave(int proposed);
  // The page was left: the field editor returns (-1) or the end-of-page
  // prompt gives the field to go on with.
  int page_left();
  int end_of_page_prompt();

  int box_group_key(int a, std::uint16_t k, int n);
  void show_box(int a, int j, char shown, int colour);
  void clear_boxes(int a, int count, bool numbers);
  void mark_box(int a, int count, int p, char c);
  void set_box_keep_others(int a, int count, int p, char c);
  void blank_group_area(int a, int count);
  void edit_type3_head(int a, std::uint16_t k, int count);

  std::uint8_t setting(int offset) const;

  screen::Screen& screen_;
  screen::TextEditor& editor_;
  screen::Numbers& numbers_;
  form::FormDefinition& form_;
  form::Pages& pages_;
  Questions& questions_;
  FormEntryHooks& hooks_;
  bool& save_on_exit_;
  const platform::EnvironmentBlock& block_;
  FieldRules rules_;
  Calculator calculator_;

  std::string report_name_;
  std::string help_file_ = "FORM.HLP";

  EntryPosition pos_;
  std::string field_code_;
  std::array<std::string, kSnapshotBuffers> snapshot_{};
  int saved_cursor_ = 0;

  // The page the field editor works on.
  std::span<form::FieldRecord> table_;
  int page_index_ = 0;
  int last_count_ = 0;
  bool from_menu_ = false;
  // Row 23 of a photo page as the page was drawn, under the photo files.
  std::array<std::pair<std::uint8_t, std::uint8_t>, 80> photo_row_{};
  // The key the field editor last read, as the rules of the page see it;
  // -1 when the page was left backwards.
  int result_key_ = 0;
};

}  // namespace entry
