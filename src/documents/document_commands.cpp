/*
 * Turns the F6 keys typed inside a field into commands that save text to, or insert it from,
 * numbered libraries of documents and scraps. Each key passes through key(), a state machine that
 * echoes the command into the field's own text and erases that echo before acting. Scraps are read
 * and written while the edit is still open. Documents cover a whole field group, so the command is
 * left in pending_, the edit is ended, and apply_documents() carries it out on the form's records.
 * Both share list_ for the typed numbers and the usable flags that show_status() sets when a
 * command starts. The addendum has its own entry loop and wraps the inserted text over its lines.
 */
#include "documents/document_commands.h"

#include <algorithm>
#include <cstdio>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/screen.h"

namespace ascii = platform::ascii;

namespace documents {

namespace {

using namespace screen::key;
using Outcome = screen::TextEditorHooks::Outcome;

constexpr int kStatusColour = 6;
constexpr int kLabelColour = 5;
constexpr int kListColour = 7;
constexpr int kNoneColour = screen::kColourMessage;
constexpr std::uint8_t kFrameLine = 196;

// The addendum's list of numbers: 22 columns into the bottom row, over 57.
constexpr int kListOffset = 22;
// A list of at most 40 characters leaves at least 17 of these cells, so the count given to the
// frame-line fill stays positive.
constexpr int kListCells = 57;
constexpr int kLabelOffset = 1;
constexpr int kNoneOffset = 10;

// The longest text the editor keeps while editing.
constexpr int kLongestFieldText = screen::TextEditor::kLongestEdit;

// While a scrap is being marked, these keys go on to the editor and keep the command alive;
// another key, Alt-F6 aside, cancels the marking.
bool is_movement(std::uint16_t k) {
  switch (k) {
    case kF5:
    case kF7:
    case kF8:
    case kF9:
    case kUp:
    case kDown:
    case kLeft:
    case kRight:
    case kCtrlLeft:
    case kCtrlRight:
    case ctrl('A'):
    case ctrl('D'):
    case ctrl('E'):
    case ctrl('F'):
    case ctrl('S'):
    case ctrl('X'):
      return true;
    default:
      return false;
  }
}

screen::TextEditorHooks::Reply handled() { return {Outcome::kHandled, 0}; }
screen::TextEditorHooks::Reply as_usual() { return {Outcome::kAsUsual, 0}; }

struct StatusTexts {
  const char* available;
  const char* none;
  const char* in_use;
};
// Each text is padded to 22 characters, so a new status fully covers the one written before it at
// the same place.
constexpr StatusTexts kDocumentStatus{"Documents available   ", "No documents available", "Documents in use      "};
constexpr StatusTexts kScrapStatus{"Scraps available      ", "No scraps available   ", "Scraps in use         "};

}  // namespace

// The browser keeps references to the screen, the editor, the block and files_, so the objects
// passed in here must outlive this one.
DocumentCommands::DocumentCommands(screen::Screen& screen, screen::TextEditor& editor, form::FormDefinition& form,
                                   form::HeaderNumbers& header, DocumentHost& host,
                                   const platform::EnvironmentBlock& block)
    : screen_(screen),
      editor_(editor),
      form_(form),
      header_(header),
      host_(host),
      block_(block),
      files_(screen),
      browser_(screen, editor, files_, block) {}

// The document path depends on the code of the current field, so the same call can name another
// library once the cursor has moved. The scrap path takes no account of the field.
std::string DocumentCommands::library_path(bool scraps) const {
  return scraps ? scrap_path(block_) : document_path(block_, host_.current_field().code);
}

// ---- the status line ---------------------------------------------------------

void DocumentCommands::show_status(bool scraps) {
  const std::string path = library_path(scraps);
  bool& usable = scraps ? scraps_usable_ : documents_usable_;
  std::string& claimed = scraps ? claimed_scraps_ : claimed_documents_;
  const StatusTexts& texts = scraps ? kScrapStatus : kDocumentStatus;
  // The flag belongs to one path. When the field now leads to another library, the old claim is
  // given back first; otherwise it would stay held with nothing left recording it.
  if (usable && claimed != path) {
    screen::release_file(claimed);
    usable = false;
  }
  const bool exists = platform::dos::exists(path);
  const char* text = texts.in_use;
  // A library already held and present is not claimed a second time, because the test stops before
  // claim_file. A held library that has no file yet is claimed again here.
  if ((usable && exists) || screen::claim_file(path) == 1) {
    text = texts.available;
    usable = true;
  } else if (!exists) {
    // A library that does not exist yet can be started here.
    text = texts.none;
    usable = true;
  } else {
    // Saving is now refused with a beep, but inserting does not look at this flag and still reads
    // the library.
    usable = false;
  }
  // When the library is in use the old path stays in place, which does no harm because readers of
  // it test the flag first.
  if (usable) claimed = path;
  screen_.write_text(kMessageRow, kMessageColumn, text, kStatusColour);
}

void DocumentCommands::blank_status() { screen::blank_message(screen_, kMessageRow, kMessageColumn, kMessageCells); }

// The number shown is one above the result passed in: a result of 4 shows as 5. The format must
// hold exactly one %d, and the text is cut at 31 characters.
void DocumentCommands::show_saved(const char* format, int result) {
  char text[32];
  std::snprintf(text, sizeof text, format, result + 1);
  screen_.write_text(kMessageRow, kMessageColumn, text, kStatusColour);
}

void DocumentCommands::release_documents() {
  if (documents_usable_) screen::release_file(claimed_documents_);
  if (scraps_usable_) screen::release_file(claimed_scraps_);
  documents_usable_ = scraps_usable_ = false;
  claimed_documents_.clear();
  claimed_scraps_.clear();
  if (state_ != State::kIdle) {
    // The field's text has been stored with whatever the command had typed
    // into it; only the marks go.
    editor_.clear_scrap_marks();
    blank_status();
    state_ = State::kIdle;
    entry_count_ = 0;
  }
  // A command still waiting for the edit to end is dropped too; apply_documents would then just
  // beep.
  pending_ = Pending::kNone;
}

// ---- the command as it is typed -------------------------------------------------

bool DocumentCommands::type_entry(screen::TextEditor& editor, char c) {
  // Only characters the editor accepted are counted, since entry_count_ decides how much of the
  // field's text is erased afterwards.
  if (!editor.insert_text(std::string(1, c))) return false;
  ++entry_count_;
  return true;
}

bool DocumentCommands::add_to_list(screen::TextEditor& editor, char c) {
  // The list decides whether the character counts. The echo may be refused by a full edit buffer,
  // and the number is still taken.
  if (!list_.add(c)) return false;
  type_entry(editor, c);
  return true;
}

void DocumentCommands::remove_entry_characters(screen::TextEditor& editor) {
  // This relies on the echo standing directly before the cursor. Movement keys reach the editor
  // only in states where the echo has already been removed, so the cursor cannot wander away from
  // it.
  editor.erase_before_cursor(entry_count_);
  entry_count_ = 0;
}

// The list, the scrap marks and saves_ survive, because save_now, insert_now and save_scrap read
// them after the command has ended. Calling this after a save would blank the "saved as" message.
void DocumentCommands::end(screen::TextEditor& editor) {
  remove_entry_characters(editor);
  blank_status();
  state_ = State::kIdle;
}

// An example: F6, 7, Enter goes from idle through kFirstF6 to kNumbers. The field then shows "~7"
// with entry_count_ 2; Enter erases both characters and inserts document 7. With F6 pressed twice
// first, the same number is where the field group is saved.
screen::TextEditorHooks::Reply DocumentCommands::key(screen::TextEditor& editor, std::uint16_t k) {
  switch (state_) {
    case State::kIdle: return start(editor, k);
    case State::kFirstF6: return after_first(editor, k);
    case State::kSecondF6: return after_second(editor, k);
    case State::kNumbers: return in_numbers(editor, k);
    case State::kScrapMarking: return in_marking(editor, k);
    case State::kScrapEndMarked: return in_end_marked(editor, k);
  }
  return as_usual();
}

screen::TextEditorHooks::Reply DocumentCommands::start(screen::TextEditor& editor, std::uint16_t k) {
  if (k != kF6 && k != kShiftF6 && k != kAltF6) return as_usual();
  list_.clear();
  entry_count_ = 0;
  saves_ = false;
  pending_ = Pending::kNone;
  editor.clear_scrap_marks();
  scraps_ = k != kF6;
  show_status(scraps_);
  // Alt-F6 sets the first mark at once and types no tilde, so there is no echo to erase while the
  // cursor moves.
  if (k == kAltF6) {
    editor.set_scrap_mark(0, editor.cursor_index());
    state_ = State::kScrapMarking;
    return handled();
  }
  type_entry(editor, '~');
  state_ = State::kFirstF6;
  return handled();
}

screen::TextEditorHooks::Reply DocumentCommands::after_first(screen::TextEditor& editor, std::uint16_t k) {
  if (k == kF6) {
    type_entry(editor, '~');
    state_ = State::kSecondF6;
    return handled();
  }
  if (ascii::is_digit(k)) {
    if (add_to_list(editor, static_cast<char>(k)))
      state_ = State::kNumbers;
    else
      end(editor);
    return handled();
  }
  end(editor);
  // The list is still empty here, so insert_now opens the browser to choose from.
  if (k == kEnter) return insert_now(editor);
  return handled();  // any other key ends the command and is dropped
}

screen::TextEditorHooks::Reply DocumentCommands::after_second(screen::TextEditor& editor, std::uint16_t k) {
  // Set before the key is looked at, because a number typed from here on is completed in
  // in_numbers, which reads the flag at Enter to choose between saving and inserting.
  saves_ = true;
  if (k == kF6) {
    // A third F6 asks for a new document at the end of the library. For scraps the choice is kept
    // while the two ends are being marked.
    list_.set_chosen(-1);
    if (!scraps_) {
      end(editor);
      return save_now(editor);
    }
    remove_entry_characters(editor);
    state_ = State::kScrapMarking;
    return handled();
  }
  if (k == kEnter) {
    end(editor);
    return save_now(editor);
  }
  if (ascii::is_digit(k)) {
    if (add_to_list(editor, static_cast<char>(k)))
      state_ = State::kNumbers;
    else
      screen::Keys::beep();
    return handled();
  }
  if (scraps_ && is_movement(k)) {
    // The tildes go before the key is passed on, so the editor moves the cursor through the
    // field's own text.
    remove_entry_characters(editor);
    state_ = State::kScrapMarking;
    return as_usual();
  }
  end(editor);
  return handled();
}

screen::TextEditorHooks::Reply DocumentCommands::in_numbers(screen::TextEditor& editor, std::uint16_t k) {
  if (ascii::is_digit(k) || k == ',') {
    if (!add_to_list(editor, static_cast<char>(k))) screen::Keys::beep();
    return handled();
  }
  // With the list already empty, Backspace falls through to the end of the method and ends the
  // command. After "~7", the first Backspace removes the 7 and the second removes the tilde and
  // leaves.
  if (k == kBackspace && !list_.empty()) {
    list_.remove_last();
    if (entry_count_ > 0) {
      editor.erase_before_cursor(1);
      --entry_count_;
    }
    return handled();
  }
  if (k == kEnter) {
    end(editor);
    return saves_ ? save_now(editor) : insert_now(editor);
  }
  if (scraps_ && is_movement(k)) {
    // Only the echo is erased; the number stays in list_. Shift-F6, F6, 3 and then a movement key
    // starts marking a scrap that will be saved under number 3.
    remove_entry_characters(editor);
    state_ = State::kScrapMarking;
    return as_usual();
  }
  end(editor);
  return handled();
}

screen::TextEditorHooks::Reply DocumentCommands::in_marking(screen::TextEditor& editor, std::uint16_t k) {
  if (is_movement(k)) return as_usual();
  if (k == kAltF6) {
    // Both ends are needed: a command that came here without a mark sets
    // the first one now and waits for the second.
    if (editor.scrap_mark(0) < 0) {
      editor.set_scrap_mark(0, editor.cursor_index());
    } else {
      editor.set_scrap_mark(1, editor.cursor_index());
      state_ = State::kScrapEndMarked;
    }
    return handled();
  }
  // Unlike the states before it, this one hands the cancelling key on to the editor instead of
  // dropping it.
  editor.clear_scrap_marks();
  end(editor);
  return as_usual();
}

screen::TextEditorHooks::Reply DocumentCommands::in_end_marked(screen::TextEditor& editor, std::uint16_t k) {
  if (ascii::is_digit(k)) {
    if (!add_to_list(editor, static_cast<char>(k))) screen::Keys::beep();
    return handled();
  }
  if (k == kEnter) {
    saves_ = true;
    if (list_.empty()) list_.set_chosen(-1);
    // The digits typed after the second mark must leave the text before save_scrap copies from it,
    // or they could end up in the scrap.
    end(editor);
    save_scrap(editor);
    return handled();
  }
  editor.clear_scrap_marks();
  end(editor);
  return as_usual();
}

// ---- what the command does -----------------------------------------------------

screen::TextEditorHooks::Reply DocumentCommands::save_now(screen::TextEditor& editor) {
  if (!scraps_) {
    // save_group reads the form's records, not the edit buffer, so the edit has to end before the
    // group can be saved.
    pending_ = Pending::kSave;
    insert_at_ = editor.cursor_index();
    return {Outcome::kEndEdit, kF6};
  }
  save_scrap(editor);
  return handled();
}

screen::TextEditorHooks::Reply DocumentCommands::insert_now(screen::TextEditor& editor) {
  if (!scraps_) {
    if (list_.empty()) {
      const int chosen = browse_from_field(editor, false);
      // Leaving the browser without a choice becomes -2, which insert_group takes as the sign to
      // change nothing.
      list_.set_chosen(chosen == 0 ? -2 : chosen);
    }
    pending_ = Pending::kInsert;
    insert_at_ = editor.cursor_index();
    return {Outcome::kEndEdit, kF6};
  }
  const int n = list_.empty() ? browse_from_field(editor, true) : list_.chosen();
  // Zero and the special negative values name no stored scrap, so the field stays as it is.
  if (n < 1) return handled();
  const auto scrap = files_.read(library_path(true), n);
  if (!scrap || scrap->empty()) return handled();
  const std::string& s = scrap->front();
  // A scrap goes in while the text fits the edit buffer. Its 1000 bytes
  // hold the text's terminating zero too, so a text of 1000 characters
  // does not fit (the next edit would cut its last one): insert_text takes
  // 999 at most and refuses the scrap whole. What passes the field's
  // capacity is kept unseen, as typed text is.
  if (!editor.insert_text(s)) screen::Keys::beep();
  return handled();
}

void DocumentCommands::save_scrap(screen::TextEditor& editor) {
  int a = editor.scrap_mark(0);
  int b = editor.scrap_mark(1);
  const int size = static_cast<int>(editor.text().size());
  if (!scraps_usable_ || (a < 0 && b < 0) || size == 0) {
    screen::Keys::beep();
    editor.clear_scrap_marks();
    return;
  }
  // A single mark reaches to the cursor.
  if (a < 0) a = editor.cursor_index();
  if (b < 0) b = editor.cursor_index();
  const int low = std::min(a, b);
  // Both ends are inclusive, and a mark behind the last character is pulled back onto it. In a
  // text of 10 characters, marks at 4 and 10 save characters 4 to 9, six in all. Two marks at 10
  // give low 10 and high 9, which is refused below.
  const int high = std::min(std::max(a, b), size - 1);
  editor.clear_scrap_marks();
  if (low > high) {
    screen::Keys::beep();
    return;
  }
  const Document scrap{editor.text().substr(static_cast<std::size_t>(low), static_cast<std::size_t>(high - low + 1))};
  show_saved("<Scrap saved as %d>", files_.write_doc(library_path(true), scrap, list_.chosen()));
}

int DocumentCommands::browse_from_field(screen::TextEditor& editor, bool scraps) {
  // The browser draws with the editor: keep the field's text and cursor.
  const std::string text = editor.text();
  const int cursor = editor.cursor_index();
  const FieldPlace place = host_.current_field();
  const int chosen = browser_.run(request_for(place, scraps, scraps ? scraps_usable_ : documents_usable_), list_);
  // The field's layout is loaded before its text, and the cursor comes last because its index
  // refers to that text.
  editor.SCREEN_CONVERT(host_.text_area(place.page, place.field));
  editor.INIT_TEXT(text);
  editor.move_to(cursor);
  return chosen;
}

// Unlike browse_from_field, this leaves the editor holding the browser's layout and text; a caller
// with an open edit must load its own again.
int DocumentCommands::browse(bool scraps, bool usable) {
  return browser_.run(request_for(host_.current_field(), scraps, usable), list_);
}

BrowserRequest DocumentCommands::request_for(const FieldPlace& place, bool scraps, bool usable) {
  BrowserRequest r;
  r.path = library_path(scraps);
  r.scraps = scraps;
  r.usable = usable;
  r.field_code = place.code;
  if (place.page < 0 || place.page >= form::FormDefinition::page_count()) {
    r.layout = scraps ? scrap_layout() : group_layout({});
    return r;
  }
  const auto fields = form_.fields(place.page);
  const int count = static_cast<int>(fields.size());
  if (place.field >= 0 && place.field < count) {
    const form::FieldRecord& head = fields[static_cast<std::size_t>(place.field)];
    r.field_row = head.value_row;
    r.compare_width = head.width;
  }
  if (scraps) {
    r.layout = scrap_layout();
    return r;
  }
  if (field_group_row(place.letter, place.page_in_section, place.field) == kLocationGroupRow) {
    r.layout = location_layout();
    return r;
  }
  std::vector<FieldShape> shapes;
  const int size = field_group_size(place.letter, place.page_in_section, place.field);
  // The group is cut at the page's last field, and a negative field number yields no shapes at
  // all.
  for (int f = place.field; f >= 0 && f < count && f < place.field + size; ++f) {
    const form::FieldRecord& rec = fields[static_cast<std::size_t>(f)];
    FieldShape shape;
    shape.length = rec.width;
    if (rec.is_text_like() && rec.aux != 0) {
      const screen::TextArea area = host_.text_area(place.page, f);
      shape.text = true;
      shape.length = area.capacity;
      // An area without continuation lines reports no width for them, so the first line's length
      // stands in.
      shape.line_width = area.continuation_width > 0 ? area.continuation_width : area.first_length;
      shape.first_part = std::min(area.first_part, area.first_length);
    }
    shapes.push_back(shape);
  }
  r.layout = group_layout(shapes);
  return r;
}

// ---- applying documents to the field group ---------------------------------------

int DocumentCommands::apply_documents(int field) {
  const Pending pending = pending_;
  // Cleared before any work, so a command is carried out once even when a check below returns
  // early.
  pending_ = Pending::kNone;
  if (pending == Pending::kNone) {
    // F6 in a field without a text: there is no command to carry out.
    screen::Keys::beep();
    return field;
  }
  const FieldPlace place = host_.current_field();
  if (place.page < 0 || place.page >= form::FormDefinition::page_count()) return field;
  if (pending == Pending::kSave)
    save_group(place);
  else
    insert_group(place);
  return field;
}

void DocumentCommands::save_group(const FieldPlace& place) {
  if (!documents_usable_) {
    screen::Keys::beep();
    return;
  }
  const auto fields = form_.fields(place.page);
  const int count = static_cast<int>(fields.size());
  const int size = field_group_size(place.letter, place.page_in_section, place.field);
  Document values;
  for (int f = place.field; f >= 0 && f < count && f < place.field + size; ++f)
    values.emplace_back(fields[static_cast<std::size_t>(f)].value());
  if (values.empty()) return;
  show_saved("<Doc saved as %d>", files_.write_doc(library_path(false), values, list_.chosen()));
}

void DocumentCommands::insert_group(const FieldPlace& place) {
  const int chosen = list_.chosen();
  if (chosen == -2) return;
  if (chosen >= 1) {
    // The chosen number goes into the header before the library is read, so it is recorded even if
    // no such document exists.
    if (place.code == "H-1-2") header_.CLIENT = static_cast<std::uint16_t>(chosen);
    if (place.code == "F-1-3") header_.RVWR1 = static_cast<std::uint16_t>(chosen);
  }
  const auto fields = form_.fields(place.page);
  const int count = static_cast<int>(fields.size());
  if (place.field < 0 || place.field >= count) return;
  const int size = std::min(field_group_size(place.letter, place.page_in_section, place.field), count - place.field);
  auto record = [&](int k) -> form::FieldRecord& { return fields[static_cast<std::size_t>(place.field + k)]; };

  const std::string path = library_path(false);
  // Text is inserted only in insert mode with the cursor past the first character; at index 0 the
  // document replaces the field's contents. Documents of several strings take the replacing path
  // in either case.
  const bool inserting = editor_.insert_mode() && insert_at_ > 0;
  int applied = 0;
  bool replaced = false;
  int cursor_after = -1;
  int at = insert_at_;
  for (int n : list_.numbers()) {
    const auto d = files_.read(path, n);
    if (!d) continue;
    if (inserting && d->size() == 1) {
      form::FieldRecord& r = record(0);
      std::string value(r.value());
      // The stored value can be shorter than the text that was being edited, so the position is
      // held within it.
      at = std::min(at, static_cast<int>(value.size()));
      const std::string s = (cursor_after >= 0 ? " " : "") + d->front();
      // The document goes in while the text stays within 997 characters;
      // the field keeps what its width holds, as after typing.
      if (static_cast<int>(value.size() + s.size()) > kLongestFieldText) continue;
      value.insert(static_cast<std::size_t>(at), s);
      r.set_value(value);
      // The next document follows the one just inserted. With "ab cd" and position 2, documents
      // "X" and "Y" give "abX cd" and then "abX Y cd", with the position at 5.
      at += static_cast<int>(s.size());
      cursor_after = std::min(at, static_cast<int>(r.value().size()));
    } else {
      for (int k = 0; k < size && k < static_cast<int>(d->size()); ++k) {
        form::FieldRecord& r = record(k);
        const std::string& s = (*d)[static_cast<std::size_t>(k)];
        // The first document applied overwrites and later ones are added after a blank: {"x", "y"}
        // followed by {"z"} leaves "x z" and "y". Fields beyond a document's last string keep
        // their value.
        if (applied == 0 || r.value().empty())
          r.set_value(s);
        else
          r.set_value(std::string(r.value()) + " " + s);
      }
      replaced = true;
    }
    ++applied;
  }
  if (applied == 0) return;
  for (int k = 0; k < size; ++k) host_.redraw_field(place.page, place.field + k);
  if (cursor_after >= 0) host_.set_cursor_index(cursor_after);
  // Form entry moves on past the filled fields.
  if (replaced || size > 1)
    for (int k = 0; k < size; ++k) screen_.keys().push_key(kEnter);
}

// ---- the addendum -------------------------------------------------------------

DocumentCommands::AddendumCursor DocumentCommands::insert_in_addendum(std::uint16_t k, AddendumLines& lines, int line,
                                                                      int index,
                                                                      const screen::TextEditor::Window& window) {
  const AddendumCursor unchanged{line, index};
  const bool scraps = k == kShiftF6;
  const std::string path = library_path(scraps);
  const int row = window.bottom;
  if (!platform::dos::exists(path)) {
    screen_.write_text(row, window.left + kNoneOffset, "No Documents Available", kNoneColour);
    return unchanged;
  }

  list_.clear();
  screen_.save_window(row, window.left, row, window.right);
  screen_.write_text(row, window.left + kLabelOffset, scraps ? "   Scraps Available: " : "Documents Available: ",
                     kLabelColour);
  bool go = false;
  for (bool done = false; !done;) {
    const int col = window.left + kListOffset;
    const int shown = static_cast<int>(list_.text().size());
    screen_.write_text(row, col, list_.text(), kListColour);
    screen_.set_position(row, col + shown);
    // Filling the rest of the row with the frame line also wipes the character that Backspace has
    // just removed.
    screen_.fill(kListCells - shown, kFrameLine, screen::kColourBox);
    screen_.move_cursor(row, col + shown);
    const std::uint16_t key = screen_.keys().get_key();
    if (ascii::is_digit(key) || key == ',') {
      if (!list_.add(static_cast<char>(key))) screen::Keys::beep();
    } else if (key == kBackspace) {
      if (!list_.remove_last()) screen::Keys::beep();
    } else if (key == kEsc) {
      done = true;
    } else if (key == kEnter) {
      done = true;
      go = !list_.empty();
      if (!go) {
        bool& usable = scraps ? scraps_usable_ : documents_usable_;
        const std::string& claimed = scraps ? claimed_scraps_ : claimed_documents_;
        // A claim that show_status already holds is used as it stands. Only a claim made here for
        // the browser is released afterwards, so the longer-lived one is not lost.
        const bool held = usable && claimed == path;
        const bool claimed_now = !held && screen::claim_file(path) == 1;
        const int chosen = browse(scraps, held || claimed_now);
        if (claimed_now) screen::release_file(path);
        // The text inserted below comes from the list's numbers, so a choice without a list
        // inserts nothing.
        go = chosen != 0 && !list_.empty();
      }
    } else {
      screen::Keys::beep();
    }
  }
  screen_.restore_window(row, window.left, row, window.right);
  if (!go) return unchanged;

  int cur = line;
  std::string text = lines.text(cur);
  int cursor = std::min(index, static_cast<int>(text.size()));
  int inserted = 0;
  for (int n : list_.numbers()) {
    const auto d = files_.read(path, n);
    if (!d || d->empty()) continue;
    const std::string s = (inserted++ > 0 ? " " : "") + d->front();
    if (cursor < static_cast<int>(text.size())) {
      // The rest of the line goes into a line of its own after it.
      const int rest = lines.continue_after(cur);
      // The line is cut only after a line for its tail has been obtained; if there is none, the
      // existing text stays whole. Later documents start at the end of the text, so this split
      // happens at most once.
      if (rest < 0) break;
      lines.set_text(rest, text.substr(static_cast<std::size_t>(cursor)));
      text.resize(static_cast<std::size_t>(cursor));
      lines.set_text(cur, text);
    }
    std::size_t pos = 0;
    bool out_of_lines = false;
    for (;;) {
      // Only characters from this string may be moved to the next line; what stood in the line
      // before stays there. With lines of 10 cells, "hello brave world" first fills "hello brav",
      // falls back to "hello", and continues with "brave" and "world".
      const std::size_t copied_from = text.size();
      while (static_cast<int>(text.size()) < kAddendumLineLength && pos < s.size()) text += s[pos++];
      if (pos >= s.size()) {
        lines.set_text(cur, text);
        cursor = static_cast<int>(text.size());
        break;
      }
      // The string does not fit: break after the last blank or hyphen it
      // brought into the line, else at the line's end.
      std::size_t brk = std::string::npos;
      for (std::size_t i = text.size(); i > copied_from; --i)
        if (text[i - 1] == ' ' || text[i - 1] == '-') {
          brk = i - 1;
          break;
        }
      if (brk != std::string::npos) {
        // A hyphen stays at the end of the line, while a blank is left out. Moving pos back by the
        // characters cut makes the next line copy them again.
        const std::size_t keep = text[brk] == '-' ? brk + 1 : brk;
        pos -= text.size() - keep;
        text.resize(keep);
      }
      // The blank at the break is skipped so the next line does not begin with it. This also keeps
      // the loop advancing when the break falls on the line's very first cell.
      if (pos < s.size() && s[pos] == ' ') ++pos;
      lines.set_text(cur, text);
      cursor = static_cast<int>(text.size());
      const int next = lines.continue_after(cur);
      if (next < 0) {
        // What did fit is already stored; the remainder of this string and the documents after it
        // are left out.
        out_of_lines = true;
        break;
      }
      cur = next;
      text.clear();
    }
    if (out_of_lines) break;
  }
  return {cur, cursor};
}

}  // namespace documents
