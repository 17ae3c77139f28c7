#include "startup/file_selector.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "form/report_name.h"
#include "form/report_summary.h"
#include "text/ascii.h"
#include "text/cp437.h"
#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "platform/program_exit.h"
#include "screen/key_codes.h"
#include "startup/environment.h"
#include "startup/recovery.h"

namespace ascii = platform::ascii;

namespace startup {
namespace {

constexpr int kListTop = 6;
constexpr int kListRows = 13;  // rows 6 to 18
constexpr int kRowCol = 1;     // where a line of the list starts
constexpr int kArrowCol = 78;  // the scroll marks, beside the list
constexpr int kInputRow = 20;
constexpr int kInputCol = 36;
constexpr int kSearchMax = 30;  // characters of search text
constexpr int kWheelRows = 3;   // rows the list scrolls for a turn of the wheel
// Widths of the borrower and address columns (the fields hold 76 and 31).
constexpr int kBorrowerCells = 22;
constexpr int kAddressCells = 24;
// The mark of a review with a recovery copy, in the cell before its name.
constexpr char kRecoveryMark = '*';
constexpr int kLegendRow = 21;
constexpr const char* kRecoveryLegend = "* unsaved work kept when the program was cut off: open the review";
// The mark of a review open in another program; who has the highlighted
// one is said below the box.
constexpr char kHeldMark = '!';
constexpr int kHolderRow = 23;
constexpr const char* kHelpFile = "FORM.HLP";
constexpr int kHelpPage = 11;

// Up to width cells of the text, blank-padded to width.
std::string column(const std::string& text, int width) {
  std::string s = text.substr(0, static_cast<std::size_t>(width));
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

bool same_letter(char a, char b) {
  return platform::pc_upper(static_cast<std::uint8_t>(a)) == platform::pc_upper(static_cast<std::uint8_t>(b));
}

bool contains(std::string_view haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), same_letter) != haystack.end();
}

// What the selector shows and where the highlight and the typed texts are.
// The list finds its reviews as far as the screen asks for them.
struct SelectorView {
  explicit SelectorView(ReviewList& l) : list(l) {}
  ReviewList& list;
  bool searching = false;
  std::string search;
  int selected = 0;  // among the shown reports
  int first = 0;     // first shown report on the screen
  std::string typed;
  std::string notice;  // shown on the bottom row instead of the keys

  SortOrder order() const { return list.order(); }
  bool has(int i) { return list.has(i); }
  const ReportListing& at(int i) { return list.row(i); }
  std::string highlighted_name() { return has(selected) ? at(selected).name : ""; }

  // The search text changed: the reports it leaves, the first highlighted.
  void narrow() {
    list.set_search(search);
    selected = 0;
    first = 0;
  }
  void end_search() {
    const std::string keep = highlighted_name();
    searching = false;
    search.clear();
    list.set_search("");
    highlight(keep);
  }
  void toggle_order() {
    const std::string keep = highlighted_name();
    list.set_order(order() == SortOrder::kByName ? SortOrder::kByDate : SortOrder::kByName);
    highlight(keep);
  }
  // The highlight stays on the report named keep while that one is listed
  // (else the first).
  void highlight(const std::string& keep) { selected = std::max(0, keep.empty() ? 0 : list.position_of(keep)); }
  // The highlight and the first row as the list allows them, looking no
  // further down the list than the screen needs.
  void settle() {
    selected = std::max(0, selected);
    if (!has(selected)) selected = std::max(0, list.count() - 1);
    if (selected < first) first = selected;
    if (selected >= first + kListRows) first = selected - kListRows + 1;
    if (first > 0 && !has(first + kListRows - 1)) first = std::max(0, list.count() - kListRows);
    first = std::max(0, first);
  }
};

std::string status_line(const SelectorView& v) {
  const std::string order = v.order() == SortOrder::kByName ? "TAB sort: name" : "TAB sort: date";
  if (v.searching) return "\x18\x19 select  RETURN open  " + order + "  ESC end the search";
  return "\x18\x19 select  RETURN open  type a new name  / search  " + order + "  ESC leave";
}

void draw(screen::Screen& s, SelectorView& v) {
  s.clear_screen(screen::kColourBackground);
  s.draw_box(1, 0, 22, 79);
  s.write_centred(0, "APPRAISAL REVIEW FORM", 0);
  s.write_centred(2, "*** SELECT A REVIEW ***", 0);
  s.write_text(4, kRowCol + 1,
               column("REVIEW", 10) + column("BORROWER", kBorrowerCells + 2) +
                   column("PROPERTY ADDRESS", kAddressCells + 2) + "DATE      TIME",
               1);
  if (!v.has(0)) {
    if (v.list.empty())
      s.write_centred(kListTop + 2, "No reviews yet: type a name for a new one.", 4);
    else
      s.write_centred(kListTop + 2, "No review contains \"" + v.search + "\".", 4);
  }
  for (int i = 0; i < kListRows; ++i) {
    const int n = v.first + i;
    if (!v.has(n)) break;
    s.write_text(kListTop + i, kRowCol, selector_row(v.at(n)), n == v.selected ? 5 : 7);
  }
  if (v.list.any_recovery()) s.write_centred(kLegendRow, kRecoveryLegend, 4);
  // What the highlighted review's mark means, in words.
  if (v.has(v.selected)) {
    const ReportListing& r = v.at(v.selected);
    std::string why;
    if (!r.held_by.empty())
      why = std::string(1, kHeldMark) + " " + r.name + " is open elsewhere (by " + r.held_by + ")";
    else if (r.recovery)
      why = std::string(1, kRecoveryMark) + " Unsaved work of " + r.name +
            " was kept when the program was cut off: open it";
    if (!why.empty()) s.write_text(kHolderRow, kRowCol, why.substr(0, 78), 4);
  }
  if (v.first > 0) s.write_char(kListTop, kArrowCol, 24, 6);
  if (v.has(v.first + kListRows)) s.write_char(kListTop + kListRows - 1, kArrowCol, 25, 6);
  if (v.searching) {
    s.write_text(kInputRow, kInputCol - 9, "Search:", 1);
    s.set_position(kInputRow, kInputCol);
    s.placeholder(kSearchMax);
    s.write_text(kInputRow, kInputCol, v.search, 7);
  } else {
    s.write_text(kInputRow, kInputCol - 18, "New review name:", 1);
    s.set_position(kInputRow, kInputCol);
    s.placeholder(8);
    s.write_text(kInputRow, kInputCol, v.typed, 7);
  }
  if (v.notice.empty())
    s.write_text(24, 1, status_line(v), 1);
  else
    s.write_text(24, 1, v.notice.substr(0, 78), screen::kColourMessage);
  const std::string& input = v.searching ? v.search : v.typed;
  s.move_cursor(kInputRow, kInputCol + static_cast<int>(input.size()));
}

// The wheel scrolls the list; the highlight stays on the screen.
void scroll_list(SelectorView& v, int rows) {
  v.first = std::max(0, v.first + rows);
  if (!v.has(v.first + kListRows - 1)) v.first = std::max(0, v.list.count() - kListRows);
  v.selected = std::clamp(v.selected, v.first, v.first + kListRows - 1);
}

[[noreturn]] void open_report(screen::Screen& s, const platform::EnvironmentBlock& b, const std::string& base) {
  const std::string command = form_command(b, base);
  if (!write_command(command)) throw platform::ProgramExit{1, command_too_long(command)};
  s.write_text(24, 0, std::string(79, ' '), screen::kColourBackground);
  throw platform::ProgramExit{0, "Loading Form Program..."};
}

// A key while the search text is being typed: true when the search handled
// it (the movement keys are left to the list).
bool search_key(screen::Screen& s, const platform::EnvironmentBlock& b, SelectorView& v, std::uint16_t k) {
  switch (k) {
    case screen::key::kEsc:
      v.end_search();
      return true;
    case screen::key::kBackspace:
      if (!v.search.empty()) v.search.pop_back();
      v.narrow();
      return true;
    case screen::key::kEnter:
      if (v.has(v.selected)) open_report(s, b, v.at(v.selected).name);
      screen::Keys::beep();
      return true;
    default:
      if (k >= 0x20 && k < 0x100 && k != 0x7F) {
        if (static_cast<int>(v.search.size()) < kSearchMax) {
          v.search.push_back(static_cast<char>(k));
          v.narrow();
        } else {
          screen::Keys::beep();
        }
        return true;
      }
      return false;
  }
}

// Waits for the next key or click; the marks of what changes in DATPATH
// meanwhile are shown as they change.
std::uint16_t next_input(screen::Screen& s, SelectorView& v) {
  while (!s.keys().wait_for_input_or(v.list.news_descriptor()))
    if (v.list.follow()) {
      v.settle();
      draw(s, v);
    }
  return s.keys().get_input();
}

[[noreturn]] void run_selector(screen::Screen& s, const platform::EnvironmentBlock& b, ReviewList& list) {
  SelectorView v(list);
  v.narrow();
  for (;;) {
    // Reviews are opened and left elsewhere while this one waits: the marks
    // as they stand at every key.
    list.follow();
    v.settle();
    draw(s, v);
    const std::uint16_t k = next_input(s, v);
    v.notice.clear();
    if (k == screen::key::kWheelUp || k == screen::key::kWheelDown) {
      scroll_list(v, k == screen::key::kWheelUp ? -kWheelRows : kWheelRows);
      continue;
    }
    if (k == screen::key::kClick) {
      // A click on a review highlights it; on the highlighted one it opens
      // it, as RETURN does (a double click opens a review).
      const int n = v.first + s.keys().mouse_row() - kListTop;
      const bool on_list = s.keys().mouse_row() >= kListTop && s.keys().mouse_row() < kListTop + kListRows &&
                           s.keys().mouse_col() >= kRowCol && s.keys().mouse_col() < kArrowCol && v.has(n);
      if (!on_list) continue;
      if (n != v.selected) {
        v.selected = n;
        continue;
      }
      open_report(s, b, v.at(n).name);
    }
    if (v.searching && search_key(s, b, v, k)) continue;
    switch (k) {
      case screen::key::kUp: --v.selected; break;
      case screen::key::kDown: ++v.selected; break;
      case screen::key::kPgUp: v.selected -= kListRows; break;
      case screen::key::kPgDn: v.selected += kListRows; break;
      case screen::key::kHome: v.selected = 0; break;
      case screen::key::kEnd: v.selected = list.count() - 1; break;
      case screen::key::kTab: v.toggle_order(); break;
      case '/':
        v.searching = true;
        break;
      case screen::key::kBackspace:
        if (!v.typed.empty()) v.typed.pop_back();
        break;
      case screen::key::kAltH: s.show_help_pages(kHelpFile, kHelpPage); break;
      case screen::key::kEsc:
        if (!v.typed.empty()) {
          v.typed.clear();
          break;
        }
        throw platform::ProgramExit{0, ""};
      case screen::key::kF3:  // leaves, as F3 leaves every other screen of the suite
        throw platform::ProgramExit{0, ""};
      case screen::key::kEnter:
        if (!v.typed.empty() && !form::is_plain_base_name(v.typed)) {
          // The form program's message, until the next key.
          v.notice = form::bad_report_name(v.typed + "." + b.module_extension(), b.module_extension());
          screen::Keys::beep();
          break;
        }
        if (!v.typed.empty()) open_report(s, b, v.typed);
        if (v.has(v.selected)) open_report(s, b, v.at(v.selected).name);
        screen::Keys::beep();
        break;
      default: {
        const std::string grown = v.typed + ascii::upper(static_cast<char>(k & 0xFF));
        // A device name is refused on RETURN: it may begin a longer name.
        if (k < 256 && form::could_begin_plain_base_name(grown)) {
          v.typed = grown;
          // Move the highlight to the first report that begins with what was typed.
          if (const int at = list.first_beginning_with(v.typed); at >= 0) v.selected = at;
        } else {
          screen::Keys::beep();
        }
      }
    }
  }
}

}  // namespace

std::vector<ReportListing> list_reports(const platform::EnvironmentBlock& b) {
  ReviewList list(b);
  list.load();
  return list.all_rows();
}

bool matches_search(const ReportListing& r, std::string_view text) {
  return contains(r.name, text) || contains(r.borrower, text) || contains(r.address, text) ||
         contains(r.order_number, text);
}

std::string selector_row(const ReportListing& r) {
  const char mark = !r.held_by.empty() ? kHeldMark : r.recovery ? kRecoveryMark : ' ';
  return std::string(1, mark) + column(r.name, 8) + "  " + column(r.borrower, kBorrowerCells) + "  " + column(r.address, kAddressCells) +
         "  " + r.date + "  " + r.time + " ";
}

std::string form_command(const platform::EnvironmentBlock& b, const std::string& base) {
  namespace st = platform::settings;
  return b.setting_text(st::program_drive(1), st::kDriveBytes) + b.setting_text(st::program_dir(1), st::kDirBytes) +
         b.setting_text(st::program_name(1), st::kProgramNameBytes) + " " + base + "." + b.module_extension();
}

void run_file_selector(screen::Screen& s, const platform::EnvironmentBlock& b) {
  ReviewList list(b);
  list.load();
  try {
    run_selector(s, b, list);
  } catch (const platform::ProgramExit&) {
    // However the selector ends, the next one starts from what it knew.
    list.follow();
    list.keep();
    throw;
  }
}

}  // namespace startup
