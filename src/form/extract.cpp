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
// Enough steps to walk any chain of the 400-line pool.
constexpr int kChainSteps = 400;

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
  const bool header_ok = file_.read(header.data(), header.size()) == header.size() &&
                         std::memcmp(header.data(), kSignature, 5) == 0 && header[6] == kReportVersion &&
                         file_.get() == kSeparator;
  if (!header_ok) {
    file_.close();
    return false;
  }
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
    if (c < 0) {
      file_.close();
      return false;
    }
    if (c == 0) return true;
    if (value.size() < kLongestValue) value.push_back(static_cast<char>(c));
  }
}

// ---- the dialog ------------------------------------------------------------

Extract::Extract(screen::Screen& screen, screen::TextEditor& editor, FormDefinition& form, ExtractHooks& hooks,
                 AddendumLines& lines, const platform::EnvironmentBlock& block)
    : screen_(screen), editor_(editor), form_(form), hooks_(hooks), lines_(lines), block_(block) {}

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

std::string Extract::other_addendum_path() const {
  const std::string ext = module_extension();
  const std::string beside = companion_name(other_path_, ext, 'A');
  if (!plain_name_) return beside;
  const std::string in_addpath = platform::build_path(block_, platform::ADDPATH, companion_name(other_name_, ext, 'A'));
  if (platform::dos::exists(in_addpath) || !platform::dos::exists(beside)) return in_addpath;
  return beside;
}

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

void Extract::bad_report_step() {
  screen_.write_text(kPromptRow, 22, kBadReport, kErrorColour);
  screen::Keys::beep();
  screen_.keys().get_key();
}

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
  const int width = r.type_code() == kGroupHeadText && r.value().size() < 2 ? 1 : r.width;
  const int colour = r.colour() == 6 ? kValueColour : r.colour();
  screen_.set_position(r.value_row, r.value_col);
  screen_.placeholder(width);
  screen_.write_text(r.value_row, r.value_col, r.value(), colour);
}

void Extract::load_other_section(int section, const std::string& addendum_path) {
  // A report without an addendum file shows its default text in every
  // section, as a section stored empty does.
  if (platform::dos::exists(addendum_path))
    lines_.load_section(section, addendum_path);
  else
    lines_.load_default_text(section);
}

void Extract::replace_section(int section, const std::string& addendum_path) {
  lines_.free_section(section);
  load_other_section(section, addendum_path);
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
  if (!other.open(other_path_, form_.values_before(first))) {
    show_bad_report();
    return;
  }

  const std::string addendum_path = other_addendum_path();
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
      hooks_.take_snapshot(page, at);
      hooks_.set_entry_position(here);
      FieldRecord& r = form_.field(page, f);
      r.set_value(value);
      hooks_.run_exit_rules(here);
      if (shown && r.type_code() != kHidden) redraw_field(page, f);

      if (declined) continue;
      char code[32];
      std::snprintf(code, sizeof code, "%c-%d-%d", letter, here.page_in_section + 1, at + 1);
      for (int s : hooks_.addendum_sections(code)) {
        if (std::find(copied.begin(), copied.end(), s) != copied.end()) continue;
        if (!asked) {
          asked = true;
          open_window();
          declined = addendum_too_step() != 1;
          close_window();
        }
        if (declined) break;
        replace_section(s, addendum_path);
        copied.push_back(s);
      }
    }
  }
  other.close();
  hooks_.set_entry_position(saved);
  hooks_.set_screen_output(true);
  hooks_.run_page_rules(saved.page_in_section, letter);
}

// ---- import addendum section -------------------------------------------------

std::vector<int> Extract::take_loaded_content(int section) {
  const int first = lines_.first_content_line(section);
  // What comes before the first content line (ruler lines, default text)
  // is not brought over.
  for (int steps = 0; steps < kChainSteps; ++steps) {
    const int l = lines_.head(section);
    if (l < 0 || l == first) break;
    lines_.unlink(section, l);
    lines_.free_line(l);
  }
  const int h = lines_.head(section);
  if (h < 0 || (lines_.text(h).empty() && lines_.next(h) < 0)) {
    lines_.free_section(section);
    return {};
  }
  std::vector<int> chain;
  for (int steps = 0; steps < kChainSteps; ++steps) {
    const int l = lines_.head(section);
    if (l < 0) break;
    lines_.unlink(section, l);
    chain.push_back(l);
  }
  return chain;
}

int Extract::import_addendum_section(int section, int& line, int& column) {
  open_window();
  if (report_name_step() != 1) {
    close_window();
    return 0;
  }
  const int answer = insert_append_replace_step();
  close_window();
  if (answer < 0) return 0;
  const auto mode = static_cast<ImportMode>(answer);
  const std::string path = other_addendum_path();

  if (mode == ImportMode::kReplace) {
    lines_.free_section(section);
    load_other_section(section, path);
    line = lines_.head(section);
    column = 0;
    return 1;
  }

  const int old_head = lines_.head(section);
  if (mode == ImportMode::kInsert) {
    // The insertion point must be a line of this section.
    bool found = false;
    for (int l = old_head, steps = 0; l >= 0 && steps < kChainSteps; l = lines_.next(l), ++steps)
      if (l == line) found = true;
    if (!found) return 0;
  }

  // The other section is loaded as a chain of its own, then moved over.
  lines_.set_head(section, -1);
  load_other_section(section, path);
  const std::vector<int> chain = take_loaded_content(section);
  lines_.set_head(section, old_head);
  if (chain.empty()) return 0;
  auto free_chain = [&] {
    for (int l : chain) lines_.free_line(l);
  };
  // Links chain[from..] one after the other behind at.
  auto link_chain_after = [&](int at, std::size_t from = 0) {
    for (std::size_t i = from; i < chain.size(); ++i) {
      lines_.link_after(at, chain[i]);
      at = chain[i];
    }
  };

  if (old_head < 0) {
    // A section without lines takes the loaded ones as they are.
    lines_.set_head(section, chain.front());
    link_chain_after(chain.front(), 1);
    line = chain.front();
    column = 0;
    return 1;
  }

  if (mode == ImportMode::kAppend) {
    link_chain_after(lines_.last_line(section));
    line = chain.front();
    column = 0;
    return 1;
  }

  // Insert at the cursor.
  const std::string text = lines_.text(line);
  if (column > 0 && static_cast<std::size_t>(column) < text.size()) {
    // The line is split at the cursor and the loaded lines go between the
    // halves; the second half keeps the line's end of paragraph.
    const int rest = lines_.allocate();
    if (rest < 0) {
      free_chain();
      return 0;
    }
    const std::uint8_t flags = lines_.flags(line);
    lines_.set_flags(rest, flags);
    lines_.set_flags(line, static_cast<std::uint8_t>(flags & ~kLineParagraphEnd));
    lines_.set_text(rest, std::string_view(text).substr(static_cast<std::size_t>(column)));
    lines_.set_text(line, std::string_view(text).substr(0, static_cast<std::size_t>(column)));
    lines_.link_after(line, rest);
    for (int l : chain) lines_.link_before(section, rest, l);
  } else if (column > 0) {
    // The cursor stands at the end of the line's text: what is inserted
    // follows the line.
    link_chain_after(line);
  } else {
    for (int l : chain) lines_.link_before(section, line, l);
    line = chain.front();
  }
  return 1;
}

}  // namespace form
