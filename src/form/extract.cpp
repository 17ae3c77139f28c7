/*
 * Copies the current section's values out of another report file into the form, and runs the
 * dialog that asks for that report. extract_section drives the work: the dialog gives a path,
 * OtherReport skips to the section's first value, and each value read is stored in the next field,
 * followed by the field exit rules. Values are matched by order alone, so both reports must share
 * one layout. report_name_step leaves the named report in other_path_, plain_name_ and
 * other_name_, and must run before other_addendum_path, which builds on them.
 */
#include "form/extract.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "text/ascii.h"
#include "dos/envblock.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/screen.h"
#include "screen/text_editor.h"

namespace ascii = platform::ascii;

namespace form {
namespace {

namespace key = screen::key;

constexpr int kPromptRow = 12;
constexpr int kPromptColumn = 13;
constexpr int kPromptColour = 5;
constexpr int kErrorRow = 13;
constexpr int kErrorColour = 10;
constexpr int kAnswerAreaFirst = 12;  // rows 12 and 13 are cleared from here
constexpr int kAnswerAreaLast = 66;
constexpr int kIndicatorColumn = 74;
constexpr int kIndicatorColour = 1;
constexpr int kValueColour = 7;
constexpr int kHelpPage = 12;  // of FORM.HLP: the extract's questions

constexpr int kNameColumn = 26;
constexpr int kNameWidth = 40;
constexpr int kModeColumn = 44;
constexpr int kYesNoColumn = 50;

// More than any field holds; a damaged file cannot make a value grow
// without bound.
constexpr std::size_t kLongestValue = 1000;

constexpr const char* kFileNotFound = "Error...File not found!";
constexpr const char* kBadReport = "Error...Incompatible or Bad Report!";
constexpr const char* kInvalidResponse = "Error...Invalid Response!";

// Where the file name of a typed name or path starts.
std::size_t file_name_start(std::string_view path) {
  const auto sep = path.find_last_of("\\/:");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

}  // namespace

// ---- the other report ------------------------------------------------------

bool OtherReport::open(std::string_view full_path, int n) {
  file_.close();
  if (!file_.open(full_path, platform::dos::Mode::kRead)) return false;
  // A file larger than a report can be is none to extract from.
  if (!file_.is_device() && file_.size().value_or(0) > most_report_bytes()) {
    file_.close();
    platform::dos::set_last_error(platform::dos::kFileTooLarge);
    return false;
  }
  std::array<std::uint8_t, kHeaderBytes> header{};
  // The tests stop at the first failure. The last one also consumes the separator, so a good
  // header leaves the file at the first byte of the first value.
  const bool header_ok = file_.read(header.data(), header.size()) == header.size() &&
                         std::memcmp(header.data(), kSignature, 5) == 0 && header[6] == kReportVersion &&
                         file_.get() == kSeparator;
  if (!header_ok) {
    file_.close();
    return false;
  }
  // Values carry no length or index, so skipping n of them means passing n zero bytes. An empty
  // value is its zero byte alone and still counts.
  for (int i = 0; i < n; ++i) {
    int c = 0;
    while ((c = file_.get()) > 0) {
    }
    if (c < 0) {
      file_.close();
      return false;
    }
  }
  return true;
}

bool OtherReport::read_next(std::string& value) {
  value.clear();
  if (!file_.is_open()) return false;
  for (;;) {
    const int c = file_.get();
    // Bytes with no zero after them are not a value: the result is false, and the part left in
    // value must not be used.
    if (c < 0) {
      file_.close();
      return false;
    }
    if (c == 0) return true;
    // Characters past the limit are read and dropped, so the next call still starts at the next
    // value.
    if (value.size() < kLongestValue) value.push_back(static_cast<char>(c));
  }
}

// ---- the dialog ------------------------------------------------------------

Extract::Extract(screen::Screen& screen, screen::TextEditor& editor, FormDefinition& form, ExtractHooks& hooks,
                 AddendumSections& sections, const platform::EnvironmentBlock& block)
    : screen_(screen), editor_(editor), form_(form), hooks_(hooks), sections_(sections), block_(block) {}

std::string Extract::module_extension() const {
  std::string ext = block_.module_extension();
  return ext.empty() ? std::string("OWL") : ext;
}

void Extract::open_window() {
  screen_.save_window(kTop, kLeft, kBottom + 1, kRight + 1);
  screen_.framed_window(kLeft, kTop, kRight, kBottom, kTitle, kColour);
}

void Extract::close_window() { screen_.restore_window(kTop, kLeft, kBottom + 1, kRight + 1); }

void Extract::clear_answer_rows() {
  const int cells = kAnswerAreaLast - kAnswerAreaFirst + 1;
  screen::blank_message(screen_, kPromptRow, kAnswerAreaFirst, cells);
  screen::blank_message(screen_, kErrorRow, kAnswerAreaFirst, cells);
}

// Esc, an empty answer and one of blanks only all come back as "", so callers need a single test
// for leaving the question.
std::string Extract::ask(std::string_view prompt, int column, int width) {
  clear_answer_rows();
  screen_.write_text(kPromptRow, kPromptColumn, prompt, kPromptColour);
  screen_.set_position(kPromptRow, column);
  screen_.placeholder(width);
  editor_.SCREEN_CONVERT(screen::TextArea::one_line(kPromptRow, column, width));
  editor_.INIT_TEXT("");
  screen_.write_text(screen::kStatusRow, kIndicatorColumn, " TEXT ", kIndicatorColour);
  // The addendum editor asks too: its line-editing rules (a full line ends
  // the edit without a key) must not apply to the answer.
  const bool addendum_mode = editor_.addendum_mode();
  editor_.set_addendum_mode(false);
  // Only RETURN and Esc end the answer; the editor's other ending keys
  // (Tab, Up at the start ...) mean nothing here.
  int index = 0;
  std::uint16_t k = 0;
  editor_.set_prompt_help_page(kHelpPage);
  for (;;) {
    editor_.edit(index, true);
    k = screen_.keys().get_key();
    if (k == key::kEnter || k == key::kEsc) break;
    index = editor_.cursor_index();
  }
  editor_.set_prompt_help_page(-1);
  editor_.set_addendum_mode(addendum_mode);
  // What lies past the answer field cannot be seen; it is not taken.
  const std::string typed = k == key::kEsc ? std::string() : editor_.buffer().substr(0, static_cast<std::size_t>(width));
  screen::blank_message(screen_, screen::kStatusRow, 1, 8);
  return std::string(ascii::trim(typed));
}

void Extract::error_message(int column, std::string_view text) {
  screen_.write_text(kErrorRow, column, text, kErrorColour);
  screen::Keys::beep();
  screen_.keys().get_key();
  screen::blank_message(screen_, kErrorRow, column, kAnswerAreaLast - column + 1);
}

// With the extension OWL, "C:REPORT.OLD" becomes "C:REPORT.OWL"; the part after the colon is
// placed in DATPATH, and the path's first character is then replaced by C. This relies on the
// built path starting with a drive letter.
std::string Extract::other_report_path(std::string_view answer) const {
  // The period looked for is the file name's own: a directory may have one.
  const std::size_t name_start = file_name_start(answer);
  const auto period = answer.find('.', name_start);
  std::string name(answer.substr(0, period));
  name += '.';
  name += module_extension();
  if (name.find('\\') != std::string::npos) return name;
  if (name.size() >= 2 && name[1] == ':') {
    std::string path = platform::build_path(block_, platform::DATPATH, name.substr(2));
    if (!path.empty()) path[0] = ascii::upper(name[0]);
    return path;
  }
  return platform::build_path(block_, platform::DATPATH, name);
}

// For a plain name the file beside the report is chosen only when it exists and the one in ADDPATH
// does not. When neither exists the ADDPATH name is returned all the same, and replace_section
// handles the absent file.
std::string Extract::other_addendum_path() const {
  const std::string ext = module_extension();
  const std::string beside = companion_name(other_path_, ext, 'A');
  if (!plain_name_) return beside;
  const std::string in_addpath = platform::build_path(block_, platform::ADDPATH, companion_name(other_name_, ext, 'A'));
  if (platform::dos::exists(in_addpath) || !platform::dos::exists(beside)) return in_addpath;
  return beside;
}

// The three members are set before the file is looked for, so after a result of 0 they may hold a
// rejected name. Use them only after a result of 1.
int Extract::report_name_step() {
  for (;;) {
    const std::string answer = ask("Report Name:", kNameColumn, kNameWidth);
    if (answer.empty()) return 0;
    other_path_ = other_report_path(answer);
    plain_name_ = answer.find_first_of("\\/") == std::string::npos && !(answer.size() >= 2 && answer[1] == ':');
    other_name_ = answer.substr(file_name_start(answer));
    if (platform::dos::exists(other_path_)) return 1;
    error_message(28, kFileNotFound);
  }
}

// Draws into the dialog without opening it, so the window must already be open.
void Extract::bad_report_step() {
  screen_.write_text(kPromptRow, 22, kBadReport, kErrorColour);
  screen::Keys::beep();
  screen_.keys().get_key();
}

// Test for -1 to detect leaving: 0 is a real choice, kInsert.
int Extract::insert_append_replace_step() {
  for (;;) {
    const std::string answer = ask("Insert/Append/Replace (I/A/R):", kModeColumn, 1);
    if (answer.empty()) return -1;
    switch (ascii::upper(answer[0])) {
      case 'I':
        return static_cast<int>(ImportMode::kInsert);
      case 'A':
        return static_cast<int>(ImportMode::kAppend);
      case 'R':
        return static_cast<int>(ImportMode::kReplace);
      default:
        break;
    }
    error_message(22, kInvalidResponse);
  }
}

int Extract::addendum_too_step() {
  for (;;) {
    const std::string answer = ask("Extract Addendum with Section (Y/N):", kYesNoColumn, 1);
    if (answer.empty()) return 0;
    const char c = ascii::upper(answer[0]);
    if (c == 'Y') return 1;
    if (c == 'N') return 0;
    error_message(22, kInvalidResponse);
  }
}

// The window was put away before the values were read: it opens again for
// the message.
void Extract::show_bad_report() {
  open_window();
  bad_report_step();
  close_window();
}

// ---- extract section ---------------------------------------------------------

void Extract::redraw_field(int page, int field) {
  const FieldRecord& r = form_.field(page, field);
  if (r.is_text_like() && r.aux != 0) {
    hooks_.show_text_field(page, field);
    return;
  }
  // A type 3 head takes one cell while its value has fewer than two characters: "X" gets a width
  // of 1, "12" the record's full width.
  const int width = r.type_code() == kGroupHeadText && r.value().size() < 2 ? 1 : r.width;
  const int colour = r.colour() == 6 ? kValueColour : r.colour();
  screen_.set_position(r.value_row, r.value_col);
  screen_.placeholder(width);
  screen_.write_text(r.value_row, r.value_col, r.value(), colour);
}

void Extract::extract_section() {
  const ExtractPosition saved = hooks_.entry_position();
  open_window();
  const int named = report_name_step();
  close_window();
  if (named != 1) return;

  const char letter = static_cast<char>(saved.section);
  const int first = form_.first_page(letter);
  if (first < 0) return;
  OtherReport other;
  // The skip covers every field of the pages before the section. If those held 40 values, 40 would
  // be passed and the next one read would belong to the section's first field.
  if (!other.open(other_path_, form_.values_before(first))) {
    show_bad_report();
    return;
  }

  const std::string addendum_path = other_addendum_path();
  // The addendum question comes up at most once, at the first field that has addendum sections.
  // After a refusal the values are still copied, but no more sections are looked up.
  bool declined = false;
  bool asked = false;
  std::vector<int> copied;  // addendum sections already brought over
  std::string value;
  for (int page = first; page < FormDefinition::page_count() && form_.section(page) == letter; ++page) {
    const bool shown = page == saved.page;
    hooks_.set_screen_output(shown);
    const int count = form_.field_count(page);
    for (int f = 0; f < count; ++f) {
      if (!other.read_next(value)) {
        // Values copied so far stay; the drawing must not stay off.
        hooks_.set_screen_output(true);
        show_bad_report();
        hooks_.set_entry_position(saved);
        return;
      }
      // A member box stands for its group: the position is the group head.
      int at = f;
      while (at > 0 && form_.field(page, at).type_code() == kGroupBox) --at;
      const ExtractPosition here{letter, page, page - first, at};
      // The snapshot must come before set_value, or the rules' changed test would compare the new
      // value with itself. Snapshot, position and rules use the group head at, while the value
      // goes into record f: with a head at 4 and boxes at 5 and 6, the value for 6 is stored in 6
      // and the rules run for 4.
      hooks_.take_snapshot(page, at);
      hooks_.set_entry_position(here);
      FieldRecord& r = form_.field(page, f);
      r.set_value(value);
      hooks_.run_exit_rules(here);
      if (shown && r.type_code() != kHidden) redraw_field(page, f);

      if (declined) continue;
      char code[32];
      // Page and field count from 1 in the code: section D, page_in_section 1 and field 4 give
      // "D-2-5".
      std::snprintf(code, sizeof code, "%c-%d-%d", letter, here.page_in_section + 1, at + 1);
      for (int s : hooks_.addendum_sections(code)) {
        // Every box of a group yields its head's code, so the same section comes up again for each
        // box; without this test it would be replaced each time.
        if (std::find(copied.begin(), copied.end(), s) != copied.end()) continue;
        if (!asked) {
          asked = true;
          open_window();
          declined = addendum_too_step() != 1;
          close_window();
        }
        if (declined) break;
        sections_.replace_section(s, addendum_path);
        copied.push_back(s);
      }
    }
  }
  other.close();
  hooks_.set_entry_position(saved);
  hooks_.set_screen_output(true);
  // Runs once, after the last value, for the page the user was on, with the position and screen
  // output already restored.
  hooks_.run_page_rules(saved.page_in_section, letter);
}

}  // namespace form
