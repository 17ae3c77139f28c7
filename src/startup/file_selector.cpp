#include "startup/file_selector.h"

#include <algorithm>
#include <cstdio>

#include "form/report_name.h"
#include "platform/dos.h"
#include "platform/program_exit.h"
#include "screen/key_codes.h"
#include "startup/environment.h"

namespace startup {
namespace {

constexpr int kListTop = 6;
constexpr int kListRows = 13;  // rows 6 to 18
constexpr int kListCol = 24;
constexpr int kInputRow = 20;
constexpr int kInputCol = 36;
constexpr const char* kHelpFile = "FORM.HLP";
constexpr int kHelpPage = 11;

std::string two(int n) {
  char b[3];
  std::snprintf(b, sizeof b, "%02d", n % 100);
  return b;
}

// What the selector shows and where the highlight and the typed name are.
struct SelectorView {
  std::vector<ReportListing> reports;
  int selected = 0;
  int first = 0;  // first report shown
  std::string typed;
};

void draw(screen::Screen& s, const SelectorView& v) {
  s.clear_screen(screen::kColourBackground);
  s.draw_box(1, 0, 22, 79);
  s.write_centred(0, "APPRAISAL REVIEW FORM", 0);
  s.write_centred(2, "*** SELECT A REVIEW ***", 0);
  s.write_text(4, kListCol, "REVIEW      DATE       TIME", 1);
  if (v.reports.empty()) s.write_centred(kListTop + 2, "No reviews yet: type a name for a new one.", 4);
  for (int i = 0; i < kListRows; ++i) {
    const int n = v.first + i;
    if (n >= static_cast<int>(v.reports.size())) break;
    const auto& r = v.reports[n];
    char line[40];
    std::snprintf(line, sizeof line, " %-8s   %s   %s ", r.name.c_str(), r.date.c_str(), r.time.c_str());
    s.write_text(kListTop + i, kListCol - 1, line, n == v.selected ? 5 : 7);
  }
  if (v.first > 0) s.write_char(kListTop, kListCol + 30, 24, 6);
  if (v.first + kListRows < static_cast<int>(v.reports.size())) s.write_char(kListTop + kListRows - 1, kListCol + 30, 25, 6);
  s.write_text(kInputRow, kInputCol - 18, "New review name:", 1);
  s.set_position(kInputRow, kInputCol);
  s.placeholder(8);
  s.write_text(kInputRow, kInputCol, v.typed, 7);
  s.write_text(24, 1, "\x18\x19 select   RETURN open   type a name to start a new review   ESC leave", 1);
  s.move_cursor(kInputRow, kInputCol + static_cast<int>(v.typed.size()));
}

[[noreturn]] void open_report(screen::Screen& s, const platform::EnvironmentBlock& b, const std::string& base) {
  const std::string command = form_command(b, base);
  if (!write_command(command)) throw platform::ProgramExit{1, command_too_long(command)};
  s.write_text(24, 0, std::string(79, ' '), screen::kColourBackground);
  throw platform::ProgramExit{0, "Loading Form Program..."};
}

}  // namespace

std::vector<ReportListing> list_reports(const platform::EnvironmentBlock& b) {
  const std::string ext = b.module_extension();
  std::vector<ReportListing> out;
  for (const auto& e : platform::dos::find_all(platform::build_path(b, platform::DATPATH, "*." + ext))) {
    const auto dot = e.name.find('.');
    ReportListing r;
    r.name = e.name.substr(0, dot);
    const int day = e.stamp.date & 31, month = (e.stamp.date >> 5) & 15, year = 1980 + (e.stamp.date >> 9);
    r.date = two(month) + "-" + two(day) + "-" + two(year);
    r.time = two(e.stamp.time >> 11) + ":" + two((e.stamp.time >> 5) & 63);
    out.push_back(r);
  }
  std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
  return out;
}

std::string form_command(const platform::EnvironmentBlock& b, const std::string& base) {
  namespace st = platform::settings;
  return b.setting_text(st::program_drive(1), st::kDriveBytes) + b.setting_text(st::program_dir(1), st::kDirBytes) +
         b.setting_text(st::program_name(1), st::kProgramNameBytes) + " " + base + "." + b.module_extension();
}

void run_file_selector(screen::Screen& s, const platform::EnvironmentBlock& b) {
  SelectorView v;
  v.reports = list_reports(b);
  const int count = static_cast<int>(v.reports.size());
  for (;;) {
    v.selected = std::clamp(v.selected, 0, std::max(0, count - 1));
    if (v.selected < v.first) v.first = v.selected;
    if (v.selected >= v.first + kListRows) v.first = v.selected - kListRows + 1;
    draw(s, v);
    const std::uint16_t k = s.keys().get_key();
    switch (k) {
      case screen::key::kUp: --v.selected; break;
      case screen::key::kDown: ++v.selected; break;
      case screen::key::kPgUp: v.selected -= kListRows; break;
      case screen::key::kPgDn: v.selected += kListRows; break;
      case screen::key::kHome: v.selected = 0; break;
      case screen::key::kEnd: v.selected = count - 1; break;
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
      case screen::key::kEnter:
        if (!v.typed.empty()) open_report(s, b, v.typed);
        if (count > 0) open_report(s, b, v.reports[v.selected].name);
        screen::Keys::beep();
        break;
      default: {
        const std::string grown = v.typed + static_cast<char>(screen::to_upper(static_cast<std::uint8_t>(k & 0xFF)));
        if (k < 256 && form::is_plain_base_name(grown)) {
          v.typed = grown;
          // Move the highlight to the first report that begins with what was typed.
          for (int i = 0; i < count; ++i)
            if (v.reports[i].name.rfind(v.typed, 0) == 0) {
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
