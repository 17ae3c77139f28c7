#pragma once
// The document and scrap commands. In a form field the user types them
// into the text: F6 and a list of numbers inserts documents into the field
// (or its whole field group), F6 F6 saves the group's values as a document,
// Shift-F6 inserts a scrap, and Alt-F6 ... Alt-F6 marks a piece of the text
// that is cut into the scrap file. The marker "~" and the typed digits stand
// in the text while the command is typed and are taken out when it ends.
// In the addendum editor F6 and Shift-F6 insert documents and scraps at the
// cursor.
#include <cstdint>
#include <string>
#include <string_view>

#include "documents/document_browser.h"
#include "documents/document_file.h"
#include "screen/text_editor.h"

namespace form {
class FormDefinition;
struct HeaderNumbers;
}  // namespace form
namespace platform {
class EnvironmentBlock;
}
namespace screen {
class Screen;
}

namespace documents {

// The field the commands work on: the current field context of the form
// program (the field form entry is in, or the field an addendum section
// belongs to). Page, letter, page and field numbers as form entry counts
// them, all from 0.
struct FieldPlace {
  std::string code;  // the current field code, "A-1-7"; empty for none
  int page = 0;      // the form page 0 to 16 whose field table applies
  char letter = 0;
  int page_in_section = 0;
  int field = 0;
};

// What the commands need from the rest of the form program. The program
// object implements it.
class DocumentHost {
 public:
  virtual ~DocumentHost() = default;
  // The current field context.
  virtual FieldPlace current_field() = 0;
  // The layout the field's text is drawn and edited in on its page.
  virtual screen::TextArea text_area(int page, int field) = 0;
  // Draws the field's value again where the page shows it.
  virtual void redraw_field(int page, int field) = 0;
  // Where the text field editor starts the next time form entry enters
  // the current field.
  virtual void set_cursor_index(int index) = 0;
};

// The lines of the addendum section being edited, for inserting at the
// cursor. The program object implements it over the addendum store.
class AddendumLines {
 public:
  virtual ~AddendumLines() = default;
  virtual std::string text(int line) = 0;
  virtual void set_text(int line, std::string_view text) = 0;
  // A new empty line linked after the line that continues its paragraph:
  // it takes the line's flags (spare byte 0), and the line gives up its
  // paragraph end to it. -1 when no line is free.
  virtual int continue_after(int line) = 0;
};

class DocumentCommands {
 public:
  // Where the status texts and saved messages stand on row 24.
  static constexpr int kMessageRow = 24;
  static constexpr int kMessageColumn = 50;
  static constexpr int kMessageCells = 22;
  // The longest text of an addendum line that insertion fills.
  static constexpr int kAddendumLineLength = 77;

  enum class State { kIdle, kFirstF6, kSecondF6, kNumbers, kScrapMarking, kScrapEndMarked };

  // block: the paths, module extension and program table. header: where
  // the numbers of the documents applied to F-1-3 (RVWR1) and H-1-2
  // (CLIENT) are remembered.
  DocumentCommands(screen::Screen& screen, screen::TextEditor& editor, form::FormDefinition& form,
                   form::HeaderNumbers& header, DocumentHost& host, const platform::EnvironmentBlock& block);

  void set_help_file(std::string dos_path) { browser_.set_help_file(std::move(dos_path)); }

  // ---- in form fields (the text field editor's document seam) ----

  // True while a command is being typed: every key then comes to key().
  bool command_active() const { return state_ != State::kIdle; }
  // F6, Shift-F6, Alt-F6, and every key while a command is active.
  screen::TextEditorHooks::Reply key(screen::TextEditor& editor, std::uint16_t k);
  // Form entry's F6 after the editor ended with it: saves the field group
  // as a document or inserts the listed documents, as the command said.
  // Returns the field at which form entry goes on (the field itself).
  int apply_documents(int field);
  // The cursor leaves the field: the document and scrap files claimed for
  // it are released, and a command still being typed is dropped.
  void release_documents();

  // ---- in the addendum ----

  struct AddendumCursor {
    int line = -1;
    int index = 0;
  };
  // F6 (documents of the current field) or Shift-F6 (scraps) at the cursor
  // of the addendum editor: reads a list of numbers on the window's bottom
  // row, and inserts the documents' first strings from the cursor on,
  // breaking the text into further lines. Returns the last line written and
  // the cursor after the inserted text (the line and index given when
  // nothing was inserted). The editor reflows the paragraph afterwards and
  // loads its line again (the browser uses the text field editor).
  AddendumCursor insert_in_addendum(std::uint16_t k, AddendumLines& lines, int line, int index,
                                    const screen::TextEditor::Window& window);

  // ---- the browser ----

  // Opens the browser on the current field's library or the scrap file.
  int browse(bool scraps, bool usable);

  // For tests and the program object.
  State state() const { return state_; }
  NumberList& list() { return list_; }
  bool documents_usable() const { return documents_usable_; }
  bool scraps_usable() const { return scraps_usable_; }
  DocumentFiles& files() { return files_; }
  DocumentBrowser& browser() { return browser_; }
  std::string library_path(bool scraps) const;

 private:
  using Reply = screen::TextEditorHooks::Reply;
  enum class Pending { kNone, kSave, kInsert };

  Reply start(screen::TextEditor& editor, std::uint16_t k);
  Reply after_first(screen::TextEditor& editor, std::uint16_t k);
  Reply after_second(screen::TextEditor& editor, std::uint16_t k);
  Reply in_numbers(screen::TextEditor& editor, std::uint16_t k);
  Reply in_marking(screen::TextEditor& editor, std::uint16_t k);
  Reply in_end_marked(screen::TextEditor& editor, std::uint16_t k);

  // Ends the command: the entry characters leave the text, the status line
  // is blanked.
  void end(screen::TextEditor& editor);
  void remove_entry_characters(screen::TextEditor& editor);
  bool type_entry(screen::TextEditor& editor, char c);
  bool add_to_list(screen::TextEditor& editor, char c);
  Reply insert_now(screen::TextEditor& editor);
  Reply save_now(screen::TextEditor& editor);
  void save_scrap(screen::TextEditor& editor);
  int browse_from_field(screen::TextEditor& editor, bool scraps);

  void show_status(bool scraps);
  void blank_status();
  void show_saved(const char* format, int result);

  void save_group(const FieldPlace& place);
  void insert_group(const FieldPlace& place);
  BrowserRequest request_for(const FieldPlace& place, bool scraps, bool usable);

  screen::Screen& screen_;
  screen::TextEditor& editor_;
  form::FormDefinition& form_;
  form::HeaderNumbers& header_;
  DocumentHost& host_;
  const platform::EnvironmentBlock& block_;
  DocumentFiles files_;
  DocumentBrowser browser_;

  State state_ = State::kIdle;
  bool scraps_ = false;  // the command works on the scrap file
  bool saves_ = false;   // ... and saves (else it inserts)
  int entry_count_ = 0;  // characters the command has put into the text
  NumberList list_;
  Pending pending_ = Pending::kNone;
  int insert_at_ = 0;  // the editor's cursor when the command ended

  bool documents_usable_ = false;
  bool scraps_usable_ = false;
  std::string claimed_documents_;
  std::string claimed_scraps_;
};

}  // namespace documents
