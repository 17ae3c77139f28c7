/*
 * Asks for a file name in a window over the current screen and hands back the full path. run()
 * sets pattern_, draws the window, fills names_ from the directory and then handles one key at a
 * time until Esc or an accepted Enter. pattern_ is the window title, the search mask and the
 * source of the directory and extension that compose_full_name() adds to a typed name. Enter on a
 * directory or wildcard replaces it and lists again. input_ and counters_ must change together, so
 * recount() follows each edit.
 */
#include "screen/file_prompt.h"

#include <algorithm>

#include "text/ascii.h"
#include "platform/console.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace ascii = platform::ascii;

namespace screen {
namespace {

namespace dos = platform::dos;

constexpr int kFrameColour = 11;
constexpr int kTextColour = 3;
constexpr int kNameColour = 7;
constexpr std::string_view kAnyDocumentExtension = ".??D";
constexpr std::string_view kScrapName = "SCRAP";
constexpr const char* kHelpFile = "FORM.HLP";
constexpr int kHelpPage = 13;  // the block-file prompt

bool name_before(const FilePrompt::Name& a, const FilePrompt::Name& b) {
  return ascii::less_ignoring_case(a.name, b.name);
}

bool is_name_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// What a listed file's name may hold. Names with other characters (the
// document libraries named after section codes hold "-") are no block
// files; in path mode the characters of a pattern pass too, although a
// DOS name never holds them.
bool listable(std::string_view name, bool plain) {
  // The caller passes the part before the first period, so "." and ".." arrive here empty and are
  // left out.
  if (name.empty() || ascii::equal_ignoring_case(name, kScrapName)) return false;
  for (char c : name) {
    if (is_name_character(c)) continue;
    if (!plain && (c == '*' || c == '\\' || c == '.' || c == ':')) continue;
    return false;
  }
  return true;
}

}  // namespace

// Both references are kept, not copied, so the screen and the block must outlive the prompt.
FilePrompt::FilePrompt(Screen& screen, const platform::EnvironmentBlock& block) : screen_(screen), block_(block) {
  names_.reserve(kMostNames);
}

// "ABC" gives "ABD". An empty module extension becomes "D" first, because back() on an empty
// string is undefined.
std::string FilePrompt::documents_extension() const {
  std::string ext = block_.module_extension();
  if (ext.empty()) ext = "D";
  ext.back() = 'D';
  return ext;
}

std::string FilePrompt::documents_directory() const {
  return platform::build_path(block_, platform::DOCPATH, "");
}

std::string FilePrompt::initial_pattern() const { return documents_directory() + "*." + documents_extension(); }

// With the pattern C:\DOCS\*.ABD, "NOTE" becomes C:\DOCS\NOTE.ABD, "NOTE.TXT" becomes
// C:\DOCS\NOTE.ABD too, and "NOTE.XYD" keeps its own extension. An empty text gives an empty path,
// which run() returns as no choice.
std::string FilePrompt::compose_full_name(std::string_view pattern, std::string_view typed) const {
  if (typed.empty()) return {};
  const auto dot = pattern.rfind('.');
  const std::string extension(dot == std::string_view::npos ? kAnyDocumentExtension : pattern.substr(dot));

  std::string r;
  // A drive stands as typed like a directory does: "A:NAME" means drive A,
  // not a file of that name inside the pattern's directory.
  if (typed.find_first_of("\\:") != std::string_view::npos) {
    r = std::string(typed);
  } else if (!pattern.empty()) {
    const auto slash = pattern.rfind('\\');
    r = std::string(slash == std::string_view::npos ? std::string_view() : pattern.substr(0, slash + 1));
    r += typed;
  } else {
    r = documents_directory() + std::string(typed);
  }

  const auto last = r.find_last_of(".\\:");
  if (last == std::string::npos) return r;
  if (r[last] != '.') {
    if (last + 1 == r.size()) r += '*';
    return r + extension;
  }
  // "." and ".." (and "A:.") name directories, not extensions.
  const auto name_start = r.find_last_of(":\\");
  const std::string_view name = std::string_view(r).substr(name_start == std::string::npos ? 0 : name_start + 1);
  if (name.find_first_not_of('.') == std::string_view::npos) return r;
  if (ascii::upper(r.back()) == 'D' && last + 1 < r.size()) return r;
  return r.substr(0, last) + extension;
}

bool FilePrompt::shows_extensions() const {
  const auto dot = pattern_.rfind('.');
  if (dot == std::string::npos) return true;
  return !ascii::equal_ignoring_case(std::string_view(pattern_).substr(dot + 1), documents_extension());
}

void FilePrompt::open_window(std::string_view prompt_text) {
  screen_.framed_window(kLeft, kTop, kRight, kBottom, pattern_, kFrameColour);
  const int length = static_cast<int>(prompt_text.size());
  // The window is 26 columns wide, so a text of 10 characters starts at 26 + 16 / 2 = 34, with 8
  // columns free on both sides.
  screen_.write_text(kPromptRow, kLeft + (kRight - kLeft - length + 1) / 2, prompt_text, kTextColour);
  screen_.write_text(kPagingRow, kPagingColumn, "PGUP/PGDN", kTextColour);
  clear_input();
}

void FilePrompt::clear_input() {
  input_.clear();
  counters_ = Counters{};
  screen_.move_cursor(kInputRow, kInputColumn);
  screen_.placeholder(kLongestInput);
  screen_.move_cursor(kInputRow, kInputColumn);
}

void FilePrompt::search() {
  names_.clear();
  position_ = 0;
  // The first 300 found are the ones kept, as DOS found them: the
  // directory is read no further, and names are judged before any file is
  // looked at.
  const auto wanted = [this](std::string_view found) { return listable(found.substr(0, found.find('.')), plain_); };
  for (const auto& e : dos::find_first_listed(pattern_, 0, kMostNames, wanted)) {
    const auto dot = e.name.find('.');
    names_.push_back(Name{e.name.substr(0, dot), dot == std::string::npos ? std::string() : e.name.substr(dot + 1)});
  }
  std::stable_sort(names_.begin(), names_.end(), name_before);
}

// Saves and restores the cursor, because the echo of the next typed character relies on its place
// in the input field. Rows past the end of the list are not blanked, so paging calls
// clear_list_area() first.
void FilePrompt::show_names() {
  int row = 0, col = 0;
  screen_.read_cursor(row, col);
  const bool extensions = shows_extensions();
  for (int i = 0; i < kNamesShown && position_ + i < static_cast<int>(names_.size()); ++i) {
    const Name& n = names_[static_cast<std::size_t>(position_ + i)];
    screen_.write_text(kFirstNameRow + i, kNameColumn, n.name, kNameColour);
    if (extensions) screen_.write_text(kFirstNameRow + i, kExtensionColumn, n.extension, kNameColour);
  }
  screen_.move_cursor(row, col);
}

void FilePrompt::clear_list_area() {
  screen_.clear_window(kFrameColour, kFirstNameRow, kLeft + 1, kFirstNameRow + kNamesShown - 1, kRight - 1);
}

// Counts again from the start of the input instead of adjusting, since Backspace may remove a
// period or a separator and bring an earlier state back. "A:NOTE.AB" ends with name 4, extension 2
// and periods 0.
void FilePrompt::recount() {
  counters_ = Counters{};
  for (char c : input_) {
    if (c == ':' || c == '\\') {
      counters_ = Counters{};
    } else if (c == '.') {
      ++counters_.periods;
      counters_.extension = 0;
    } else {
      counters_.periods = 0;
      if (counters_.extension < 0)
        ++counters_.name;
      else
        ++counters_.extension;
    }
  }
}

bool FilePrompt::takes_character(char c) const {
  const int length = static_cast<int>(input_.size());
  if (length >= kLongestInput) return false;
  const bool name_like = is_name_character(c) || (!plain_ && (c == '*' || c == '-'));
  if (name_like) {
    // After two periods in a row only a backslash can follow, as in "..\NAME".
    if (counters_.periods >= 2) return false;
    return counters_.extension < 0 ? counters_.name < kLongestName : counters_.extension < kLongestExtension;
  }
  if (plain_) return false;
  switch (c) {
    case '.':
      return counters_.periods < 2;
    case ':':
      return length == 1;
    case '\\':
      return input_.empty() || input_.back() != '\\';
    default:
      return false;
  }
}

void FilePrompt::append_typed(char c) {
  input_.push_back(c);
  platform::tty_put(c);
  recount();
}

int FilePrompt::run(std::string& destination, std::string_view prompt_text, bool plain_names) {
  plain_ = plain_names;
  destination.clear();
  pattern_ = initial_pattern();
  screen_.save_window(0, 0, 24, 79);
  open_window(prompt_text);
  search();
  show_names();

  Keys& keys = screen_.keys();
  for (;;) {
    std::uint16_t k = keys.get_input();
    if (k == key::kClick) continue;
    if (k == key::kWheelUp || k == key::kWheelDown) {
      // The wheel turns the list as PgUp and PgDn do, silent at its ends.
      const bool up = k == key::kWheelUp;
      if (up ? position_ <= 0 : position_ + kNamesShown >= static_cast<int>(names_.size())) continue;
      k = up ? key::kPgUp : key::kPgDn;
    }
    if (k == key::kEsc) {
      input_.clear();
      destination.clear();
      break;
    }
    if (k == key::kAltH) {
      screen_.show_help_pages(kHelpFile, kHelpPage);
      continue;
    }
    if (k == key::kBackspace) {
      if (input_.empty()) {
        Keys::beep();
        continue;
      }
      platform::console_write("\b_\b");
      input_.pop_back();
      recount();
      continue;
    }
    if (k == key::kPgUp || k == key::kPgDn) {
      const int count = static_cast<int>(names_.size());
      if (k == key::kPgUp) {
        if (position_ <= 0) {
          Keys::beep();
          continue;
        }
        position_ = std::max(0, position_ - kNamesShown);
      } else {
        if (position_ >= count) {
          Keys::beep();
          continue;
        }
        position_ += kNamesShown;
        // Keeps the last page full: with 25 names the pages start at 0, 10 and 15, and with 4
        // names the start stays at 0.
        if (count - position_ < kNamesShown) position_ = std::max(0, count - kNamesShown);
      }
      clear_list_area();
      show_names();
      continue;
    }
    if (k == key::kEnter) {
      std::string typed = input_;
      // "A:" becomes "A:.", the current directory of that drive, so that the directory test below
      // can recognise it.
      if (!typed.empty() && typed.back() == ':') typed += '.';
      destination = compose_full_name(pattern_, typed);
      const bool directory = !typed.empty() && dos::directory_exists(typed);
      // Three inputs ask for a new list: a wildcard, a trailing backslash, or a directory for
      // which no file of the composed name exists. When both exist, the file is chosen.
      const bool pattern = typed.find('*') != std::string::npos || (!typed.empty() && typed.back() == '\\') ||
                           (directory && !dos::exists(destination));
      if (pattern) {
        if (directory) typed = ascii::with_trailing_backslash(typed);
        pattern_ = compose_full_name("", typed);
        destination.clear();
        open_window(prompt_text);
        search();
        show_names();
        continue;
      }
      if (ascii::equal_ignoring_case(typed, kScrapName)) {
        Keys::beep();
        destination.clear();
        clear_input();
        continue;
      }
      break;
    }
    // Codes of function and Alt keys lie above this range and fall through to the beep, as does a
    // character that takes_character() refuses.
    if (k > 0 && k < 0x80) {
      const char c = ascii::upper(static_cast<char>(k));
      if (takes_character(c)) {
        append_typed(c);
        continue;
      }
    }
    Keys::beep();
  }
  screen_.restore_window(0, 0, 24, 79);
  return static_cast<int>(destination.size());
}

}  // namespace screen
