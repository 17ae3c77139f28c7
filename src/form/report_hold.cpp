/*
 * Decides whether this program may change a report or only show it, by trying to take the hold and
 * asking the user when that fails. The two question builders cut their variable parts to fit one
 * row, and hold_report shows the result and turns the key into a ReportHold. It neither puts up
 * the read-only mark nor stops saves: the caller acts on the answer, with mark_read_only for the
 * screen.
 */
#include "form/report_hold.h"

#include <algorithm>

#include "platform/machine.h"
#include "screen/messages.h"
#include "screen/screen.h"

namespace form {

namespace {

constexpr std::size_t kRowCells = 79;  // the last cell holds the cursor

}  // namespace

std::string open_elsewhere_question(std::string_view report_name, const platform::dos::Holder& holder) {
  const std::string name(report_name.substr(0, report_name.find('.')));
  std::string user = holder.user, host = holder.host;
  const auto compose = [&] {
    return name + " is open elsewhere (by " + user + " on " + host + " since " + holder.since +
           "): R=Read only, Esc=Back";
  };
  // Long names give way, the longer one first, so that the keys stay in view.
  while (compose().size() > kRowCells && (user.size() > 1 || host.size() > 1)) {
    std::string& longer = user.size() >= host.size() ? user : host;
    longer.pop_back();
  }
  return compose();
}

std::string cannot_lock_question(std::string_view report_name, std::string_view problem) {
  const std::string name(report_name.substr(0, report_name.find('.')));
  const std::string keys = "): R=Read only, Esc=Back";
  std::string why(problem.empty() ? std::string_view("?") : problem);
  const std::string head = name + " cannot be locked (";
  if (head.size() + why.size() + keys.size() > kRowCells)
    why.resize(head.size() + keys.size() < kRowCells ? kRowCells - head.size() - keys.size() : 1);
  return head + why + keys;
}

void mark_read_only(screen::Screen& screen, bool on) {
  platform::set_standing_mark(0, kReadOnlyMarkColumn, on ? kReadOnlyMark : std::string_view(),
                              screen.attribute(screen::kColourMessage));
}

ReportHold hold_report(screen::Screen& screen, std::string_view full_path, std::string_view report_name,
                       bool blank_screen) {
  namespace dos = platform::dos;
  dos::Holder holder;
  bool cannot_lock = false;
  switch (dos::hold_file(full_path, &holder)) {
    case dos::Hold::kHeld:
    case dos::Hold::kUnlocked: return ReportHold::kHeld;
    case dos::Hold::kReadOnly: return ReportHold::kReadOnly;  // chosen in the program before
    case dos::Hold::kCannotLock: cannot_lock = true; break;
    case dos::Hold::kElsewhere: break;
  }
  if (blank_screen) screen.clear_screen(screen::kColourBackground);
  const std::string question = cannot_lock ? cannot_lock_question(report_name, holder.problem)
                                           : open_elsewhere_question(report_name, holder);
  screen::blank_message(screen, screen::kStatusRow, 0, 80);
  screen::show_message(screen, screen::kStatusRow, 0, question);
  // Limited to column 79, so a question that could not be cut enough does not push the cursor off
  // the row.
  screen.move_cursor(screen::kStatusRow, static_cast<int>(std::min(question.size(), kRowCells)));
  const std::uint16_t k = screen.keys().key_from_set("R\x1B", true);
  screen::blank_message(screen, screen::kStatusRow, 0, 80);
  if (k != 'R') return ReportHold::kBack;
  // For the whole visit: the programs it hands off to show it read only too.
  dos::open_read_only(full_path);
  return ReportHold::kReadOnly;
}

}  // namespace form
