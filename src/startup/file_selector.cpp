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

std::string two(int n) {
  char b[3];
  std::snprintf(b, sizeof b, "%02d", n % 100);
  return b;
}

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
struct SelectorView {
  std::vector<ReportListing> reports;  // every report, in the order shown
  std::vector<int> shown;              // those the search leaves, in that order
  SortOrder order = SortOrder::kByName;
  bool searching = false;
  std::string search;
  int selected = 0;  // among the shown reports
  int first = 0;     // first shown report on the screen
  std::string typed;
  std::string notice;  // shown on the bottom row instead of the keys

  int count() const { return static_cast<int>(shown.size()); }
  const ReportListing& at(int i) const { return reports[static_cast<std::size_t>(shown[static_cast<std::size_t>(i)])]; }

  std::string highlighted_name() const { return selected >= 0 && selected < count() ? at(selected).name : ""; }

  // The search text changed: the reports it leaves, the first highlighted.
  void narrow() {
    relist("");
    first = 0;
  }
  void end_search() {
    searching = false;
    search.clear();
    relist(highlighted_name());
  }
  void toggle_order() {
    const std::string keep = highlighted_name();
    order = order == SortOrder::kByName ? SortOrder::kByDate : SortOrder::kByName;
    sort_reports(reports, order);
    relist(keep);
  }

 private:
  // Lists the reports the search text leaves; the highlight stays on the
  // report named keep while that one is listed (else the first).
  void relist(const std::string& keep) {
    shown.clear();
    selected = 0;
    for (int i = 0; i < static_cast<int>(reports.size()); ++i) {
      const ReportListing& r = reports[static_cast<std::size_t>(i)];
      if (!matches_search(r, search)) continue;
      if (r.name == keep) selected = count();
      shown.push_back(i);
    }
  }
};

std::string status_line(const SelectorView& v) {
  const std::string order = v.order == SortOrder::kByName ? "TAB sort: name" : "TAB sort: date";
  if (v.searching) return "\x18\x19 select  RETURN open  " + order + "  ESC end the search";
  return "\x18\x19 select  RETURN open  type a new name  / search  " + order + "  ESC leave";
}

void draw(screen::Screen& s, const SelectorView& v) {
  s.clear_screen(screen::kColourBackground);
  s.draw_box(1, 0, 22, 79);
  s.write_centred(0, "APPRAISAL REVIEW FORM", 0);
  s.write_centred(2, "*** SELECT A REVIEW ***", 0);
  s.write_text(4, kRowCol + 1,
               column("REVIEW", 10) + column("BORROWER", kBorrowerCells + 2) +
                   column("PROPERTY ADDRESS", kAddressCells + 2) + "DATE      TIME",
               1);
  if (v.reports.empty())
    s.write_centred(kListTop + 2, "No reviews yet: type a name for a new one.", 4);
  else if (v.shown.empty())
    s.write_centred(kListTop + 2, "No review contains \"" + v.search + "\".", 4);
  for (int i = 0; i < kListRows; ++i) {
    const int n = v.first + i;
    if (n >= v.count()) break;
    s.write_text(kListTop + i, kRowCol, selector_row(v.at(n)), n == v.selected ? 5 : 7);
  }
  if (std::any_of(v.reports.begin(), v.reports.end(), [](const ReportListing& r) { return r.recovery; }))
    s.write_centred(kLegendRow, kRecoveryLegend, 4);
  if (v.selected >= 0 && v.selected < v.count() && !v.at(v.selected).held_by.empty()) {
    const ReportListing& r = v.at(v.selected);
    s.write_text(kHolderRow, kRowCol,
                 (std::string(1, kHeldMark) + " " + r.name + " is open elsewhere (by " + r.held_by +
                  ")")
                     .substr(0, 78),
                 4);
  }
  if (v.first > 0) s.write_char(kListTop, kArrowCol, 24, 6);
  if (v.first + kListRows < v.count()) s.write_char(kListTop + kListRows - 1, kArrowCol, 25, 6);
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
  v.first = std::clamp(v.first + rows, 0, std::max(0, v.count() - kListRows));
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
      if (v.count() > 0) open_report(s, b, v.at(v.selected).name);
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

// The listing of one file found in DATPATH: a report, or the recovery copy
// of one (which begins with the report's bytes, so the same fields read).
ReportListing listing_of(const platform::EnvironmentBlock& b, const platform::dos::FindEntry& e) {
  ReportListing r;
  r.name = e.name.substr(0, e.name.find('.'));
  const int day = e.stamp.date & 31, month = (e.stamp.date >> 5) & 15, year = 1980 + (e.stamp.date >> 9);
  r.date = two(month) + "-" + two(day) + "-" + two(year);
  r.time = two(e.stamp.time >> 11) + ":" + two((e.stamp.time >> 5) & 63);
  r.stamp = static_cast<std::uint32_t>(e.stamp.date) << 16 | e.stamp.time;
  auto fields = form::read_report_summary(platform::build_path(b, platform::DATPATH, e.name));
  r.order_number = std::move(fields.order_number);
  r.borrower = std::move(fields.borrower);
  r.address = std::move(fields.address);
  return r;
}

// Reviews with a recovery copy are marked; one that was never saved is
// listed by its copy, so that it can be opened. out is sorted by name.
void mark_recovery_copies(const platform::EnvironmentBlock& b, std::vector<ReportListing>& out) {
  const std::string pattern = recovery_path(b, "*." + b.module_extension());
  for (const auto& e : platform::dos::find_all(pattern)) {
    ReportListing r = listing_of(b, e);
    const auto at = std::lower_bound(out.begin(), out.end(), r,
                                     [](const auto& x, const auto& y) { return x.name < y.name; });
    if (at != out.end() && at->name == r.name) {
      at->recovery = true;
    } else {
      r.recovery = true;
      out.insert(at, std::move(r));
    }
  }
}

using Holders = std::map<std::string, platform::dos::Holder>;

Holders holders_in_datpath(const platform::EnvironmentBlock& b) {
  return platform::dos::held_in_directory(platform::build_path(b, platform::DATPATH, ""));
}

// A review another program is writing for the first time is listed, so
// that who has it shows. out is sorted by name.
void list_held_new_reviews(const platform::EnvironmentBlock& b, const Holders& held, std::vector<ReportListing>& out) {
  const std::string ext = "." + b.module_extension();
  for (const auto& entry : held) {
    const std::string& name = entry.first;
    if (name.size() <= ext.size() || name.substr(name.size() - ext.size()) != ext) continue;
    ReportListing r;
    r.name = name.substr(0, name.size() - ext.size());
    const auto at = std::lower_bound(out.begin(), out.end(), r,
                                     [](const auto& x, const auto& y) { return x.name < y.name; });
    if (at == out.end() || at->name != r.name) out.insert(at, std::move(r));
  }
}

void mark_held(const platform::EnvironmentBlock& b, const Holders& held, std::vector<ReportListing>& reports) {
  const std::string ext = "." + b.module_extension();
  for (ReportListing& r : reports) {
    const auto it = held.find(r.name + ext);
    r.held_by = it == held.end() ? std::string()
                                 : it->second.user + " on " + it->second.host + " since " + it->second.since;
  }
}

}  // namespace

std::vector<ReportListing> list_reports(const platform::EnvironmentBlock& b) {
  const std::string ext = b.module_extension();
  std::vector<ReportListing> out;
  for (const auto& e : platform::dos::find_all(platform::build_path(b, platform::DATPATH, "*." + ext)))
    out.push_back(listing_of(b, e));
  sort_reports(out, SortOrder::kByName);
  mark_recovery_copies(b, out);
  const Holders held = holders_in_datpath(b);
  list_held_new_reviews(b, held, out);
  mark_held(b, held, out);
  return out;
}

void mark_held_reviews(const platform::EnvironmentBlock& b, std::vector<ReportListing>& reports) {
  mark_held(b, holders_in_datpath(b), reports);
}

void sort_reports(std::vector<ReportListing>& reports, SortOrder order) {
  std::sort(reports.begin(), reports.end(), [order](const ReportListing& x, const ReportListing& y) {
    if (order == SortOrder::kByDate && x.stamp != y.stamp) return x.stamp > y.stamp;
    return x.name < y.name;
  });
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
  SelectorView v;
  v.reports = list_reports(b);
  v.narrow();
  for (;;) {
    // Reviews are opened and left elsewhere while this one waits: the marks
    // as they stand at every key.
    mark_held_reviews(b, v.reports);
    const int count = v.count();
    v.selected = std::clamp(v.selected, 0, std::max(0, count - 1));
    if (v.selected < v.first) v.first = v.selected;
    if (v.selected >= v.first + kListRows) v.first = v.selected - kListRows + 1;
    v.first = std::clamp(v.first, 0, std::max(0, count - kListRows));
    draw(s, v);
    const std::uint16_t k = s.keys().get_input();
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
                           s.keys().mouse_col() >= kRowCol && s.keys().mouse_col() < kArrowCol && n < count;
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
      case screen::key::kEnd: v.selected = count - 1; break;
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
        if (count > 0) open_report(s, b, v.at(v.selected).name);
        screen::Keys::beep();
        break;
      default: {
        const std::string grown = v.typed + ascii::upper(static_cast<char>(k & 0xFF));
        // A device name is refused on RETURN: it may begin a longer name.
        if (k < 256 && form::could_begin_plain_base_name(grown)) {
          v.typed = grown;
          // Move the highlight to the first report that begins with what was typed.
          for (int i = 0; i < count; ++i)
            if (v.at(i).name.rfind(v.typed, 0) == 0) {
              v.selected = i;
              break;
            }
        } else {
          screen::Keys::beep();
        }
      }
    }
  }
}

}  // namespace startup
