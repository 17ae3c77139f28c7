/*
 * Shows the documents of a library a page at a time in a window placed clear of the field being
 * edited, and returns the number the user typed. The layout functions turn field shapes into text
 * slots, browser_window() turns a layout into screen rows, and run() loops over drawing, reading a
 * key and acting on it. Document numbers count from 1, and the typed list serves choosing, viewing
 * and deleting alike. Deleting, renumbering and sorting each take the library's change lock before
 * they load it, and give up when it was not read whole, so that a partial copy is not written
 * back.
 */
#include "documents/document_browser.h"

#include <algorithm>
#include <cstdio>

#include "documents/pageout.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/text_editor.h"

namespace ascii = platform::ascii;

namespace documents {

namespace {

using namespace screen::key;

constexpr int kColourNumber = 1;
constexpr int kColourFound = 2;
constexpr int kColourPrompt = 5;
constexpr int kColourText = 7;
constexpr int kWindowColour = screen::kColourBackground;

constexpr int kMostShownLines = 21;  // what one text area of the editor can show (eleven zones)
constexpr int kWrapWidth = 65;

constexpr std::string_view kInputLabel = "Enter Document Number:";
constexpr int kInputLabelOffset = 2;
constexpr int kInputListOffset = 25;
// Offsets count from the window's left frame. "%3d:" fills offsets 2 to 5, so a location's text
// follows after the colon at once and other texts after one blank.
constexpr int kNumberOffset = 2;
constexpr int kTextOffset = 7;
constexpr int kLocationTextOffset = 6;

constexpr int kFindTop = 10, kFindLeft = 10, kFindBottom = 12, kFindRight = 69;
// The 40 input cells run from column 29 to 68, right up to the frame at 69.
constexpr int kFindRow = 11, kFindLabelColumn = 12, kFindInputColumn = 29, kFindLength = 40;

// The range must hold digits alone. An empty range, as after a trailing comma, gives 0, and the
// early return keeps a long run of digits from overflowing v.
int number_at(std::string_view text, std::size_t from, std::size_t to) {
  long v = 0;
  for (std::size_t i = from; i < to; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > 100000) return 100000;  // far past any document number
  }
  return static_cast<int>(v);
}

// The first non-NUL byte of the document at the offset (its 1Ah for a blank one).
std::size_t first_character(std::string_view image, std::size_t offset) {
  std::size_t p = offset;
  while (p < image.size() && image[p] == '\0') ++p;
  return p;
}

// strnicmp: at most n characters, stopping at a NUL in both; the PC's
// accented letters count in either case too.
int compare_ignoring_case(std::string_view a, std::string_view b, int n) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    // A text that has ended reads as NUL, so the shorter of two texts with the same start comes
    // first: "AB" against "ABC" gives 0 - 'C', a negative result.
    const int ca = i < a.size() ? platform::pc_upper(static_cast<std::uint8_t>(a[i])) : 0;
    const int cb = i < b.size() ? platform::pc_upper(static_cast<std::uint8_t>(b[i])) : 0;
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

StringSlot wrapped_slot(int row, int rows, int line_width, int capacity) {
  return StringSlot{row, rows, line_width, capacity, true};
}

}  // namespace

// ---- the number list ------------------------------------------------------

bool NumberList::add(char c) {
  if (!(ascii::is_digit(c) || c == ',') || static_cast<int>(text_.size()) >= kLongest) return false;
  // The character is added first and the last number tested afterwards, since that is the one it
  // can have changed. A number above kMostDocuments loses the digit again, and a comma starts a
  // new number that reads as 0.
  text_ += c;
  const auto comma = text_.find_last_of(',');
  const std::size_t from = comma == std::string::npos ? 0 : comma + 1;
  if (number_at(text_, from, text_.size()) > kMostDocuments) {
    text_.pop_back();
    return false;
  }
  // The chosen document is the first number of the list: "12,5" gives 12. Without a comma find()
  // returns npos, the largest value, so min() picks the end of the text.
  chosen_ = number_at(text_, 0, std::min(text_.find(','), text_.size()));
  return true;
}

bool NumberList::remove_last() {
  if (text_.empty()) return false;
  text_.pop_back();
  chosen_ = number_at(text_, 0, std::min(text_.find(','), text_.size()));
  return true;
}

void NumberList::clear() {
  text_.clear();
  chosen_ = 0;
}

// Empty places in the list come out as 0: "3,,5" gives 3, 0, 5 and "3," gives 3, 0. Callers have
// to pass over the zeros.
std::vector<int> NumberList::numbers() const {
  std::vector<int> out;
  if (text_.empty()) return out;
  std::size_t from = 0;
  for (;;) {
    const auto comma = text_.find(',', from);
    const std::size_t to = comma == std::string::npos ? text_.size() : comma;
    out.push_back(number_at(text_, from, to));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out;
}

// ---- layouts ----------------------------------------------------------------

EntryLayout scrap_layout() {
  EntryLayout l;
  l.width = 62;
  // Two rows of 48 hold the 96 characters; the third row stays blank between entries.
  l.rows = 3;
  l.slots.push_back(wrapped_slot(0, 2, 48, 96));
  return l;
}

EntryLayout location_layout() {
  EntryLayout l;
  l.width = 68;
  l.rows = 1;
  // A location has no slots: this flag makes draw_entry() format the strings in columns and
  // browser_window() add two rows for the headings.
  l.location = true;
  return l;
}

// Gives an entry the shape of the fields it would fill. A single field sets the window's width by
// itself, while several are stacked as slots from row 0 down, each starting where the one before
// ends.
EntryLayout group_layout(const std::vector<FieldShape>& fields) {
  EntryLayout l;
  if (fields.empty()) {
    // No field to follow: one plain line as wide as the window allows.
    l.width = 79;
    l.slots.push_back(StringSlot{0, 1, 70, 70, false});
    return l;
  }
  if (fields.size() == 1) {
    const FieldShape& f = fields.front();
    if (f.text && f.line_width > 0) {
      int width = std::max(f.first_part, f.line_width) + 14;
      int line = f.line_width;
      // A line too wide for the window is wrapped again at 65, which with the 14 extra columns
      // makes exactly 79.
      if (width > 79) {
        width = 79;
        line = kWrapWidth;
      }
      l.width = width;
      // One row more than full lines need: 130 characters at 65 to a line get 130 / 65 + 1 = 3
      // rows.
      l.rows = f.length / line + 1;
      l.slots.push_back(wrapped_slot(0, l.rows, line, f.length));
    } else if (f.length >= 66) {
      l.width = kWrapWidth + 14;
      l.rows = f.length / kWrapWidth + 1;
      l.slots.push_back(wrapped_slot(0, l.rows, kWrapWidth, f.length));
    } else {
      // Seven columns before the text, then a blank and the right frame after it, make up the 9.
      l.width = f.length + 9;
      l.slots.push_back(StringSlot{0, 1, f.length, f.length, false});
    }
    l.width = std::max(l.width, 40);
    return l;
  }
  int widest = 0;
  int row = 0;
  for (const FieldShape& f : fields) {
    if (f.text && f.line_width > 0) {
      widest = std::max(widest, std::min(f.line_width + 5, 70));
      const bool wide = f.line_width > 70;
      const int line = wide ? kWrapWidth : f.line_width;
      // Fields that keep their own line width get no spare row here: 200 characters at 50 make 4
      // rows. Rewrapped ones do: 240 characters at 65 make 3 + 1 = 4. A field shorter than one
      // line would come to 0 rows, so it is raised to 1.
      const int rows = std::max(1, wide ? f.length / kWrapWidth + 1 : f.length / f.line_width);
      l.slots.push_back(wrapped_slot(row, rows, line, f.length));
      row += rows;
    } else if (f.length >= 71) {
      // Two rows of half the length plus 5 leave some slack for wrapping: 80 characters get two
      // rows of 45, which is 90 cells.
      const int line = f.length / 2 + 5;
      widest = std::max(widest, line);
      l.slots.push_back(wrapped_slot(row, 2, line, f.length));
      row += 2;
    } else {
      widest = std::max(widest, f.length);
      l.slots.push_back(StringSlot{row, 1, f.length, f.length, false});
      row += 1;
    }
  }
  // The extra row separates one entry from the next.
  l.rows = row + 1;
  l.width = std::clamp(widest + 9, 40, 80);
  return l;
}

// Places the window below the field or above it and fits as many whole entries as the room allows.
// With the field on row 10 and entries of 3 rows, the window may start at row 11; 13 rows less the
// 4 fixed ones leave 9, so 3 entries fit, the window covers rows 11 to 23, entries start at row 13
// and the input row is 22.
BrowserWindow browser_window(const EntryLayout& layout, int field_row) {
  BrowserWindow w;
  const int width = std::clamp(layout.width, 40, 80);
  w.left = (80 - width) / 2;
  w.right = w.left + width - 1;
  const int headings = layout.location ? 2 : 0;
  // Frame, title, input row and frame around the entries; rows 1 to 23 (the
  // field code stays on row 0, the status line on row 24).
  const int fixed = 4 + headings;
  constexpr int kHighest = 1, kLowest = 23;
  const int below_top = std::max(kHighest, field_row + 1);
  const int above_bottom = std::min(kLowest, field_row - 1);
  const int room_below = kLowest - below_top + 1 - fixed;
  const int room_above = above_bottom - kHighest + 1 - fixed;
  bool below = field_row < 13;  // from row 13 on the window goes above the field
  int room = below ? room_below : room_above;
  const int other = below ? room_above : room_below;
  if (room < layout.rows && other > room) {
    below = !below;
    room = other;
  }
  int top_limit = below ? below_top : kHighest;
  int bottom_limit = below ? kLowest : above_bottom;
  if (room < layout.rows) {
    // Not even one entry fits beside the field: the window takes the screen.
    top_limit = kHighest;
    bottom_limit = kLowest;
    room = kLowest - kHighest + 1 - fixed;
  }
  // An entry taller than the room is cut to it; draw_entry() uses this count to drop the rows that
  // do not fit.
  w.entry_rows = std::min(layout.rows, room);
  // At least one entry makes a page, even a cut one. run() divides by this number, so it must not
  // be 0.
  w.per_page = std::max(1, room / std::max(1, layout.rows));
  const int height = fixed + (w.per_page == 1 ? w.entry_rows : w.per_page * layout.rows);
  // The window keeps to the edge nearest the field: it grows down from its top limit when below
  // and up from its bottom limit when above.
  if (below) {
    w.top = top_limit;
    w.bottom = w.top + height - 1;
  } else {
    w.bottom = bottom_limit;
    w.top = w.bottom - height + 1;
  }
  w.first_entry_row = w.top + 2 + headings;
  w.input_row = w.bottom - 1;
  return w;
}

// ---- the browser --------------------------------------------------------------

DocumentBrowser::DocumentBrowser(screen::Screen& screen, screen::TextEditor& editor, DocumentFiles& files,
                                 const platform::EnvironmentBlock& block)
    : screen_(screen), editor_(editor), files_(files), block_(block) {}

// Plain slots are cut to their width and written directly. Wrapped ones go through the text
// editor, so that lines break here as they do in a field; the editor is left set to this area
// afterwards.
void DocumentBrowser::draw_slot(const StringSlot& slot, int rows, int row, int column, std::string_view s) {
  if (!slot.wrapped) {
    screen_.write_text(row, column, s.substr(0, static_cast<std::size_t>(std::max(0, slot.line_width))), kColourText);
    return;
  }
  const int lines = std::min({rows, slot.rows, kMostShownLines});
  // The text is limited to what the visible lines can hold, so an entry cut by the window does not
  // run over the rows below. A slot of 96 with one line of 48 left shows 48 characters.
  const int capacity = std::min(slot.capacity, lines * slot.line_width);
  if (lines <= 0 || capacity <= 0) return;
  screen::TextArea a{};
  a.capacity = static_cast<std::int16_t>(capacity);
  a.row = static_cast<std::uint8_t>(row);
  a.column = static_cast<std::uint8_t>(column);
  a.first_length = static_cast<std::int16_t>(std::min(slot.line_width, capacity));
  a.first_part = a.first_length;
  a.reserved_byte = static_cast<std::uint8_t>(row + 1);
  a.continuation_column = static_cast<std::uint8_t>(column);
  a.continuation_width = static_cast<std::int16_t>(slot.line_width);
  editor_.SCREEN_CONVERT(a);
  editor_.clear_display();
  editor_.INIT_TEXT(s.substr(0, static_cast<std::size_t>(capacity)));
}

void DocumentBrowser::draw_entry(const BrowserRequest& request, const BrowserWindow& w, int row, int number,
                                 bool found, const Document& d) {
  screen_.write_format(row, w.left + kNumberOffset, found ? kColourFound : kColourNumber, "%3d:", number);
  if (request.layout.location) {
    auto field = [&](std::size_t i) { return i < d.size() ? d[i].c_str() : ""; };
    // Each width both pads and cuts, which keeps the strings under the headings that draw()
    // writes: 20 + 1 = 21 for the county, 21 + 17 + 1 = 39 for the state and 39 + 7 + 1 = 47 for
    // the zip.
    screen_.write_format(row, w.left + kLocationTextOffset, kColourText, "%-20.20s %-17.17s %-7.7s %-14.14s", field(0),
                         field(1), field(2), field(3));
    return;
  }
  const auto& slots = request.layout.slots;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const int rows_left = w.entry_rows - slots[i].row;
    // Slots are stored from the top down, so once one starts past the visible rows the rest do
    // too.
    if (rows_left <= 0) break;
    draw_slot(slots[i], rows_left, row + slots[i].row, w.left + kTextOffset, i < d.size() ? d[i] : std::string());
  }
}

void DocumentBrowser::show_input(const BrowserWindow& w, const NumberList& list) {
  const int width = w.right - w.left - kInputListOffset;
  screen_.write_text(w.input_row, w.left + kInputLabelOffset, kInputLabel, kColourPrompt);
  // Blanks the row up to the frame first; otherwise a list shortened by Backspace would leave its
  // old last digit on the screen.
  screen_.write_text(w.input_row, w.left + kInputListOffset, std::string(static_cast<std::size_t>(width), ' '),
                     kWindowColour);
  screen_.write_text(w.input_row, w.left + kInputListOffset, list.text(), kColourText);
  screen_.move_cursor(w.input_row, w.left + kInputListOffset + static_cast<int>(list.text().size()));
}

void DocumentBrowser::draw(const BrowserRequest& request, const BrowserWindow& w, int count, int first, int found,
                           const NumberList& list) {
  char title[64];
  if (request.scraps)
    std::snprintf(title, sizeof title, "VIEW SCRAPS, %d Available", count);
  else
    std::snprintf(title, sizeof title, "VIEW DOCUMENTS (%s), %d Available", request.field_code.c_str(), count);
  screen_.framed_window(w.left, w.top, w.right, w.bottom, title, kWindowColour);
  if (request.layout.location) {
    const int c = w.left + kLocationTextOffset;
    const int row = w.first_entry_row - 2;
    screen_.write_text(row, c, "City", kColourNumber);
    screen_.write_text(row, c + 21, "County", kColourNumber);
    screen_.write_text(row, c + 39, "State", kColourNumber);
    screen_.write_text(row, c + 47, "Zip", kColourNumber);
    screen_.write_text(row + 1, c, "----", kColourNumber);
    screen_.write_text(row + 1, c + 21, "------", kColourNumber);
    screen_.write_text(row + 1, c + 39, "-----", kColourNumber);
    screen_.write_text(row + 1, c + 47, "---", kColourNumber);
  }
  // The library is asked for at each drawing, so a page shows the outcome of a deletion or a sort
  // just made. If it cannot be read, the entries still appear with their numbers but without text.
  const Library lib = files_.load(request.path);
  for (int i = 0; i < w.per_page && first + i <= count; ++i) {
    const int number = first + i;
    Document d;
    if (lib.status == Library::Status::kRead)
      if (const auto at = locate_document(lib.image, number - 1)) d = parse_document(lib.image, *at);
    draw_entry(request, w, w.first_entry_row + i * request.layout.rows, number, number == found, d);
  }
  show_input(w, list);
}

// Puts the question over the input row, which the next draw() fills again. The cursor rests on the
// question's last character, the suggested N, and Enter counts as no just like N.
bool DocumentBrowser::ask(const BrowserWindow& w, std::string_view question) {
  const int width = w.right - w.left - 1;
  screen_.write_text(w.input_row, w.left + 1, std::string(static_cast<std::size_t>(width), ' '), kWindowColour);
  screen_.write_text(w.input_row, w.left + kInputLabelOffset, question, kColourPrompt);
  screen_.move_cursor(w.input_row, w.left + kInputLabelOffset + static_cast<int>(question.size()) - 1);
  return screen_.keys().key_from_set("YN\r", true) == 'Y';
}

void DocumentBrowser::no_documents() {
  constexpr int top = 9, left = 20, bottom = 14, right = 59;
  // The saved area reaches one row and one column past the frame, and the restore has to name the
  // same area.
  screen_.save_window(top, left, bottom + 1, right + 1);
  screen_.framed_window(left, top, right, bottom, "", kWindowColour);
  screen_.write_text(11, 28, "No documents available.", screen::kColourMessage);
  screen_.write_text(12, 29, "Press any key to exit", screen::kColourMessage);
  screen_.move_cursor(12, 50);
  screen_.keys().get_key();
  screen_.restore_window(top, left, bottom + 1, right + 1);
}

// Saves what the box covers, so every open_box() needs its close_box() on each way out of the
// caller.
void DocumentBrowser::open_box(std::string_view text) {
  screen_.save_window(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight);
  screen_.clear_window(screen::kColourMessage, kBoxTop, kBoxLeft, kBoxBottom, kBoxRight);
  screen_.draw_box(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight);
  screen_.write_text(kBoxTextRow, kBoxTextColumn, text, screen::kColourMessage);
}

void DocumentBrowser::close_box() { screen_.restore_window(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight); }

std::optional<std::string> DocumentBrowser::ask_find_string() {
  screen_.save_window(kFindTop, kFindLeft, kFindBottom, kFindRight);
  screen_.clear_window(kWindowColour, kFindTop, kFindLeft, kFindBottom, kFindRight);
  screen_.draw_box(kFindTop, kFindLeft, kFindBottom, kFindRight);
  screen_.write_text(kFindRow, kFindLabelColumn, "Doc Find String:", kColourPrompt);
  editor_.SCREEN_CONVERT(screen::TextArea::one_line(kFindRow, kFindInputColumn, kFindLength));
  editor_.clear_display();
  editor_.INIT_TEXT("");
  // Switches capitals off again when its scope ends, also if edit() throws, so that the shared
  // editor does not keep them for the next field.
  struct Capitals {
    screen::TextEditor& editor;
    explicit Capitals(screen::TextEditor& e) : editor(e) { editor.set_upper_case(true); }
    ~Capitals() { editor.set_upper_case(false); }
  };
  std::string typed;
  {
    const Capitals capitals(editor_);
    editor_.set_takes_pc_characters(true);
    typed = editor_.edit(0, true);
  }
  // The key that ended the editing is still waiting to be read. Anything but Enter gives no value,
  // which differs from Enter on an empty line, an empty string.
  const std::uint16_t ending = screen_.keys().get_key();
  screen_.restore_window(kFindTop, kFindLeft, kFindBottom, kFindRight);
  if (ending != kEnter) return std::nullopt;
  return platform::pc_upper_text(std::string_view(typed).substr(0, kFindLength));
}

// Looks for the needle in the documents after number `after`, ignoring case, and returns the first
// number that holds it, or 0. It does not wrap round to the top; run() does that by passing 0 next
// time.
int DocumentBrowser::find(std::string_view path, std::string_view needle, int after, bool show_progress) {
  if (needle.empty()) return 0;
  const Library lib = files_.load(path);
  if (lib.status != Library::Status::kRead) return 0;
  const std::string wanted = platform::pc_upper_text(needle);
  if (show_progress) {
    screen_.save_window(kFindTop, kFindLeft, kFindBottom, kFindRight);
    screen_.clear_window(kWindowColour, kFindTop, kFindLeft, kFindBottom, kFindRight);
    screen_.draw_box(kFindTop, kFindLeft, kFindBottom, kFindRight);
    screen_.write_text(kFindRow, kFindLabelColumn, "Searching...(   )", screen::kColourMessage);
  }
  int hit = 0;
  // locate_document() counts from 0, so `after` is already the index of document after + 1.
  auto at = locate_document(lib.image, after);
  for (int n = after + 1; n <= lib.count && at; ++n) {
    if (show_progress) screen_.write_format(kFindRow, kFindLabelColumn + 13, screen::kColourMessage, "%3d", n);
    bool contains = false;
    // Strings are searched one by one, so a match cannot run from one string into the next.
    for (const auto& s : parse_document(lib.image, *at))
      if (platform::pc_upper_text(s).find(wanted) != std::string::npos) contains = true;
    if (contains) {
      hit = n;
      break;
    }
    const std::size_t size = document_size(lib.image, *at);
    // A size of 0 would keep the walk on the same document, so it ends the search.
    if (size == 0) break;
    at = *at + size;
  }
  if (show_progress) screen_.restore_window(kFindTop, kFindLeft, kFindBottom, kFindRight);
  return hit;
}

// Puts an empty document in the place of each listed one instead of closing the gap. The other
// numbers therefore stay valid while the list is worked through; renumber() closes the gaps later.
void DocumentBrowser::delete_listed(std::string_view path, const NumberList& list) {
  const auto lock = files_.change(path);
  if (!lock) return;
  const Library lib = files_.load(path);
  if (!files_.read_whole(lib, path)) return;
  const int count = lib.status == Library::Status::kRead ? lib.count : 0;
  for (int n : list.numbers())
    if (n >= 1 && n <= count) files_.write_doc(path, deleted_document(), n);
}

// Writes the library back without its blank documents, so those behind them move up. With
// documents 1 to 4 and number 2 deleted, 3 and 4 become 2 and 3.
bool DocumentBrowser::renumber(std::string_view path) {
  const auto lock = files_.change(path);
  if (!lock) return false;
  const Library lib = files_.load(path);
  if (!files_.read_whole(lib, path)) return false;
  if (lib.status != Library::Status::kRead) {
    screen::Keys::beep();
    return false;
  }
  open_box("Renumbering, Please wait...(    )");
  const StoredDocuments stored = stored_documents(lib);
  std::vector<std::string> kept;
  int n = 0;
  for (const std::string& bytes : stored.documents) {
    ++n;
    // A document is blank when its first byte other than NUL is its last one, the end mark. The
    // length is given to string_view because "\0" alone would make an empty view.
    if (bytes.find_first_not_of(std::string_view("\0", 1)) != bytes.size() - 1) {
      screen_.write_format(kBoxTextRow, 51, screen::kColourMessage, "%4d", n);
      kept.push_back(bytes);
    }
  }
  const bool ok = files_.store(path, kept, stored.rest);
  close_box();
  if (!ok) screen::Keys::beep();
  return ok;
}

// Sorts in two passes, by first character and then by text among equal first characters, and
// stores the result. Blank documents are left out, so this renumbers the library as well.
bool DocumentBrowser::alphabetize(std::string_view path, int compare_width) {
  const auto lock = files_.change(path);
  if (!lock) return false;
  const Library lib = files_.load(path);
  if (!files_.read_whole(lib, path)) return false;
  open_box("Alphabetizing, Please wait...(    )");
  int error = 0;
  switch (lib.status) {
    case Library::Status::kCannotOpen: error = 4; break;
    case Library::Status::kShortHeader: error = 3; break;
    case Library::Status::kBadVersion: error = 2; break;
    case Library::Status::kRead: break;
  }
  if (error != 0) {
    screen_.write_format(kBoxTextRow, kBoxTextColumn, screen::kColourMessage, "Alphabetizing, Error.........(%4d)",
                         error);
    screen::Keys::beep();
    screen_.keys().get_key();
    close_box();
    return false;
  }

  struct Entry {
    std::string_view text;  // the document from its first character that is not NUL
    int key;                // that character, upper-cased (1Ah for a blank document)
    const std::string* bytes;
  };
  // The entries point into these strings, so stored has to live until the sorted copies are made.
  const StoredDocuments stored = stored_documents(lib);
  std::vector<Entry> entries;
  int n = 0;
  for (const std::string& bytes : stored.documents) {
    // Leading NULs are passed over for comparing, so a document with empty first strings sorts by
    // its first one with text. Its bytes are stored with the NULs in place.
    const std::string_view text = std::string_view(bytes).substr(first_character(bytes, 0));
    entries.push_back({text, platform::pc_upper(static_cast<std::uint8_t>(text.front())), &bytes});
    screen_.write_format(kBoxTextRow, 53, screen::kColourMessage, "%4d", ++n);
  }
  const std::size_t count = entries.size();
  // Exchanges entries by first character alone; afterwards equal characters stand together, which
  // the second pass relies on when it stops at the first different key.
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j)
      if (entries[j].key < entries[i].key) std::swap(entries[i], entries[j]);
  // One character more than compare_width is compared. Texts alike that far count as equal, and
  // their order among themselves may change, since an exchange sort does not keep it.
  const int length = compare_width + 1;
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count && entries[j].key == entries[i].key; ++j)
      if (compare_ignoring_case(entries[i].text, entries[j].text, length) > 0) std::swap(entries[i], entries[j]);

  std::vector<std::string> sorted;
  for (const Entry& e : entries)
    if (e.text.front() != kDocumentEnd) sorted.push_back(*e.bytes);
  const bool ok = files_.store(path, sorted, stored.rest);
  close_box();
  if (!ok) screen::Keys::beep();
  return ok;
}

// Returns the first number typed when Enter ends the loop, and 0 for Esc, an empty list or a
// library without documents. The list stays with the caller, who can read the further numbers from
// it after Enter.
int DocumentBrowser::run(const BrowserRequest& request, NumberList& list) {
  list.clear();
  int count = files_.count(request.path);
  if (count == 0) {
    no_documents();
    return 0;
  }
  const BrowserWindow w = browser_window(request.layout, request.field_row);
  // One row and column more than the window are saved, as far as the screen of 25 by 80 reaches.
  const int save_bottom = std::min(w.bottom + 1, 24);
  const int save_right = std::min(w.right + 1, 79);
  screen_.save_window(w.top, w.left, save_bottom, save_right);
  int page = 0;
  int found = 0;
  std::string needle;
  // Pages count from 0: 7 documents at 3 to a page give 6 / 3 = 2 as the last. It reads count
  // afresh at each call, so it holds after a renumbering too.
  auto last_page = [&] { return (count - 1) / w.per_page; };
  int result = 0;
  for (bool done = false; !done;) {
    // Renumbering or sorting can remove the last documents while the window is open, so this is
    // tested on every pass, before a page is worked out.
    if (count == 0) {
      no_documents();
      list.clear();
      break;
    }
    page = std::clamp(page, 0, last_page());
    draw(request, w, count, page * w.per_page + 1, found, list);
    std::uint16_t k = screen_.keys().get_input();
    // The wheel turns the pages; a click is nothing here.
    if (k == kWheelUp) k = kPgUp;
    if (k == kWheelDown) k = kPgDn;
    if (k == kClick) continue;
    const std::uint16_t letter = ascii::upper(k);
    auto search = [&] {
      // The search goes on after the last hit, for a new string as well as for N. A hit on
      // document 7 with 3 to a page turns to page (7 - 1) / 3 = 2.
      const int hit = find(request.path, needle, found, true);
      if (hit == 0) {
        // At the end of the library: the next search starts at the top again.
        found = 0;
        screen::Keys::beep();
        return;
      }
      found = hit;
      page = (hit - 1) / w.per_page;
      list.clear();
    };
    switch (letter) {
      case kUp:
      case kPgUp:
      case kF5:
      case ctrl('E'):
        if (page > 0) --page;
        break;
      case kDown:
      case kPgDn:
      case kF9:
      case ctrl('X'):
        if (page < last_page()) ++page;
        break;
      case kHome:
        page = 0;
        break;
      case kEnd:
        page = last_page();
        break;
      case kBackspace:
        if (!list.remove_last()) screen::Keys::beep();
        break;
      case kEnter:
        result = list.chosen();
        done = true;
        break;
      case kEsc:
        result = 0;
        done = true;
        break;
      case 'V':
        if (list.chosen() >= 1 && list.chosen() <= count)
          page = (list.chosen() - 1) / w.per_page;
        else
          screen::Keys::beep();
        list.clear();
        break;
      case kDel:
      case ctrl('G'):
        // Deleting writes the library: only while this station holds it.
        if (request.usable)
          delete_listed(request.path, list);
        else
          screen::Keys::beep();
        list.clear();
        break;
      case 'F':
        // Esc keeps the string searched before, for N.
        if (auto typed = ask_find_string()) {
          needle = std::move(*typed);
          // Enter on an empty line replaces the string with nothing, so N only beeps until another
          // is typed.
          if (!needle.empty()) search();
        }
        break;
      case 'N':
        if (needle.empty())
          screen::Keys::beep();
        else
          search();
        break;
      case 'R':
      case 'A': {
        if (!request.usable) {
          screen::Keys::beep();
          break;
        }
        const bool sort = letter == 'A';
        if (ask(w, sort ? "Alphabetize Documents <Y/N>? N" : "Renumber Documents <Y/N>? N")) {
          if (sort)
            alphabetize(request.path, request.compare_width);
          else
            renumber(request.path);
          // Documents may have gone or changed places, so the count is read again, and the page,
          // the last hit and the typed numbers, which go by the old numbering, are dropped.
          count = files_.count(request.path);
          page = 0;
          found = 0;
          list.clear();
        }
        break;
      }
      case kAltP:
        print_with_pageout(screen_, request.path, block_);
        break;
      case kAltH:
        screen_.show_help_pages(help_file_, 3);
        break;
      default:
        // A digit or comma that the list refuses, because it is full or the number too large,
        // falls through to the beep like an unknown key.
        if ((ascii::is_digit(k) || k == ',') && list.add(static_cast<char>(k))) break;
        screen::Keys::beep();
        break;
    }
  }
  screen_.restore_window(w.top, w.left, save_bottom, save_right);
  return result;
}

}  // namespace documents
