#pragma once
// The document browser: a window that lists a library page by page. The
// user types document numbers (a list separated by commas), pages through
// the library, views the page of a number, finds a text, deletes the listed
// documents, renumbers and alphabetizes the library, and prints it through
// the document printer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document_file.h"

namespace platform {
class EnvironmentBlock;
}
namespace screen {
class Screen;
class TextEditor;
}  // namespace screen

namespace documents {

// The document-number list: up to 40 digits and commas, each number at most
// 512. Its first number is the chosen number, which also takes the special
// values -1 (append a new document) and -2 (the browser was left without a
// choice).
class NumberList {
 public:
  static constexpr int kLongest = 40;

  // Appends a digit or a comma; refused (false) when the list is full, the
  // character is neither, or the number it completes would exceed 512.
  bool add(char c);
  // Removes the last character; false when the list is empty.
  bool remove_last();
  void clear();

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  int chosen() const { return chosen_; }
  void set_chosen(int n) { chosen_ = n; }
  // The numbers in the order typed (an empty place between commas is 0).
  std::vector<int> numbers() const;

 private:
  std::string text_;
  int chosen_ = 0;
};

// How one field of a group shows in the browser: a text field (a text area
// of several lines) or a plain field of one line.
struct FieldShape {
  bool text = false;
  int length = 0;      // the field's width; the capacity of a text field
  int line_width = 0;  // text field: the width of its continuation lines
  int first_part = 0;  // text field: the cells of its first line
};

// Where one string of a document shows inside an entry.
struct StringSlot {
  int row = 0;  // rows below the entry's first row
  int rows = 1;
  int line_width = 0;
  int capacity = 0;
  bool wrapped = false;  // drawn as a text area of several lines
};

// The layout of one entry: the window width it needs, its rows, and a slot
// per string.
struct EntryLayout {
  int width = 40;
  int rows = 1;
  bool location = false;  // "City County State Zip" columns under headings
  std::vector<StringSlot> slots;
};

EntryLayout scrap_layout();
EntryLayout location_layout();
// A field group of one or more fields.
EntryLayout group_layout(const std::vector<FieldShape>& fields);

// The browser window for an entry layout and the screen row of the field:
// centred, at least 40 columns, below the field when it stands on rows 0 to
// 13, else above it, as many entries as fit and no taller.
struct BrowserWindow {
  int top = 0, left = 0, bottom = 0, right = 0;
  int per_page = 1;
  int first_entry_row = 0;
  int entry_rows = 1;  // rows one entry gets (fewer than its layout's when the screen is too small)
  int input_row = 0;
};
BrowserWindow browser_window(const EntryLayout& layout, int field_row);

// What the browser is opened on.
struct BrowserRequest {
  std::string path;        // the library's full DOS path
  bool scraps = false;     // the scrap file
  bool usable = false;     // held by this station: delete, renumber and sort allowed
  std::string field_code;  // shown in the title of a document library
  EntryLayout layout;
  int field_row = 0;
  int compare_width = 0;  // the current field's width: how much of a text sorting compares
};

class DocumentBrowser {
 public:
  // Where the progress boxes of the passes stand.
  static constexpr int kBoxTop = 10, kBoxLeft = 19, kBoxBottom = 14, kBoxRight = 59;
  static constexpr int kBoxTextRow = 12, kBoxTextColumn = 23;

  // block: the program table entry of the print program (Alt-P).
  DocumentBrowser(screen::Screen& screen, screen::TextEditor& editor, DocumentFiles& files,
                  const platform::EnvironmentBlock& block);

  void set_help_file(std::string dos_path) { help_file_ = std::move(dos_path); }

  // Runs the browser; returns the chosen number (the first number typed, 0
  // for none or Esc). The typed list stays in the list. The browser draws
  // its entries with the text field editor: its edit buffer and layout are
  // the browser's afterwards, and the caller loads them again.
  int run(const BrowserRequest& request, NumberList& list);

  // The passes, also run by the browser's keys. Each keeps every document
  // the browser lists (a last one cut short before its 1Ah included, see
  // stored_documents) and what the file holds after them; a library that
  // is there but cannot be read whole is left as it is, with
  // "A-1-3.OWD cannot be read: ..." shown.
  // Copies every document that is not blank, in order, into a new library
  // that replaces the old one (deleted when nothing remains).
  bool renumber(std::string_view path);
  // Sorts the documents by their first character (upper-cased), then
  // within one character by their text (case-insensitively, as far as
  // compare_width + 1 bytes), leaving blank documents out. False (after
  // "Alphabetizing, Error...") when the library is missing or not one.
  bool alphabetize(std::string_view path, int compare_width);
  // Replaces every listed document that exists by four empty strings.
  void delete_listed(std::string_view path, const NumberList& list);
  // The first document after `after` whose strings contain the upper-cased
  // needle (upper-casing them too); 0 when none does.
  int find(std::string_view path, std::string_view needle, int after, bool show_progress);

 private:
  void draw(const BrowserRequest& request, const BrowserWindow& w, int count, int first, int found,
            const NumberList& list);
  void draw_entry(const BrowserRequest& request, const BrowserWindow& w, int row, int number, bool found,
                  const Document& d);
  void draw_slot(const StringSlot& slot, int rows, int row, int column, std::string_view s);
  void show_input(const BrowserWindow& w, const NumberList& list);
  bool ask(const BrowserWindow& w, std::string_view question);
  // The text typed at "Doc Find String:", upper-cased; nullopt after Esc.
  std::optional<std::string> ask_find_string();
  void no_documents();
  void open_box(std::string_view text);
  void close_box();

  screen::Screen& screen_;
  screen::TextEditor& editor_;
  DocumentFiles& files_;
  const platform::EnvironmentBlock& block_;
  std::string help_file_ = "FORM.HLP";
};

}  // namespace documents
